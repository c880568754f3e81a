/*
 * Keeps the sorted line starts in a table with a gap and counts those before an offset by binary
 * search. An entry changes form when the gap passes it, between a start and the text size minus
 * that start. The size passed in must therefore be the one the stored distances belong to: the old
 * size for an edit, the new one for lookups after it.
 */
#include "LineIndex.h"

#include "ByteScan.h"

#include <algorithm>
#include <functional>

namespace textpane {

namespace {

// Room kept for new lines, so that Enter seldom regrows the index.
std::size_t slackFor(std::size_t count) { return count / 8 + 1024; }

}

void LineIndex::build(const unsigned char* data, std::size_t size)
{
    std::vector<std::uint32_t> starts;
    // A guess at one line in 32 bytes: the unused part of the reservation is never touched.
    starts.reserve(size / 32 + 1024);
    starts.push_back(0);
    appendLineStarts(data, size, -1, 0, starts);
    const std::size_t count = starts.size();
    // The gap gets at least 1024 entries: 32000 bytes with 800 lines reserve 2024 and use 1924, a
    // gap of 1124.
    starts.resize(std::max(count + 1024, std::min(starts.capacity(), count + slackFor(count))));
    entries_ = std::move(starts);
    gapBegin_ = count;
    gapEnd_ = entries_.size();
}

std::size_t LineIndex::countStarts(std::size_t offset, bool inclusive, std::size_t textSize) const
{
    const auto begin = entries_.begin();
    if (gapEnd_ < entries_.size() && textSize - entries_[gapEnd_] < offset + (inclusive ? 1 : 0)) {
        // Past the gap the stored distances fall as the starts rise.
        const std::size_t distance = textSize - offset;
        // In a text of 100 bytes with distances 60 and 30 stored here, offset 70 has distance 30:
        // the inclusive search passes both, the exclusive one stops at the 30.
        const auto after = inclusive ? std::upper_bound(begin + gapEnd_, entries_.end(), distance, std::greater<>())
                                     : std::lower_bound(begin + gapEnd_, entries_.end(), distance, std::greater<>());
        return gapBegin_ + static_cast<std::size_t>(after - (begin + gapEnd_));
    }
    const auto before = inclusive ? std::upper_bound(begin, begin + gapBegin_, offset)
                                  : std::lower_bound(begin, begin + gapBegin_, offset);
    return static_cast<std::size_t>(before - begin);
}

void LineIndex::replace(std::size_t first, std::size_t removed, const std::vector<std::uint32_t>& added, std::size_t oldSize)
{
    // The entries still describe the text before the edit, hence oldSize. Later starts then need
    // no update, as their distance from the end stays the same.
    moveGap(first, oldSize);
    gapEnd_ += removed;
    ensureGap(added.size());
    std::copy(added.begin(), added.end(), entries_.begin() + gapBegin_);
    gapBegin_ += added.size();
}

void LineIndex::moveGap(std::size_t to, std::size_t textSize)
{
    // An empty gap works too: both indexes then name one slot, converted in place.
    while (gapBegin_ > to) {
        --gapBegin_;
        --gapEnd_;
        entries_[gapEnd_] = static_cast<std::uint32_t>(textSize - entries_[gapBegin_]);
    }
    while (gapBegin_ < to) {
        entries_[gapBegin_] = static_cast<std::uint32_t>(textSize - entries_[gapEnd_]);
        ++gapBegin_;
        ++gapEnd_;
    }
}

void LineIndex::ensureGap(std::size_t room)
{
    if (gapEnd_ - gapBegin_ >= room)
        return;
    const std::size_t after = entries_.size() - gapEnd_;
    const std::size_t lines = gapBegin_ + after;
    std::vector<std::uint32_t> grown(lines + room + slackFor(lines));
    std::copy(entries_.begin(), entries_.begin() + gapBegin_, grown.begin());
    std::copy(entries_.begin() + gapEnd_, entries_.end(), grown.end() - after);
    gapEnd_ = grown.size() - after;
    entries_ = std::move(grown);
}

}
