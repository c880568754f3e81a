/*
 * Turns a replacement template into a list of pieces once, then builds the output for each match
 * by walking that list. The constructor reads the bytes left to right and settles every reference
 * against the pattern's groups, so an unknown group or name becomes literal text there instead of
 * an error during expansion. Expansion then only appends stored literals and slices of the
 * matcher's text, which must still hold the match being replaced.
 */
#include "Replacement.h"

#include "codepage/cp936.h"

#include <cstring>

namespace engine {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The group a name or a number between braces refers to; false when there is none.
bool braceGroup(const std::string& inside, const CompiledPattern& pattern, std::uint32_t& group)
{
    if (inside.empty())
        return false;
    if (isDigit(inside[0])) {
        std::uint64_t number = 0;
        for (char c : inside) {
            if (!isDigit(c))
                return false;
            // The check after each digit keeps the number within the group count, so a long digit
            // string is refused before it can overflow. Leading zeros pass: "007" is group 7.
            number = number * 10 + static_cast<std::uint64_t>(c - '0');
            if (number > pattern.captureCount)
                return false;
        }
        group = static_cast<std::uint32_t>(number);
        return true;
    }
    std::u16string name;
    for (char c : inside) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80)
            return false;  // group names are ASCII
        name.push_back(byte);
    }
    // The result is negative for an unknown name and also for one that several groups share; both
    // leave the reference as literal text.
    const int number = pcre2_substring_number_from_name(pattern.code, reinterpret_cast<PCRE2_SPTR>(name.c_str()));
    if (number < 0)
        return false;
    group = static_cast<std::uint32_t>(number);
    return true;
}

}

Replacement::Replacement(const char* text, const CompiledPattern& pattern)
{
    const std::size_t size = std::strlen(text);
    const std::string_view view(text, size);
    std::size_t i = 0;
    // Each round starts at a character boundary and every branch moves past what it consumed.
    while (i < size) {
        const char c = text[i];
        if (c == '$' && i + 1 < size) {
            const char next = text[i + 1];
            if (next == '$') {
                addLiteral("$", 1);
                i += 2;
                continue;
            }
            if (next == '&') {
                addGroup(0);
                i += 2;
                continue;
            }
            if (isDigit(next)) {
                // Two digits when that group exists, else one digit when that one does.
                const std::uint32_t one = static_cast<std::uint32_t>(next - '0');
                if (i + 2 < size && isDigit(text[i + 2])) {
                    const std::uint32_t two = one * 10 + static_cast<std::uint32_t>(text[i + 2] - '0');
                    if (two <= pattern.captureCount) {
                        addGroup(two);
                        i += 3;
                        continue;
                    }
                }
                // With 5 groups, "$12" fails as group 12 and becomes group 1, leaving "2" to be
                // read as a literal.
                if (one <= pattern.captureCount) {
                    addGroup(one);
                    i += 2;
                    continue;
                }
            }
            if (next == '{') {
                // The "}" found may be the trail byte of a double-byte character, but its lead
                // byte then lies inside the braces and braceGroup refuses it.
                const std::size_t close = view.find('}', i + 2);
                std::uint32_t group = 0;
                if (close != std::string_view::npos &&
                    braceGroup(std::string(view.substr(i + 2, close - i - 2)), pattern, group)) {
                    addGroup(group);
                    i = close + 1;
                    continue;
                }
            }
        } else if (c == '\\' && i + 1 < size) {
            const char next = text[i + 1];
            const char* escaped = next == 'n' ? "\n" : next == 'r' ? "\r" : next == 't' ? "\t" : next == '\\' ? "\\" : nullptr;
            if (escaped) {
                addLiteral(escaped, 1);
                i += 2;
                continue;
            }
        }
        // Anything else is itself; a double-byte character goes whole, so that a trail byte that
        // looks like "\" or "$" starts nothing.
        const std::size_t next = codepage::nextCharacter(view, i);
        // After a failed reference only the "$" is copied here; what follows is parsed afresh, so
        // "$\t" still gives "$" and a tab.
        addLiteral(text + i, next - i);
        i = next;
    }
}

void Replacement::expand(Matcher& matcher, std::string& output) const
{
    for (const Piece& piece : pieces_) {
        if (!piece.isGroup) {
            output += piece.literal;
            continue;
        }
        std::size_t begin = 0;
        std::size_t end = 0;
        // A group that is unset or empty adds nothing; the comparison also keeps the unsigned
        // length from wrapping.
        if (matcher.group(piece.group, begin, end) && end > begin)
            output.append(matcher.text() + begin, end - begin);
    }
}

void Replacement::addLiteral(const char* bytes, std::size_t size)
{
    // Neighbouring literals share one piece: "a$$b" is stored as the single literal "a$b".
    if (pieces_.empty() || pieces_.back().isGroup)
        pieces_.emplace_back();
    pieces_.back().literal.append(bytes, size);
}

void Replacement::addGroup(std::uint32_t group) { pieces_.push_back(Piece{{}, group, true}); }

}
