/*
 * Keeps an editable text as one base string with a gap, plus a separate string of fresh bytes that
 * reads as if it sat in that gap. Reads resolve an offset to one of three runs: before, within or
 * after the added bytes. An edit that meets the added bytes is settled there; one elsewhere first
 * writes them into the gap, because the gap is moved within the base string alone.
 */
#include "GapText.h"

#include <algorithm>
#include <cstring>

namespace textpane {

namespace {

// Room given beyond the text when the string must grow, so that it seldom grows again.
std::size_t growthRoom(std::size_t size) { return std::max<std::size_t>(size / 16, 64 * 1024); }

// An edit buffer this large goes back to the allocator once written into the text.
constexpr std::size_t keptAddedCapacity = 1024 * 1024;

}

void GapText::assign(std::string bytes)
{
    base_ = std::move(bytes);
    gapBegin_ = gapEnd_ = base_.size();
    added_.clear();
}

GapText::Stretch GapText::stretchAt(std::size_t offset) const
{
    const auto* base = reinterpret_cast<const unsigned char*>(base_.data());
    if (offset < gapBegin_)
        return {base, 0, gapBegin_};
    const std::size_t addedEnd = gapBegin_ + added_.size();
    if (offset < addedEnd)
        return {reinterpret_cast<const unsigned char*>(added_.data()), gapBegin_, addedEnd};
    return {base + gapEnd_, addedEnd, size()};
}

void GapText::append(std::size_t begin, std::size_t end, std::string& out) const
{
    // Each pass ends with one run, so at most three passes cover a range. end must not exceed
    // size(), or begin would stop advancing.
    while (begin < end) {
        const Stretch stretch = stretchAt(begin);
        const std::size_t stop = std::min(end, stretch.end);
        out.append(reinterpret_cast<const char*>(stretch.data) + (begin - stretch.begin), stop - begin);
        begin = stop;
    }
}

void GapText::replace(std::size_t begin, std::size_t end, std::string_view bytes)
{
    // Touching either end of the added bytes counts as meeting them, so typing on or backspacing
    // moves nothing.
    if (end < gapBegin_ || begin > gapBegin_ + added_.size()) {
        writeAddedIntoGap();
        moveGap(begin);
    }
    // The edit now meets `added`: what it removes on either side of it only widens the gap.
    const std::size_t addedEnd = gapBegin_ + added_.size();
    // With gapBegin_ 10 and four added bytes, replacing [8, 16) drops all four, moves gapEnd_ on
    // by 2 and gapBegin_ back to 8.
    const std::size_t removedFrom = begin < gapBegin_ ? 0 : begin - gapBegin_;
    const std::size_t removedTo = std::min(end, addedEnd) - gapBegin_;
    if (end > addedEnd)
        gapEnd_ += end - addedEnd;
    gapBegin_ = std::min(begin, gapBegin_);
    added_.replace(removedFrom, removedTo - removedFrom, bytes);
}

const std::string& GapText::contiguous()
{
    writeAddedIntoGap();
    if (gapEnd_ > gapBegin_) {
        std::memmove(base_.data() + gapBegin_, base_.data() + gapEnd_, base_.size() - gapEnd_);
        base_.resize(base_.size() - (gapEnd_ - gapBegin_));
    }
    gapBegin_ = gapEnd_ = base_.size();
    return base_;
}

void GapText::writeAddedIntoGap()
{
    if (added_.empty())
        return;
    const std::size_t gap = gapEnd_ - gapBegin_;
    if (added_.size() > gap) {
        const std::size_t wanted = added_.size() - gap;
        const std::size_t tail = base_.size() - gapEnd_;
        // Resizing within the capacity does not reallocate, so only the tail moves, and the gap
        // becomes exactly as large as the added bytes.
        if (base_.capacity() - base_.size() >= wanted) {
            base_.resize(base_.size() + wanted);
            std::memmove(base_.data() + gapEnd_ + wanted, base_.data() + gapEnd_, tail);
            gapEnd_ += wanted;
        } else {
            // The one case that copies the whole text: more was added than the string has room for.
            const std::size_t gapSize = added_.size() + growthRoom(size());
            std::string grown;
            grown.reserve(gapBegin_ + gapSize + tail);
            grown.append(base_, 0, gapBegin_);
            grown.resize(gapBegin_ + gapSize);
            grown.append(base_, gapEnd_, tail);
            base_ = std::move(grown);
            gapEnd_ = gapBegin_ + gapSize;
        }
    }
    // Advancing gapBegin_ and emptying added_ belong together: the bytes change place, while the
    // text and size() stay the same.
    std::memcpy(base_.data() + gapBegin_, added_.data(), added_.size());
    gapBegin_ += added_.size();
    if (added_.capacity() > keptAddedCapacity)
        std::string().swap(added_);
    else
        added_.clear();
}

void GapText::moveGap(std::size_t to)
{
    // added_ must be empty here, so that `to` is an offset in both text and base. With the gap at
    // [10, 14) and `to` 6, bytes 6 to 9 move to 10 to 13 and the gap becomes [6, 10).
    const std::size_t gap = gapEnd_ - gapBegin_;
    if (to < gapBegin_)
        std::memmove(base_.data() + to + gap, base_.data() + to, gapBegin_ - to);
    else if (to > gapBegin_)
        std::memmove(base_.data() + gapBegin_, base_.data() + gapEnd_, to - gapBegin_);
    gapBegin_ = to;
    gapEnd_ = to + gap;
}

}
