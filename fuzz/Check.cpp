/*
 * Writes failure reports for the fuzz targets and works out where a text's characters begin. A
 * report goes to stderr value by value and then ends the process, so code after a failed check
 * never runs. Boundaries come from stepping with the code page's own decoder.
 */
#include "Check.h"

#include "codepage/cp936.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

namespace {

// Prints plain text as it is; bytes outside printable ASCII also in hex and as a C literal.
void printBytes(std::string_view label, std::string_view bytes)
{
    std::fprintf(stderr, "  %.*s (%zu bytes): ", static_cast<int>(label.size()), label.data(), bytes.size());
    // Holds whether char is signed or not: a byte from 0x80 up is either negative or above 0x7E.
    // An empty value counts as plain.
    const bool plain = std::all_of(bytes.begin(), bytes.end(), [](char byte) { return byte >= 0x20 && byte < 0x7F; });
    if (plain) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(bytes.size()), bytes.data());
        return;
    }
    // The bytes 41 00 42 print as 41 00 42, then as "A\x00""B".
    for (unsigned char byte : bytes)
        std::fprintf(stderr, "%02X ", byte);
    std::fprintf(stderr, "\n    \"");
    for (unsigned char byte : bytes) {
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\')
            std::fputc(byte, stderr);
        else
            std::fprintf(stderr, "\\x%02X\"\"", byte); // closing the literal keeps a hex escape from running on
    }
    std::fprintf(stderr, "\"\n");
}

}

void fail(std::string_view what, const std::vector<std::pair<std::string_view, std::string_view>>& bytes)
{
    std::fprintf(stderr, "\nINVARIANT BROKEN: %.*s\n", static_cast<int>(what.size()), what.data());
    for (const auto& [label, value] : bytes)
        printBytes(label, value);
    std::abort();
}

std::vector<bool> characterBoundaries(std::string_view text)
{
    // One entry more than there are bytes, so that a match's end at text.size() can be looked up.
    std::vector<bool> boundaries(text.size() + 1, false);
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t offset = 0;
    while (offset < text.size()) {
        boundaries[offset] = true;
        char16_t unit;
        offset += codepage::decodeCharacter(data + offset, text.size() - offset, unit);
    }
    boundaries[text.size()] = true;
    return boundaries;
}

}
