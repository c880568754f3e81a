#include "ByteDfa.h"

#include "ByteBoundaries.h"
#include "TimeBudget.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

namespace engine {

namespace {

using Bytes = std::bitset<256>;

constexpr std::uint32_t unbounded = std::numeric_limits<std::uint32_t>::max();
// Instructions a direction's program may hold: a longer one (long counted repeats of classes of
// pairs) stays with RE2.
constexpr std::size_t mostInstructions = 20000;
// States a direction may build, and the instructions their building may visit in all: beyond
// either, RE2 searches instead, within its own bound on memory.
constexpr std::size_t mostStates = 4096;
constexpr std::size_t mostBuildSteps = 10'000'000;

// The byte pattern as a tree.
struct Node {
    enum class Kind { bytes, sequence, alternation, repeat };
    Kind kind = Kind::sequence;
    Bytes bytes;
    std::vector<Node> children;
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    bool lazy = false;
};

bool nullable(const Node& node)
{
    switch (node.kind) {
    case Node::Kind::bytes: return false;
    case Node::Kind::sequence: return std::all_of(node.children.begin(), node.children.end(), nullable);
    case Node::Kind::alternation: return std::any_of(node.children.begin(), node.children.end(), nullable);
    case Node::Kind::repeat: return node.min == 0 || nullable(node.children.front());
    }
    return true;
}

// Reads the byte pattern: nothing where it holds anything but what ByteDfa::forBytePattern names.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<Node> whole()
    {
        std::optional<Node> node = alternation();
        return node && at_ == text_.size() ? node : std::nullopt;
    }

private:
    bool take(std::string_view expected)
    {
        if (text_.substr(at_, expected.size()) != expected)
            return false;
        at_ += expected.size();
        return true;
    }

    bool peek(char c) const { return at_ < text_.size() && text_[at_] == c; }

    std::optional<Node> alternation()
    {
        Node node;
        node.kind = Node::Kind::alternation;
        do {
            std::optional<Node> branch = sequence();
            if (!branch)
                return std::nullopt;
            node.children.push_back(std::move(*branch));
        } while (take("|"));
        if (node.children.size() == 1)
            return std::move(node.children.front());
        return node;
    }

    std::optional<Node> sequence()
    {
        Node node;
        while (at_ < text_.size() && !peek('|') && !peek(')')) {
            std::optional<Node> item = atom();
            if (!item || !quantified(*item))
                return std::nullopt;
            node.children.push_back(std::move(*item));
        }
        return node;
    }

    std::optional<Node> atom()
    {
        if (take("(?:")) {
            std::optional<Node> body = alternation();
            return body && take(")") ? body : std::nullopt;
        }
        Node node;
        node.kind = Node::Kind::bytes;
        if (take("[")) {
            while (!take("]")) {
                const std::optional<unsigned> first = byte();
                if (!first)
                    return std::nullopt;
                unsigned last = *first;
                if (take("-")) {
                    const std::optional<unsigned> end = byte();
                    if (!end || *end < *first)
                        return std::nullopt;
                    last = *end;
                }
                for (unsigned b = *first; b <= last; ++b)
                    node.bytes.set(b);
            }
            return node;
        }
        const std::optional<unsigned> single = byte();
        if (!single)
            return std::nullopt;
        node.bytes.set(*single);
        return node;
    }

    std::optional<unsigned> byte()
    {
        if (!take("\\x") || at_ + 2 > text_.size())
            return std::nullopt;
        unsigned value = 0;
        for (int i = 0; i < 2; ++i) {
            const char c = text_[at_++];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        return value;
    }

    std::optional<std::uint32_t> number()
    {
        std::uint32_t value = 0;
        const std::size_t begin = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9' && at_ - begin < 6)
            value = value * 10 + static_cast<std::uint32_t>(text_[at_++] - '0');
        return at_ > begin ? std::optional<std::uint32_t>(value) : std::nullopt;
    }

    // Wraps item in each quantifier that follows it; false for one that does not read.
    bool quantified(Node& item)
    {
        for (;;) {
            std::uint32_t min = 0;
            std::uint32_t max = 0;
            if (take("*")) {
                max = unbounded;
            } else if (take("+")) {
                min = 1;
                max = unbounded;
            } else if (take("?")) {
                max = 1;
            } else if (take("{")) {
                const std::optional<std::uint32_t> low = number();
                if (!low)
                    return false;
                min = max = *low;
                if (take(",")) {
                    const std::optional<std::uint32_t> high =
                        peek('}') ? std::optional<std::uint32_t>(unbounded) : number();
                    if (!high || *high < min)
                        return false;
                    max = *high;
                }
                if (!take("}"))
                    return false;
            } else {
                return true;
            }
            Node repeat;
            repeat.kind = Node::Kind::repeat;
            repeat.min = min;
            repeat.max = max;
            repeat.lazy = take("?");
            // A loop whose turn may match empty ends by rules of its own, which this does not keep.
            if (max > 1 && nullable(item))
                return false;
            repeat.children.push_back(std::move(item));
            item = std::move(repeat);
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

struct Instruction {
    enum class Op : std::uint8_t { consume, split, match };
    Op op = Op::match;
    std::uint32_t out = 0;   // consume: the next instruction; split: the preferred way
    std::uint32_t out1 = 0;  // split: the other way
    std::uint32_t bytes = 0; // consume: the index of its byte set
};

// Writes a tree as a program of consume, split and match instructions, each piece before the
// instruction it goes on to; reversed, a sequence's items in the opposite order.
class Compiler {
public:
    Compiler(std::vector<Instruction>& code, std::vector<Bytes>& sets, bool reversed)
        : code_(code), sets_(sets), reversed_(reversed)
    {
    }

    // Returns the first instruction of node followed by next, or nothing where the program grew too long.
    std::optional<std::uint32_t> compile(const Node& node, std::uint32_t next)
    {
        const std::uint32_t first = piece(node, next);
        return ok_ ? std::optional<std::uint32_t>(first) : std::nullopt;
    }

    std::uint32_t add(Instruction instruction)
    {
        if (code_.size() >= mostInstructions) {
            ok_ = false;
            return 0;
        }
        code_.push_back(instruction);
        return static_cast<std::uint32_t>(code_.size() - 1);
    }

private:
    std::uint32_t split(std::uint32_t preferred, std::uint32_t other)
    {
        return add({Instruction::Op::split, preferred, other, 0});
    }

    std::uint32_t piece(const Node& node, std::uint32_t next)
    {
        if (!ok_)
            return 0;
        switch (node.kind) {
        case Node::Kind::bytes:
            sets_.push_back(node.bytes);
            return add({Instruction::Op::consume, next, 0, static_cast<std::uint32_t>(sets_.size() - 1)});
        case Node::Kind::sequence:
            if (reversed_)
                for (const Node& child : node.children)
                    next = piece(child, next);
            else
                for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
                    next = piece(*child, next);
            return next;
        case Node::Kind::alternation: {
            std::vector<std::uint32_t> firsts;
            for (const Node& child : node.children)
                firsts.push_back(piece(child, next));
            std::uint32_t first = firsts.back();
            for (std::size_t i = firsts.size() - 1; i-- > 0;)
                first = split(firsts[i], first);
            return first;
        }
        case Node::Kind::repeat: {
            const Node& body = node.children.front();
            std::uint32_t first = next;
            if (node.max == unbounded) {
                const std::uint32_t loop = split(0, 0);
                const std::uint32_t turn = piece(body, loop);
                if (!ok_)
                    return 0;
                code_[loop].out = node.lazy ? next : turn;
                code_[loop].out1 = node.lazy ? turn : next;
                first = loop;
            } else {
                // x{0,2} as (?:x(?:x)?)?: each optional turn before the ones after it.
                for (std::uint32_t turn = node.min; turn < node.max && ok_; ++turn) {
                    const std::uint32_t turnFirst = piece(body, first);
                    first = node.lazy ? split(next, turnFirst) : split(turnFirst, next);
                }
            }
            for (std::uint32_t turn = 0; turn < node.min && ok_; ++turn)
                first = piece(body, first);
            return first;
        }
        }
        return 0;
    }

    std::vector<Instruction>& code_;
    std::vector<Bytes>& sets_;
    bool reversed_;
    bool ok_ = true;
};

Bytes trailBytes()
{
    Bytes bytes;
    for (unsigned byte = 0; byte < 256; ++byte)
        bytes[byte] = isTrail(static_cast<unsigned char>(byte));
    return bytes;
}

Bytes leadBytes()
{
    Bytes bytes;
    for (unsigned byte = 0; byte < 256; ++byte)
        bytes[byte] = isLead(static_cast<unsigned char>(byte));
    return bytes;
}

struct ListHash {
    std::size_t operator()(const std::vector<std::uint32_t>& list) const
    {
        std::size_t hash = list.size();
        for (const std::uint32_t pc : list)
            hash = hash * 0x9E3779B97F4A7C15ull + pc;
        return hash;
    }
};

}

// The byte sets of both directions' programs, and the classes of bytes that no set tells apart.
struct ByteDfa::Program {
    std::vector<Bytes> sets;
    std::array<std::uint8_t, 256> classOf{};
    std::vector<unsigned char> classByte;  // a byte of each class

    void learnClasses()
    {
        std::array<std::uint16_t, 256> classes{};
        std::size_t count = 1;
        for (const Bytes& set : sets) {
            std::vector<int> renamed(count * 2, -1);
            std::size_t next = 0;
            for (unsigned byte = 0; byte < 256; ++byte) {
                int& id = renamed[classes[byte] * 2 + (set[byte] ? 1 : 0)];
                if (id < 0)
                    id = static_cast<int>(next++);
                classes[byte] = static_cast<std::uint16_t>(id);
            }
            count = next;
        }
        classByte.assign(count, 0);
        for (unsigned byte = 256; byte-- > 0;) {
            classOf[byte] = static_cast<std::uint8_t>(classes[byte]);
            classByte[classes[byte]] = static_cast<unsigned char>(byte);
        }
    }
};

// One direction's automaton, its states built as a search reaches them. A state is the ordered
// list of instructions that the ways through the pattern stand at: in the order a backtracker
// would try them where the first match counts (cut after the first that has matched, with a new
// way begun at each byte, or each character's first, until one has), as a set where the longest
// counts (from the one way begun before the first byte).
class ByteDfa::Lazy {
public:
    // A transition is the address of the row of transitions of the state it leads to (one for
    // each class of bytes), with three flags of that state in its low bits, so that a search
    // tests them and moves on with one load a byte: the state matches, it is dead (no way left
    // and none to begin), it is state 0 of a first match (no way begun yet) and the search may
    // skip to the next start from it. Unknown: not built yet. The rows never move: room for all
    // of them is taken at once, and only the rows built are touched.
    using Transition = std::uintptr_t;
    static constexpr Transition matchFlag = 1;
    static constexpr Transition deadFlag = 2;
    static constexpr Transition zeroFlag = 4;
    static constexpr Transition flags = matchFlag | deadFlag | zeroFlag;
    static constexpr Transition unknown = matchFlag | deadFlag;

    // Returns the row that transition leads to.
    static const Transition* rowOf(Transition transition)
    {
        return reinterpret_cast<const Transition*>(transition & ~flags);
    }

    // The first match, with new ways begun at character starts only where atCharacters; or the
    // longest.
    enum class Kind { firstMatch, firstMatchAtCharacters, longest };

    Lazy(std::vector<Instruction> code, std::uint32_t start, const Program& program, Kind kind)
        : code_(std::move(code)), start_(start), program_(program), firstMatch_(kind != Kind::longest),
          atCharacters_(kind == Kind::firstMatchAtCharacters), marks_(code_.size(), 0)
    {
    }

    // Builds state 0, before any byte; false where it is too large.
    bool begin()
    {
        next_.reserve(mostStates * program_.classByte.size());
        scratch_.clear();
        ++generation_;
        addWays(start_, scratch_);
        Bytes first;
        for (const std::uint32_t pc : scratch_)
            first |= program_.sets[code_[pc].bytes];
        for (unsigned byte = 0; byte < 256; ++byte)
            firstBytes_[byte] = first[byte];
        // Where a match may begin at a byte that ends a pair, a byte found alone is no start.
        if (first.count() == 1 && !(atCharacters_ && (first & trailBytes()).any()))
            loneFirstByte_ =
                static_cast<int>(std::find(firstBytes_.begin(), firstBytes_.end(), true) - firstBytes_.begin());
        // The first match begins its ways as it reads each byte; the longest has its one.
        if (firstMatch_)
            scratch_.clear();
        return intern(scratch_, firstMatch_, false) == 0;
    }

    // The bytes a match begins with, which alone lead out of a first match's state 0, where no way
    // has begun yet; and the one byte among them where they are one (-1 otherwise).
    const std::array<bool, 256>& firstBytes() const { return firstBytes_; }
    int loneFirstByte() const { return loneFirstByte_; }

    // Returns the row of state 0.
    const Transition* firstRow() const { return next_.data(); }

    // Builds and returns the transition from the state of row for byte class cls, or unknown
    // where the states outgrew their bound.
    Transition build(const Transition* row, std::size_t cls)
    {
        const unsigned char byte = program_.classByte[cls];
        const auto at = static_cast<std::size_t>(row - next_.data()) / program_.classByte.size();
        // The byte begins a character unless it ends the pair that the byte before began.
        const bool characterStart = !pending_[at] || !isTrail(byte);
        const bool searching = searching_[at] && (flags_[at] & matchFlag) == 0;
        ways_ = lists_[at];
        if (searching && characterStart && firstMatch_) {
            ++generation_;
            for (const std::uint32_t pc : ways_)
                marks_[pc] = generation_;
            addWays(start_, ways_);
        }
        scratch_.clear();
        ++generation_;
        for (const std::uint32_t pc : ways_) {
            const Instruction& instruction = code_[pc];
            if (instruction.op == Instruction::Op::match) {
                if (firstMatch_)
                    break;
                continue;
            }
            if (program_.sets[instruction.bytes][byte])
                addWays(instruction.out, scratch_);
        }
        const bool pendingPair = atCharacters_ && characterStart && isLead(byte);
        const std::int32_t id = intern(scratch_, searching, pendingPair);
        if (id < 0)
            return unknown;
        const auto target = static_cast<std::size_t>(id);
        // State 0 is flagged only where memchr finds the next start: a loop over the bytes to the
        // next one costs about what reading them costs here, and the test for state 0 that its
        // many returns would take is a branch taken at random on a text dense in starts (6.5%
        // of branches mispredicted for \d{3}-\d{8}|\d{4}-\d{7} on the digit-dense corpus, against 0.8%).
        const bool skipFrom = firstMatch_ && target == 0 && loneFirstByte_ >= 0;
        const Transition transition = reinterpret_cast<Transition>(next_.data() + target * program_.classByte.size()) |
                                      flags_[target] | (skipFrom ? zeroFlag : 0);
        next_[at * program_.classByte.size() + cls] = transition;
        return transition;
    }

private:

    // Appends the consume and match instructions that pc leads to, in the order of preference,
    // each once.
    void addWays(std::uint32_t pc, std::vector<std::uint32_t>& list)
    {
        stack_.push_back(pc);
        while (!stack_.empty()) {
            const std::uint32_t at = stack_.back();
            stack_.pop_back();
            if (marks_[at] == generation_)
                continue;
            marks_[at] = generation_;
            ++buildSteps_;
            const Instruction& instruction = code_[at];
            if (instruction.op == Instruction::Op::split) {
                stack_.push_back(instruction.out1);
                stack_.push_back(instruction.out);
            } else {
                list.push_back(at);
            }
        }
    }

    std::int32_t intern(std::vector<std::uint32_t>& list, bool searching, bool pendingPair)
    {
        const auto isMatch = [this](std::uint32_t pc) { return code_[pc].op == Instruction::Op::match; };
        const auto match = std::find_if(list.begin(), list.end(), isMatch);
        if (firstMatch_ && match != list.end())
            list.erase(match + 1, list.end());
        if (!firstMatch_)
            std::sort(list.begin(), list.end());
        const bool matches = std::any_of(list.begin(), list.end(), isMatch);
        key_ = list;
        key_.push_back(unbounded - (searching ? 1 : 0) - (pendingPair ? 2 : 0));
        if (const auto known = ids_.find(key_); known != ids_.end())
            return known->second;
        if (lists_.size() >= mostStates || buildSteps_ > mostBuildSteps)
            return -1;
        const auto id = static_cast<std::int32_t>(lists_.size());
        ids_.emplace(key_, id);
        lists_.push_back(list);
        searching_.push_back(searching);
        pending_.push_back(pendingPair);
        const bool dead = list.empty() && !searching;
        flags_.push_back(static_cast<std::uint8_t>((matches ? matchFlag : 0) | (dead ? deadFlag : 0)));
        next_.resize(next_.size() + program_.classByte.size(), unknown);
        return id;
    }

    std::vector<Instruction> code_;
    std::uint32_t start_;
    const Program& program_;
    bool firstMatch_;
    bool atCharacters_;
    std::vector<std::uint32_t> marks_;
    std::uint32_t generation_ = 0;
    std::size_t buildSteps_ = 0;
    std::vector<std::uint32_t> stack_;
    std::vector<std::uint32_t> ways_;
    std::vector<std::uint32_t> scratch_;
    std::vector<std::uint32_t> key_;
    std::unordered_map<std::vector<std::uint32_t>, std::int32_t, ListHash> ids_;
    std::vector<std::vector<std::uint32_t>> lists_;
    std::vector<bool> searching_;  // a new way may still begin
    std::vector<bool> pending_;    // the last byte began a pair, which the next ends if it is a trail byte
    std::vector<std::uint8_t> flags_;  // matchFlag and deadFlag of each state
    std::vector<Transition> next_;     // transitions by state and byte class
    std::array<bool, 256> firstBytes_{};
    int loneFirstByte_ = -1;
};

ByteDfa::ByteDfa() = default;
ByteDfa::~ByteDfa() = default;

std::unique_ptr<ByteDfa> ByteDfa::forBytePattern(std::string_view pattern, Begins begins)
{
    const std::optional<Node> tree = Reader(pattern).whole();
    if (!tree || nullable(*tree))
        return nullptr;
    std::unique_ptr<ByteDfa> dfa(new ByteDfa());
    dfa->program_ = std::make_unique<Program>();
    std::array<std::unique_ptr<Lazy>, 2> directions;
    for (const bool reversed : {false, true}) {
        std::vector<Instruction> code;
        Compiler compiler(code, dfa->program_->sets, reversed);
        const std::uint32_t match = compiler.add({});
        const std::optional<std::uint32_t> start = compiler.compile(*tree, match);
        if (!start)
            return nullptr;
        const Lazy::Kind kind = reversed                       ? Lazy::Kind::longest
                                : begins == Begins::atAnyByte ? Lazy::Kind::firstMatch
                                                              : Lazy::Kind::firstMatchAtCharacters;
        directions[reversed] = std::make_unique<Lazy>(std::move(code), *start, *dfa->program_, kind);
    }
    // Where matches begin at characters only, lead and trail bytes are told apart from the others.
    dfa->atCharacters_ = begins == Begins::atCharacters;
    if (dfa->atCharacters_) {
        dfa->program_->sets.push_back(leadBytes());
        dfa->program_->sets.push_back(trailBytes());
    }
    dfa->program_->learnClasses();
    if (!directions[0]->begin() || !directions[1]->begin())
        return nullptr;
    dfa->forward_ = std::move(directions[0]);
    dfa->backward_ = std::move(directions[1]);
    return dfa;
}

ByteDfa::Result ByteDfa::find(const unsigned char* text, std::size_t from, std::size_t to, std::size_t& begin,
                              std::size_t& end, TimeBudget& budget)
{
    using Transition = Lazy::Transition;
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    const std::array<std::uint8_t, 256>& classOf = program_->classOf;
    // The end of the match that begins first, read forward from state 0, where no way has begun
    // and the bytes that begin none are stepped over, in stretches with a poll between them.
    std::size_t matchEnd = none;
    const std::array<bool, 256>& firstBytes = forward_->firstBytes();
    const int loneFirstByte = forward_->loneFirstByte();
    const Transition* row = forward_->firstRow();
    bool atZero = true;
    std::size_t pollAt = std::min(to, from + bytesBetweenPolls);
    for (std::size_t at = from; at < to;) {
        if (at >= pollAt) {
            budget.poll(at);
            pollAt = std::min(to, at + bytesBetweenPolls);
        }
        const std::size_t limit = pollAt;
        if (atZero) {
            if (loneFirstByte >= 0) {
                const void* first = std::memchr(text + at, loneFirstByte, limit - at);
                at = first ? static_cast<std::size_t>(static_cast<const unsigned char*>(first) - text) : limit;
            }
            // At a character start: where matches begin at characters only, a pair at a time.
            if (atCharacters_)
                while (at < limit && !firstBytes[text[at]])
                    at += characterBytes(text, at, to);
            else
                while (at < limit && !firstBytes[text[at]])
                    ++at;
            atZero = at >= limit;
        }
        bool dead = false;
        while (at < limit) {
            const std::size_t cls = classOf[text[at++]];
            Transition transition = row[cls];
            if (transition & Lazy::flags) {
                if (transition == Lazy::unknown) {
                    transition = forward_->build(row, cls);
                    if (transition == Lazy::unknown)
                        return Result::tooLarge;
                }
                if (transition & Lazy::matchFlag)
                    matchEnd = at;
                dead = (transition & Lazy::deadFlag) != 0;
                // Back at state 0, the skip pays only where the next byte begins no match.
                atZero = (transition & Lazy::zeroFlag) != 0 && at < limit && !firstBytes[text[at]];
                row = Lazy::rowOf(transition);
                if (dead || atZero)
                    break;
                continue;
            }
            row = reinterpret_cast<const Transition*>(transition);
        }
        if (dead)
            break;
    }
    if (matchEnd == none)
        return Result::none;
    // Its start: the furthest back that the reversed pattern reaches from its end, at a character's
    // start. No match begins earlier, or it would have been the one found.
    std::size_t matchBegin = matchEnd;
    row = backward_->firstRow();
    // Where the run of lead-range bytes before the last place looked at began: each run is walked
    // once, however many places in it are looked at.
    std::size_t runBegin = none;
    const auto characterStart = [&](std::size_t at) {
        if (!atCharacters_ || at == from || !isTrail(text[at]) || !isLead(text[at - 1]))
            return true;
        if (runBegin == none || runBegin >= at) {
            runBegin = at - 1;
            while (runBegin > from && isLead(text[runBegin - 1]))
                --runBegin;
        }
        return (at - runBegin) % 2 == 0;
    };
    for (std::size_t at = matchEnd; at > from;) {
        const std::size_t limit = at - std::min(at - from, bytesBetweenPolls);
        bool dead = false;
        while (at > limit) {
            const std::size_t cls = classOf[text[--at]];
            Transition transition = row[cls];
            if (transition & Lazy::flags) {
                if (transition == Lazy::unknown) {
                    transition = backward_->build(row, cls);
                    if (transition == Lazy::unknown)
                        return Result::tooLarge;
                }
                if ((transition & Lazy::matchFlag) && characterStart(at))
                    matchBegin = at;
                dead = (transition & Lazy::deadFlag) != 0;
                row = Lazy::rowOf(transition);
                if (dead)
                    break;
                continue;
            }
            row = reinterpret_cast<const Transition*>(transition);
        }
        if (dead)
            break;
        if (at > from)
            budget.poll(at);
    }
    begin = matchBegin;
    end = matchEnd;
    return Result::found;
}

}
