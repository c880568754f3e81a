#pragma once
// The window that the last search of a thread left decoded in the thread's spare units, with a
// copy of the bytes it was decoded from: the next search of a find-all that begins inside it
// matches in it once those bytes compare equal, so that a changed text is never matched in its old
// form. Defined here to inline into the search, which takes and keeps a window for every match.
#include "DecodedWindow.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace engine {

// A kept window; the search holds one for each thread.
class KeptWindow {
public:
    // Returns true and stores in place the window kept where it was decoded from this very text
    // (size bytes), with at least contextCharacters characters of context, and the bytes it was
    // decoded from are still the same; forgets the kept window either way.
    bool take(const unsigned char* text, std::size_t size, std::size_t contextCharacters, WindowPlace& place)
    {
        const bool same = text_ == text && size_ == size && contextCharacters_ >= contextCharacters &&
                          std::memcmp(text + bytesFrom_, bytes_.data(), bytes_.size()) == 0;
        if (same)
            place = place_;
        text_ = nullptr;
        return same;
    }

    // Forgets the kept window: its units are about to be overwritten.
    void forget() { text_ = nullptr; }

    // Keeps place, a window of text (size bytes) decoded with contextCharacters characters of
    // context, for the next take, with a copy of the bytes from to to of text, which its units and
    // its first boundary depend on.
    void keep(const unsigned char* text, std::size_t size, std::size_t contextCharacters, std::size_t from,
              std::size_t to, const WindowPlace& place)
    {
        bytes_.assign(reinterpret_cast<const char*>(text + from), to - from);
        bytesFrom_ = from;
        size_ = size;
        contextCharacters_ = contextCharacters;
        place_ = place;
        text_ = text;
    }

private:
    const unsigned char* text_ = nullptr;  // null: none is kept
    std::size_t size_ = 0;
    std::size_t contextCharacters_ = 0;    // at least this many characters of context before its start
    WindowPlace place_;
    std::size_t bytesFrom_ = 0;            // bytes_ holds the text from here
    std::string bytes_;
};

}
