#include "PatchedText.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace textpane {

namespace {

// Room given beyond the text when the string must grow, so that it seldom grows again.
std::size_t growthRoom(std::size_t size) { return std::max<std::size_t>(size / 16, 64 * 1024); }

// Asks for huge pages under the untouched room of a new string: writing a fresh 100 MB costs a
// third of the time then. Only advice: without huge pages the string works all the same.
void adviseHugePages(std::string& fresh)
{
    constexpr std::uintptr_t hugePage = 2 * 1024 * 1024;
    const auto begin = (reinterpret_cast<std::uintptr_t>(fresh.data()) + hugePage - 1) & ~(hugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(fresh.data()) + fresh.capacity()) & ~(hugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Past this many patches an edit in a new place first writes them into the string, so that
// finding a byte stays a short search.
constexpr std::size_t maxPatches = 64;

}

void PatchedText::assign(std::string bytes)
{
    base_ = std::move(bytes);
    patches_.clear();
    size_ = base_.size();
}

std::size_t PatchedText::patchesFrom(std::size_t offset) const
{
    return static_cast<std::size_t>(
        std::upper_bound(patches_.begin(), patches_.end(), offset, [](std::size_t at, const Patch& patch) { return at < patch.begin; }) -
        patches_.begin());
}

std::size_t PatchedText::baseOffset(std::size_t offset, std::size_t index) const
{
    return index == 0 ? offset : offset - patches_[index - 1].end() + patches_[index - 1].baseEnd;
}

PatchedText::Stretch PatchedText::stretchAt(std::size_t offset) const
{
    const std::size_t index = patchesFrom(offset);
    if (index > 0 && offset < patches_[index - 1].end()) {
        const Patch& patch = patches_[index - 1];
        return {reinterpret_cast<const unsigned char*>(patch.bytes.data()), patch.begin, patch.end()};
    }
    const std::size_t begin = index == 0 ? 0 : patches_[index - 1].end();
    const std::size_t end = index < patches_.size() ? patches_[index].begin : size_;
    return {reinterpret_cast<const unsigned char*>(base_.data()) + baseOffset(begin, index), begin, end};
}

void PatchedText::append(std::size_t begin, std::size_t end, std::string& out) const
{
    while (begin < end) {
        const Stretch stretch = stretchAt(begin);
        const std::size_t stop = std::min(end, stretch.end);
        out.append(reinterpret_cast<const char*>(stretch.data) + (begin - stretch.begin), stop - begin);
        begin = stop;
    }
}

void PatchedText::replace(std::size_t begin, std::size_t end, std::string_view bytes)
{
    // The patches the edit meets or touches: [first, last).
    const auto touchesEnd = [](const Patch& patch, std::size_t at) { return patch.end() < at; };
    std::size_t first = static_cast<std::size_t>(std::lower_bound(patches_.begin(), patches_.end(), begin, touchesEnd) - patches_.begin());
    std::size_t last = patchesFrom(end);
    if (first >= last && patches_.size() >= maxPatches) {
        writePatches();
        first = last = 0;
    }
    const std::size_t edited = first;
    if (first >= last) {
        patches_.insert(patches_.begin() + static_cast<std::ptrdiff_t>(first),
                        Patch{begin, baseOffset(begin, first), baseOffset(end, first), std::string(bytes)});
    } else if (last - first == 1) {
        // Typing on: only this patch changes; what the edit removes beside it widens its stretch.
        Patch& patch = patches_[first];
        const std::size_t patchEnd = patch.end();
        const std::size_t removedTo = end > patchEnd ? patch.bytes.size() : end - patch.begin;
        const std::size_t removedFrom = begin < patch.begin ? 0 : begin - patch.begin;
        if (end > patchEnd)
            patch.baseEnd += end - patchEnd;
        if (begin < patch.begin) {
            patch.baseBegin -= patch.begin - begin;
            patch.begin = begin;
        }
        patch.bytes.replace(removedFrom, removedTo - removedFrom, bytes);
    } else {
        // An edit across several patches joins them and the stretches between into one.
        const Patch& head = patches_[first];
        const Patch& tail = patches_[last - 1];
        std::string joined;
        if (begin > head.begin)
            joined.append(head.bytes, 0, begin - head.begin);
        joined.append(bytes);
        if (end < tail.end())
            joined.append(tail.bytes, end - tail.begin);
        Patch patch{std::min(begin, head.begin), head.baseBegin - (begin < head.begin ? head.begin - begin : 0),
                    tail.baseEnd + (end > tail.end() ? end - tail.end() : 0), std::move(joined)};
        patches_.erase(patches_.begin() + static_cast<std::ptrdiff_t>(first + 1), patches_.begin() + static_cast<std::ptrdiff_t>(last));
        patches_[first] = std::move(patch);
    }
    for (std::size_t index = edited + 1; index < patches_.size(); ++index)
        patches_[index].begin = patches_[index].begin - (end - begin) + bytes.size();
    size_ = size_ - (end - begin) + bytes.size();
    if (patches_[edited].bytes.empty() && patches_[edited].baseBegin == patches_[edited].baseEnd)
        patches_.erase(patches_.begin() + static_cast<std::ptrdiff_t>(edited));
}

const std::string& PatchedText::contiguous()
{
    writePatches();
    return base_;
}

void PatchedText::writePatches()
{
    if (patches_.empty())
        return;
    const std::size_t oldSize = base_.size();
    // The string's stretch k runs from the end of patch k - 1 to the start of patch k.
    const auto sourceBegin = [&](std::size_t k) { return k == 0 ? 0 : patches_[k - 1].baseEnd; };
    const auto sourceEnd = [&](std::size_t k) { return k < patches_.size() ? patches_[k].baseBegin : oldSize; };
    const auto target = [&](std::size_t k) { return k == 0 ? 0 : patches_[k - 1].end(); };
    if (size_ > base_.capacity()) {
        // The one case that copies the whole text: the edits added more than the string has room for.
        std::string grown;
        grown.reserve(size_ + growthRoom(size_));
        adviseHugePages(grown);
        for (std::size_t k = 0; k <= patches_.size(); ++k) {
            grown.append(base_, sourceBegin(k), sourceEnd(k) - sourceBegin(k));
            if (k < patches_.size())
                grown.append(patches_[k].bytes);
        }
        base_ = std::move(grown);
    } else {
        // Stretches that move towards the start go first, from the start on, then those that move
        // towards the end, from the end back: no move overwrites bytes still to be moved.
        if (size_ > oldSize)
            base_.resize(size_);
        char* data = base_.data();
        for (std::size_t k = 0; k <= patches_.size(); ++k)
            if (target(k) < sourceBegin(k))
                std::memmove(data + target(k), data + sourceBegin(k), sourceEnd(k) - sourceBegin(k));
        for (std::size_t k = patches_.size() + 1; k-- > 0;)
            if (target(k) > sourceBegin(k))
                std::memmove(data + target(k), data + sourceBegin(k), sourceEnd(k) - sourceBegin(k));
        for (const Patch& patch : patches_)
            std::memcpy(data + patch.begin, patch.bytes.data(), patch.bytes.size());
        base_.resize(size_);
    }
    patches_.clear();
}

}
