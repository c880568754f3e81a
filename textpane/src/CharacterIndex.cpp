#include "textpane/CharacterIndex.h"

#include "codepage/cp936.h"

#include <algorithm>
#include <string>

namespace textpane {

namespace {

constexpr std::size_t spacing = 64 * 1024;

// Steps through the buffer's characters from a boundary, a stretch of bytes copied at a time.
class CharacterScan {
public:
    CharacterScan(const TextBuffer& buffer, std::size_t from) : buffer_(buffer), offset_(from) {}

    std::size_t offset() const { return offset_; }
    std::size_t units() const { return units_; }

    // Steps on while the next character begins before limit; returns false at the text's end.
    bool stepTo(std::size_t limit)
    {
        limit = std::min(limit, buffer_.size());
        while (offset_ < limit) {
            if (offset_ + 1 >= stretchEnd_)
                load(limit);
            if (offset_ + 1 == buffer_.size()) {
                ++units_; // the text's last byte is a character of its own
                ++offset_;
                break;
            }
            // Every byte but a lead byte before a trail byte is one unit; the pair is one together.
            const auto* data = reinterpret_cast<const unsigned char*>(stretch_.data());
            const std::size_t end = std::min(limit, stretchEnd_ - 1) - stretchBegin_;
            std::size_t at = offset_ - stretchBegin_;
            const std::size_t from = at;
            std::size_t pairs = 0;
            while (at < end) {
                const bool pair = codepage::isLeadByte(data[at]) && codepage::isTrailByte(data[at + 1]);
                pairs += pair;
                at += 1 + pair;
            }
            units_ += at - from - pairs;
            offset_ = stretchBegin_ + at;
        }
        return offset_ < buffer_.size();
    }

private:
    // Copies the bytes from the scan's offset up to limit's byte, which may end a pair before it.
    void load(std::size_t limit)
    {
        stretchBegin_ = offset_;
        stretchEnd_ = std::min({buffer_.size(), limit + 1, offset_ + spacing});
        buffer_.copy({stretchBegin_, stretchEnd_}, stretch_);
    }

    const TextBuffer& buffer_;
    std::size_t offset_;
    std::size_t units_ = 0;
    std::string stretch_;
    std::size_t stretchBegin_ = 0;
    std::size_t stretchEnd_ = 0;
};

}

CharacterIndex::CharacterIndex(const TextBuffer& buffer) : buffer_(buffer)
{
    marks_.push_back({0, 0});
    rescanFrom(0, buffer_.size());
}

std::size_t CharacterIndex::markBefore(std::size_t offset) const
{
    const auto after = std::upper_bound(marks_.begin(), marks_.end(), offset,
                                        [](std::size_t value, const Mark& mark) { return value < mark.offset; });
    return static_cast<std::size_t>(after - marks_.begin()) - 1;
}

std::size_t CharacterIndex::replaced(std::size_t at, std::size_t removed, std::size_t inserted)
{
    const std::size_t unitsBeforeEdit = units_;
    // Marks inside the removed bytes go; those after them move with the bytes.
    const std::size_t first = markBefore(at);
    std::vector<Mark> kept(marks_.begin(), marks_.begin() + static_cast<std::ptrdiff_t>(first) + 1);
    for (std::size_t i = first + 1; i < marks_.size(); ++i)
        if (marks_[i].offset >= at + removed)
            kept.push_back({marks_[i].offset - removed + inserted, marks_[i].units});
    marks_ = std::move(kept);
    rescanFrom(first, at + inserted);
    const std::size_t unitsInserted = unitsBefore(at + inserted) - unitsBefore(at);
    return unitsBeforeEdit + unitsInserted > units_ ? unitsBeforeEdit + unitsInserted - units_ : 0;
}

void CharacterIndex::rescanFrom(std::size_t mark, std::size_t through)
{
    // From a mark the pairing is the text's own; the marks after `through` that the scan lands on
    // exactly agree with it again, and from the first such mark on only their unit counts move.
    std::vector<Mark> rescanned(marks_.begin(), marks_.begin() + static_cast<std::ptrdiff_t>(mark) + 1);
    const Mark start = marks_[mark];
    CharacterScan scan(buffer_, start.offset);
    std::size_t next = mark + 1;
    for (;;) {
        const std::size_t target = next < marks_.size() ? marks_[next].offset : buffer_.size();
        std::size_t lastMark = rescanned.back().offset;
        bool more = true;
        while (more && scan.offset() < target) {
            more = scan.stepTo(std::min(target, lastMark + spacing));
            if (scan.offset() < target && scan.offset() >= lastMark + spacing) {
                rescanned.push_back({scan.offset(), start.units + scan.units()});
                lastMark = scan.offset();
            }
        }
        if (next == marks_.size()) {
            units_ = start.units + scan.units();
            break;
        }
        if (scan.offset() == target && target >= through) {
            const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(start.units + scan.units()) -
                                         static_cast<std::ptrdiff_t>(marks_[next].units);
            for (std::size_t i = next; i < marks_.size(); ++i)
                rescanned.push_back({marks_[i].offset, static_cast<std::size_t>(static_cast<std::ptrdiff_t>(marks_[i].units) + shift)});
            units_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(units_) + shift);
            break;
        }
        if (scan.offset() == target)
            rescanned.push_back({target, start.units + scan.units()});
        ++next; // the scan passed this mark in a pair, or the edit lies beyond it
    }
    marks_ = std::move(rescanned);
}

std::size_t CharacterIndex::unitsBefore(std::size_t offset) const
{
    const Mark& mark = marks_[markBefore(offset)];
    CharacterScan scan(buffer_, mark.offset);
    scan.stepTo(offset);
    return mark.units + scan.units();
}

std::size_t CharacterIndex::offsetOf(std::size_t units) const
{
    if (units >= units_)
        return buffer_.size();
    const auto after = std::upper_bound(marks_.begin(), marks_.end(), units,
                                        [](std::size_t value, const Mark& mark) { return value < mark.units; });
    const Mark& mark = *(after - 1);
    CharacterScan scan(buffer_, mark.offset);
    // A byte is at most one unit, so a step of as many bytes as units are still wanted never
    // passes the character wanted.
    const std::size_t wanted = units - mark.units;
    while (scan.units() < wanted)
        scan.stepTo(scan.offset() + (wanted - scan.units()));
    return scan.offset();
}

}
