// make_corpus: writes a deterministic benchmark text in code page 936: lines of Chinese prose and
// ASCII log lines, sprinkled with e-mail addresses, IPv4 addresses (some with octets out of range),
// URLs and numbers, every line ending in CR LF. The same size and seed always give the same bytes.
// With --digits the lines are a log dense in digits and dots instead: addresses with ports, times,
// dates, counters, version numbers, phone-like and identity-like numbers, and a little Chinese.
//
// Chinese characters come from GB2312 and from the GBK extension whose trail bytes look like ASCII
// ("@", "\", letters), so that a matcher that reads bytes in place of characters miscounts.
// The text holds no full-width digits and no ideographic space, whose class membership differs
// between ASCII and Unicode \d and \s, so that other tools' match counts can be compared.
#include <charconv>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr const char* usage = "usage: make_corpus [--digits] [--megabytes N] [--seed S] OUTPUT\n";

// SplitMix64: small, fast and the same on every platform, unlike the standard distributions.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // Returns a number from low to high, both included.
    unsigned between(unsigned low, unsigned high) { return low + static_cast<unsigned>(next() % (high - low + 1)); }

    // Returns true with the given chance in percent.
    bool percent(unsigned chance) { return between(1, 100) <= chance; }

    // Returns one entry of a list.
    template <typename T, std::size_t N>
    T pick(const T (&list)[N])
    {
        return list[between(0, N - 1)];
    }

private:
    std::uint64_t state_;
};

constexpr std::string_view asciiWords[] = {
    "server", "user", "admin", "login", "error", "warning", "request", "cache", "timeout", "session",
    "upload", "report", "config", "backup", "retry", "index", "query", "token", "client", "deploy",
};
constexpr std::string_view topLevelDomains[] = {"com", "cn", "net", "org", "com.cn", "edu.cn", "io", "gov.cn"};
constexpr std::string_view logLevels[] = {"INFO", "WARN", "ERROR", "DEBUG"};
// Full-width and CJK punctuation: ，。、：；（）“”《》
constexpr std::string_view punctuation[] = {
    "\xA3\xAC", "\xA1\xA3", "\xA1\xA2", "\xA3\xBA", "\xA3\xBB", "\xA3\xA8",
    "\xA3\xA9", "\xA1\xB0", "\xA1\xB1", "\xA1\xB6", "\xA1\xB7",
};
constexpr std::string_view lowerLetters = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view localPartBytes = "abcdefghijklmnopqrstuvwxyz0123456789._-ABCDEFGHIJ";
constexpr std::string_view domainBytes = "abcdefghijklmnopqrstuvwxyz0123456789-";

class CorpusWriter {
public:
    CorpusWriter(std::uint64_t seed, bool digits) : random_(seed), digits_(digits) {}

    // Appends one line, CR LF included, to the buffer.
    void line(std::string& out)
    {
        if (digits_) {
            digitLine(out);
            out += "\r\n";
            return;
        }
        const unsigned kind = random_.between(1, 100);
        if (kind <= 60)
            prose(out);
        else if (kind <= 90)
            logLine(out);
        else if (kind <= 95)
            chineseWord(out, random_.between(2, 8));
        out += "\r\n";
    }

private:
    void bytesFrom(std::string& out, std::string_view alphabet, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            out += alphabet[random_.between(0, static_cast<unsigned>(alphabet.size()) - 1)];
    }

    void chineseCharacter(std::string& out)
    {
        const unsigned area = random_.between(1, 100);
        unsigned lead = 0;
        unsigned trail = 0;
        if (area <= 70) { // GB2312 level 1, the common characters
            lead = random_.between(0xB0, 0xD7);
            trail = random_.between(0xA1, lead == 0xD7 ? 0xF9 : 0xFE);
        } else if (area <= 85) { // GB2312 level 2
            lead = random_.between(0xD8, 0xF7);
            trail = random_.between(0xA1, 0xFE);
        } else { // GBK extension: trail bytes 0x40-0x7E and 0x80-0xFE
            lead = random_.between(0x81, 0xA0);
            trail = random_.between(0x40, 0xFD);
            if (trail >= 0x7F)
                ++trail;
        }
        out += static_cast<char>(lead);
        out += static_cast<char>(trail);
    }

    void chineseWord(std::string& out, unsigned characters)
    {
        for (unsigned i = 0; i < characters; ++i)
            chineseCharacter(out);
    }

    void number(std::string& out, unsigned digits)
    {
        out += static_cast<char>('1' + random_.between(0, 8));
        bytesFrom(out, "0123456789", digits - 1);
    }

    void octet(std::string& out, bool outOfRange)
    {
        out += std::to_string(outOfRange ? random_.between(256, 999) : random_.between(0, 255));
    }

    void ipv4(std::string& out)
    {
        const unsigned badOctet = random_.percent(15) ? random_.between(0, 3) : 4;
        for (unsigned i = 0; i < 4; ++i) {
            if (i)
                out += '.';
            octet(out, i == badOctet);
        }
    }

    void domain(std::string& out)
    {
        const unsigned labels = random_.between(1, 2);
        for (unsigned i = 0; i < labels; ++i) {
            bytesFrom(out, domainBytes, random_.between(2, 10));
            out += '.';
        }
        out += random_.pick(topLevelDomains);
    }

    void email(std::string& out)
    {
        out += lowerLetters[random_.between(0, 25)];
        bytesFrom(out, localPartBytes, random_.between(2, 12));
        out += '@';
        domain(out);
    }

    void url(std::string& out)
    {
        out += random_.percent(50) ? "https://" : "http://";
        if (random_.percent(60))
            out += "www.";
        domain(out);
        const unsigned segments = random_.between(0, 3);
        for (unsigned i = 0; i < segments; ++i) {
            out += '/';
            out += random_.pick(asciiWords);
        }
        if (random_.percent(40)) {
            out += "?id=";
            number(out, random_.between(1, 6));
        }
    }

    void item(std::string& out)
    {
        switch (random_.between(0, 6)) {
        case 0:
        case 1: email(out); break;
        case 2:
        case 3: ipv4(out); break;
        case 4: url(out); break;
        case 5: number(out, random_.between(1, 9)); break;
        default: // a price or a measure
            number(out, random_.between(1, 4));
            out += '.';
            bytesFrom(out, "0123456789", random_.between(1, 2));
        }
    }

    void prose(std::string& out)
    {
        const unsigned segments = random_.between(3, 14);
        for (unsigned i = 0; i < segments; ++i) {
            const unsigned kind = random_.between(1, 100);
            if (kind <= 60) {
                chineseWord(out, random_.between(1, 4));
            } else if (kind <= 72) {
                out += random_.pick(punctuation);
            } else if (kind <= 90) {
                out += ' ';
                item(out);
                out += ' ';
            } else {
                out += random_.pick(asciiWords);
            }
        }
        out += punctuation[1];
    }

    void logLine(std::string& out)
    {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2024-%02u-%02u %02u:%02u:%02u ", random_.between(1, 12),
                      random_.between(1, 28), random_.between(0, 23), random_.between(0, 59), random_.between(0, 59));
        out += stamp;
        out += random_.pick(logLevels);
        out += " user=";
        email(out);
        out += " ip=";
        ipv4(out);
        out += ' ';
        out += random_.pick(asciiWords);
        if (random_.percent(50)) {
            out += " url=";
            url(out);
        }
        out += " took ";
        number(out, random_.between(1, 5));
        out += " ms ";
        chineseWord(out, random_.between(2, 6));
    }

    void digitsFrom(std::string& out, unsigned count) { bytesFrom(out, "0123456789", count); }

    // A number with a fixed count of digits, leading zeros and all.
    void counter(std::string& out, unsigned digits) { digitsFrom(out, digits); }

    // Phone-like numbers: area code and number, mobile numbers, some cut short or run long, so
    // that patterns of counted digits fail late on many of them.
    void phone(std::string& out)
    {
        switch (random_.between(0, 3)) {
        case 0: out += '0'; digitsFrom(out, 2); out += '-'; digitsFrom(out, random_.between(7, 9)); break;
        case 1: out += '0'; digitsFrom(out, 3); out += '-'; digitsFrom(out, random_.between(6, 8)); break;
        case 2: out += '1'; digitsFrom(out, random_.between(9, 11)); break;
        default: out += "+86 1"; digitsFrom(out, 2); out += ' '; digitsFrom(out, 4); out += ' '; digitsFrom(out, 4);
        }
    }

    void digitItem(std::string& out)
    {
        switch (random_.between(0, 9)) {
        case 0:
        case 1: ipv4(out); break;
        case 2: ipv4(out); out += ':'; out += std::to_string(random_.between(1, 65535)); break;
        case 3: phone(out); break;
        case 4: // identity-like numbers of 15 and 18 digits, and some of 16 or 17
            number(out, random_.pick(identityLengths));
            break;
        case 5: // a version
            for (unsigned i = 0, parts = random_.between(2, 4); i < parts; ++i) {
                if (i)
                    out += '.';
                out += std::to_string(random_.between(0, 99));
            }
            break;
        case 6: // a measure with its decimals
            number(out, random_.between(1, 6));
            out += '.';
            digitsFrom(out, random_.between(1, 4));
            break;
        case 7: counter(out, random_.between(4, 8)); break;
        case 8: chineseWord(out, random_.between(1, 3)); break;
        default: out += random_.pick(asciiWords); out += '='; number(out, random_.between(1, 7));
        }
    }

    void digitLine(std::string& out)
    {
        char stamp[48];
        std::snprintf(stamp, sizeof stamp, "2024-%02u-%02u %02u:%02u:%02u.%03u ", random_.between(1, 12),
                      random_.between(1, 28), random_.between(0, 23), random_.between(0, 59), random_.between(0, 59),
                      random_.between(0, 999));
        out += stamp;
        out += random_.pick(logLevels);
        out += " [";
        out += std::to_string(random_.between(1, 32768));
        out += "] ";
        for (unsigned i = 0, items = random_.between(3, 9); i < items; ++i) {
            out += ' ';
            digitItem(out);
            if (random_.percent(20))
                out += random_.pick(punctuation);
        }
        if (random_.percent(30)) {
            out += ' ';
            chineseWord(out, random_.between(2, 5));
        }
    }

    static constexpr unsigned identityLengths[] = {15, 18, 18, 16, 17};

    Random random_;
    bool digits_;
};

bool parseNumber(const char* text, std::uint64_t& value)
{
    const std::string_view view(text);
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    return error == std::errc() && end == view.data() + view.size();
}

}

int main(int argc, char** argv)
{
    std::uint64_t megabytes = 50;
    std::uint64_t seed = 1;
    bool digits = false;
    int next = 1;
    if (next < argc && std::string_view(argv[next]) == "--digits") {
        digits = true;
        ++next;
    }
    for (; next + 1 < argc; next += 2) {
        const std::string_view option(argv[next]);
        std::uint64_t* value = option == "--megabytes" ? &megabytes : option == "--seed" ? &seed : nullptr;
        if (!value)
            break;
        if (!parseNumber(argv[next + 1], *value)) {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (next != argc - 1) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::FILE* file = std::fopen(argv[next], "wb");
    if (!file) {
        std::fprintf(stderr, "make_corpus: cannot create %s: %s\n", argv[next], std::strerror(errno));
        return 1;
    }
    const std::uint64_t target = megabytes << 20;
    constexpr std::size_t chunk = std::size_t{4} << 20;
    CorpusWriter writer(seed, digits);
    std::string buffer;
    buffer.reserve(chunk + 4096);
    std::uint64_t written = 0;
    while (written < target) {
        buffer.clear();
        while (buffer.size() < chunk && written + buffer.size() < target)
            writer.line(buffer);
        if (std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size())
            break;
        written += buffer.size();
    }
    if (std::fclose(file) != 0 || written < target) {
        std::fprintf(stderr, "make_corpus: cannot write %s\n", argv[next]);
        return 1;
    }
    return 0;
}
