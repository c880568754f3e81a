#include "regex/Regex.h"

#include "rgx.h"
#include "rtl/Exception.h"
#include "rtl/MessageLanguage.h"
#include "rtl/TMemoryStream.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>

static_assert(EngineOptions == RGX_DIALECT);

namespace {

// Texts reach the engine whole, as a pointer and a length: an empty text still has a pointer to
// its terminating zero byte.
struct EngineText {
    const char* data;
    std::int32_t size;
};

// The unit's own messages and the engine's reasons (the engine speaks English) in the user's
// language: Chinese where the system's and Qt's texts are Chinese, as code-page bytes.
struct Translation {
    const char* english;
    const char* chinese; // code page 936
};
constexpr Translation translations[] = {
    // 文本太大
    {"Text too large", "\xCE\xC4\xB1\xBE\xCC\xAB\xB4\xF3"},
    // 正则表达式太慢：超出时间限制
    {"Regular expression too slow: time limit exceeded",
     "\xD5\xFD\xD4\xF2\xB1\xED\xB4\xEF\xCA\xBD\xCC\xAB\xC2\xFD\xA3\xBA\xB3\xAC\xB3\xF6\xCA\xB1\xBC\xE4\xCF\xDE\xD6\xC6"},
    // 正则表达式太复杂：超出匹配次数限制, 递归深度, 内存
    {"Regular expression too complex: match limit exceeded",
     "\xD5\xFD\xD4\xF2\xB1\xED\xB4\xEF\xCA\xBD\xCC\xAB\xB8\xB4\xD4\xD3\xA3\xBA\xB3\xAC\xB3\xF6\xC6\xA5\xC5\xE4\xB4\xCE\xCA\xFD\xCF\xDE\xD6\xC6"},
    {"Regular expression too complex: depth limit exceeded",
     "\xD5\xFD\xD4\xF2\xB1\xED\xB4\xEF\xCA\xBD\xCC\xAB\xB8\xB4\xD4\xD3\xA3\xBA\xB3\xAC\xB3\xF6\xB5\xDD\xB9\xE9\xC9\xEE\xB6\xC8\xCF\xDE\xD6\xC6"},
    {"Regular expression too complex: heap limit exceeded",
     "\xD5\xFD\xD4\xF2\xB1\xED\xB4\xEF\xCA\xBD\xCC\xAB\xB8\xB4\xD4\xD3\xA3\xBA\xB3\xAC\xB3\xF6\xC4\xDA\xB4\xE6\xCF\xDE\xD6\xC6"},
};

AnsiString message(const char* english)
{
    if (rtl::chineseMessages())
        for (const Translation& translation : translations)
            if (std::strcmp(translation.english, english) == 0)
                return translation.chinese;
    return english;
}

EngineText engineText(const AnsiString& text)
{
    // The engine counts in 32-bit offsets; the window refuses larger texts long before this.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw Exception(message("Text too large"));
    return {text.c_str(), static_cast<std::int32_t>(text.size())};
}

// Raises the engine's reason when its last call gave up before the result was complete.
void throwIfEngineGaveUp()
{
    if (const char* reason = rgx_last_error())
        throw Exception(message(reason));
}

// Returns true when the receiver has a target to tell of matches: a lambda always has.
bool holdsTarget(const TMatchReceiver& receiver) { return static_cast<bool>(receiver); }
template <typename Receiver>
bool holdsTarget(const Receiver&)
{
    return true;
}

// A sink that appends through a callable and keeps the first exception for the caller, since
// nothing may be thrown through the engine's C frames. A receiver of matches passed as a lambda is
// called without a std::function between: a find-all tells it of millions of matches.
template <typename Append, typename Receiver = TMatchReceiver>
class Sink {
public:
    // Tells onMatch of each match too, when it holds a target.
    Sink(Append append, const Receiver& onMatch) : append_(std::move(append)), onMatch_(onMatch)
    {
        if (holdsTarget(onMatch_))
            sink_.matched = &Sink::matched;
    }

    rgx_sink* get() { return &sink_; }

    // Rethrows what an append raised, if anything did.
    void rethrow() const
    {
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    static rgx_bool call(void* context, const char* data, std::int32_t size)
    {
        auto* self = static_cast<Sink*>(context);
        try {
            self->append_(data, static_cast<std::size_t>(size));
            return 1;
        } catch (...) {
            self->error_ = std::current_exception();
            return 0;
        }
    }

    static rgx_bool matched(void* context, std::int32_t offset, std::int32_t length, std::int64_t output)
    {
        auto* self = static_cast<Sink*>(context);
        try {
            self->onMatch_(offset, length, output);
            return 1;
        } catch (...) {
            self->error_ = std::current_exception();
            return 0;
        }
    }

    Append append_;
    const Receiver& onMatch_;
    std::exception_ptr error_;
    rgx_sink sink_{this, &Sink::call, nullptr};
};

// Groups a match's first question makes room for.
constexpr std::int32_t firstGroups = 16;

TPatternFault faultOf(std::int32_t reason)
{
    switch (reason) {
    case RGX_REASON_MISSING_PARENTHESIS: return TPatternFault::MissingParenthesis;
    case RGX_REASON_MISSING_BRACKET: return TPatternFault::MissingBracket;
    case RGX_REASON_NOTHING_TO_REPEAT: return TPatternFault::NothingToRepeat;
    case RGX_REASON_RANGE_OUT_OF_ORDER: return TPatternFault::RangeOutOfOrder;
    case RGX_REASON_QUANTIFIER_OUT_OF_ORDER: return TPatternFault::QuantifierOutOfOrder;
    case RGX_REASON_UNKNOWN_ESCAPE: return TPatternFault::UnknownEscape;
    case RGX_REASON_LOOKBEHIND_NOT_FIXED: return TPatternFault::LookbehindNotFixed;
    case RGX_REASON_DUPLICATE_NAME: return TPatternFault::DuplicateName;
    case RGX_REASON_UNKNOWN_GROUP: return TPatternFault::UnknownGroup;
    default: return TPatternFault::Other;
    }
}

}

std::unique_ptr<TMatchCollection> RegexFindAll(const AnsiString& Text, const AnsiString& Pattern,
                                               std::int32_t Flags)
{
    TMemoryStream positionBuffer;
    TMemoryStream lengthBuffer;
    auto collection = std::make_unique<TMatchCollection>();
    const EngineText text = engineText(Text);

    std::int32_t count = 0;
    std::size_t matchedBytes = 0;
    const auto onMatch = [&](std::int32_t offset, std::int32_t length, std::int64_t) {
        // An empty match after the last byte of a text of 2 GiB - 1 bytes would begin at a
        // position that no 32-bit position holds.
        if (offset == std::numeric_limits<std::int32_t>::max())
            throw Exception(message("Text too large"));
        const std::int32_t onePosition = offset + 1;
        positionBuffer.Write(&onePosition, sizeof onePosition);
        lengthBuffer.Write(&length, sizeof length);
        matchedBytes += static_cast<std::size_t>(std::max(length, 0));
        ++count;
    };
    // The engine tells the matches only: it appends nothing.
    Sink sink([](const char*, std::size_t) {}, onMatch);
    rgx_find_all(text.data, text.size, sink.get(), Pattern.c_str(), Flags, EngineOptions);
    sink.rethrow();
    throwIfEngineGaveUp();

    // The buffers' content becomes the arrays' elements as it stands: their storage is handed
    // over rather than copied.
    collection->Count = count;
    const auto elements = static_cast<std::size_t>(count);
    collection->Positions = TWatchIntArray(positionBuffer.TakeStorage(), elements);
    collection->Lengths = TWatchIntArray(lengthBuffer.TakeStorage(), elements);

    // Matches do not overlap, so they hold at most the text's bytes.
    const auto size = static_cast<std::int64_t>(Text.size());
    collection->Matches.reserve(elements, std::min(matchedBytes, Text.size()));
    for (std::size_t i = 0; i < elements; ++i) {
        // Clamp the cut to the text, whatever the engine reported.
        const std::int64_t first = std::max<std::int64_t>(collection->Positions[i], 1) - 1;
        const std::int64_t reported = collection->Lengths[i];
        if (first >= size || reported <= 0)
            collection->Matches.push_back({});
        else
            collection->Matches.push_back(std::string_view(Text).substr(
                static_cast<std::size_t>(first), static_cast<std::size_t>(std::min(reported, size - first))));
    }
    return collection;
}

bool RegexReplace(const AnsiString& Text, const AnsiString& Pattern, AnsiString& Output,
                  const AnsiString& Replacement, std::int32_t Flags)
{
    return RegexReplace(Text, Pattern, Output, Replacement, Flags, TMatchReceiver());
}

bool RegexReplace(const AnsiString& Text, const AnsiString& Pattern, AnsiString& Output,
                  const AnsiString& Replacement, std::int32_t Flags, const TMatchReceiver& OnMatch)
{
    // The engine's stretches go straight into the result, with no stream to copy it out of.
    // Most replacements give a text near the input's size: room for a quarter more spares a
    // doubling, and the room never written costs no memory.
    AnsiString result;
    result.reserve(Text.size() + Text.size() / 4);
    rtl::adviseHugePages(result.data(), result.capacity());
    Sink sink([&result](const char* data, std::size_t size) { result.append(data, size); }, OnMatch);
    const EngineText text = engineText(Text);
    const bool replaced =
        rgx_replace(text.data, text.size, sink.get(), Pattern.c_str(), Replacement.c_str(), Flags, EngineOptions);
    sink.rethrow();
    if (!replaced) {
        throwIfEngineGaveUp();
        return false;
    }
    Output = std::move(result);
    return true;
}

std::unique_ptr<TStringList> RegexSplit(const AnsiString& Text, const AnsiString& Pattern, std::int32_t Flags)
{
    return RegexSplit(Text, Pattern, Flags, TMatchReceiver());
}

std::unique_ptr<TStringList> RegexSplit(const AnsiString& Text, const AnsiString& Pattern, std::int32_t Flags,
                                        const TMatchReceiver& OnMatch)
{
    auto pieces = std::make_unique<TStringList>();
    Sink sink([&pieces](const char* data, std::size_t size) { pieces->Add({data, size}); }, OnMatch);
    const EngineText text = engineText(Text);
    rgx_split(text.data, text.size, sink.get(), Pattern.c_str(), Flags, EngineOptions);
    sink.rethrow();
    throwIfEngineGaveUp();
    return pieces;
}

bool RegexPatternError(const AnsiString& Pattern, std::int32_t Flags, TPatternError& Error)
{
    rgx_error error{};
    if (!rgx_pattern_error(Pattern.c_str(), Flags, EngineOptions, &error)) {
        throwIfEngineGaveUp();
        return false;
    }
    Error.Fault = faultOf(error.reason);
    Error.Offset = error.offset;
    Error.Message = error.message;
    return true;
}

std::vector<TMatchGroup> RegexMatchGroups(const AnsiString& Text, const AnsiString& Pattern, std::int32_t Flags,
                                          std::int32_t Offset)
{
    const EngineText text = engineText(Text);
    std::vector<std::int32_t> slots(2 * firstGroups);
    std::int32_t count = rgx_search_groups(text.data, text.size, Offset, slots.data(), firstGroups, Pattern.c_str(),
                                           Flags, EngineOptions);
    // A pattern of more groups than the first guess asks once more with room for all.
    if (count > firstGroups) {
        slots.resize(2 * static_cast<std::size_t>(count));
        count = rgx_search_groups(text.data, text.size, Offset, slots.data(), count, Pattern.c_str(), Flags,
                                  EngineOptions);
    }
    throwIfEngineGaveUp();
    std::vector<TMatchGroup> groups(static_cast<std::size_t>(std::max(count, 0)));
    for (std::size_t g = 0; g < groups.size(); ++g) {
        TMatchGroup& group = groups[g];
        group.Set = slots[2 * g] >= 0;
        group.Offset = group.Set ? slots[2 * g] : 0;
        group.Length = slots[2 * g + 1];
        if (g > 0)
            if (const char* name = rgx_group_name(Pattern.c_str(), Flags, EngineOptions, static_cast<std::int32_t>(g)))
                group.Name = name;
    }
    return groups;
}
