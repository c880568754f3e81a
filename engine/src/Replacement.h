#pragma once
// Replacement texts: $0-$99, ${n}, ${name}, $&, $$ and the escapes \n \r \t \\. A "$" that starts
// no reference, and any other backslash, stand for themselves.
#include "Matcher.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// A replacement text parsed once per call against the pattern's groups.
class Replacement {
public:
    // Parses the zero-terminated code-page bytes of a replacement for the compiled pattern.
    Replacement(const char* text, const CompiledPattern& pattern);

    // Appends the replacement of the matcher's last match to output.
    void expand(Matcher& matcher, std::string& output) const;

private:
    // Literal bytes, or the group a reference inserts.
    struct Piece {
        std::string literal;
        std::uint32_t group = 0;
        bool isGroup = false;
    };

    void addLiteral(const char* bytes, std::size_t size);
    void addGroup(std::uint32_t group);

    std::vector<Piece> pieces_;
};

}
