// regex_bench: runs one Search, Replace or Split of the unit Regex over a whole file and writes to
// standard output exactly the bytes the window's result pane would hold, so that its output can be
// compared byte for byte with other tools and its speed measured on large texts.
#include "regex/Regex.h"
#include "rtl/Exception.h"
#include "rtl/MemoryBlock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

namespace {

constexpr const char* usage =
    "usage: regex_bench [--repeat N] search|replace|split FILE PATTERN [REPLACEMENT]\n"
    "  search   each match followed by CR LF\n"
    "  replace  the text with every match replaced (REPLACEMENT is required)\n"
    "  split    each piece followed by CR LF\n"
    "  --repeat N  run the operation N times; print the median wall and processor times and the\n"
    "              result's size in memory to standard error\n";

enum class Operation { search, replace, split };

struct Arguments {
    Operation operation = Operation::search;
    const char* file = nullptr;
    AnsiString pattern;
    AnsiString replacement;
    int repeat = 1;
    bool timed = false;
};

// Returns the arguments, or false when they do not form a command line this tool understands.
bool parseArguments(int argc, char** argv, Arguments& arguments)
{
    int next = 1;
    // Options come before the operation only, so that a pattern may be any byte string.
    if (next + 1 < argc && std::string_view(argv[next]) == "--repeat") {
        const std::string_view count(argv[next + 1]);
        const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), arguments.repeat);
        if (error != std::errc() || end != count.data() + count.size() || arguments.repeat < 1)
            return false;
        arguments.timed = true;
        next += 2;
    }
    if (argc - next < 3)
        return false;
    const std::string_view operation(argv[next]);
    if (operation == "search")
        arguments.operation = Operation::search;
    else if (operation == "replace")
        arguments.operation = Operation::replace;
    else if (operation == "split")
        arguments.operation = Operation::split;
    else
        return false;
    const int expected = arguments.operation == Operation::replace ? 4 : 3;
    if (argc - next != expected)
        return false;
    arguments.file = argv[next + 1];
    arguments.pattern = argv[next + 2];
    if (arguments.operation == Operation::replace)
        arguments.replacement = argv[next + 3];
    return true;
}

// Closes a file descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    int get() const noexcept { return descriptor_; }

private:
    int descriptor_;
};

AnsiString systemError(const char* what, const char* path)
{
    const int error = errno;
    return AnsiString(what) + " " + path + ": " + std::strerror(error);
}

// Returns the whole file, read into one allocation at its final size through a small buffer that
// stays in the cache: each page of the text is written once, by the copy, and never zeroed first.
AnsiString readFile(const char* path)
{
    const FileDescriptor file(::open(path, O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        throw Exception(systemError("Cannot open", path));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        throw Exception(systemError("Cannot read", path));
    AnsiString text;
    text.reserve(static_cast<std::size_t>(status.st_size));
    // On a virtual machine the page faults of filling a 50 MB text in 4 KiB pages cost more than
    // a search over it that finds nothing.
    rtl::adviseHugePages(text.data(), text.capacity());
    constexpr std::size_t chunkSize = std::size_t{256} << 10;
    const auto chunk = std::make_unique_for_overwrite<char[]>(chunkSize);
    // To the end, whatever the size said: a file that shrank or grew while being read gives what
    // it held.
    for (;;) {
        const ssize_t count = ::read(file.get(), chunk.get(), chunkSize);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw Exception(systemError("Cannot read", path));
        if (count == 0)
            break;
        text.append(chunk.get(), static_cast<std::size_t>(count));
    }
    return text;
}

constexpr std::string_view lineEnd = "\r\n";

// Writes to standard output through a large buffer, so that millions of short matches cost few
// system calls and the output never needs a second copy of itself in memory.
class OutputWriter {
public:
    OutputWriter() : buffer_(std::make_unique_for_overwrite<char[]>(capacity)) {}
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    // Appends the bytes, writing the buffer out whenever it is full.
    void append(std::string_view bytes)
    {
        if (used_ + bytes.size() > capacity)
            flush();
        if (bytes.size() >= capacity) {
            writeAll(bytes);
        } else {
            rtl::copyBytes(buffer_.get() + used_, bytes.data(), bytes.size());
            used_ += bytes.size();
        }
    }

    // Appends the bytes and a CR LF, as the result pane shows one match or piece a line.
    void appendLine(std::string_view bytes)
    {
        append(bytes);
        if (used_ + lineEnd.size() > capacity)
            flush();
        std::memcpy(buffer_.get() + used_, lineEnd.data(), lineEnd.size());
        used_ += lineEnd.size();
    }

    // Writes out whatever the buffer holds.
    void flush()
    {
        writeAll({buffer_.get(), used_});
        used_ = 0;
    }

private:
    static constexpr std::size_t capacity = std::size_t{1} << 20;

    static void writeAll(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t count = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                throw Exception(systemError("Cannot write", "standard output"));
            bytes.remove_prefix(static_cast<std::size_t>(count));
        }
    }

    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};


// The result of one run, kept until the output is written.
struct Result {
    std::unique_ptr<TMatchCollection> matches;
    std::unique_ptr<TStringList> pieces;
    AnsiString replaced;
    bool replaceSucceeded = false;
};

Result run(const Arguments& arguments, const AnsiString& text)
{
    Result result;
    switch (arguments.operation) {
    case Operation::search:
        result.matches = RegexFindAll(text, arguments.pattern, 0);
        break;
    case Operation::replace:
        result.replaceSucceeded = RegexReplace(text, arguments.pattern, result.replaced, arguments.replacement, 0);
        break;
    case Operation::split:
        result.pieces = RegexSplit(text, arguments.pattern, 0);
        break;
    }
    return result;
}

void writeResult(const Result& result, const AnsiString& text, OutputWriter& output)
{
    if (result.matches) {
        for (std::int32_t i = 0; i < result.matches->Count; ++i) {
            output.appendLine(result.matches->Matches[static_cast<std::size_t>(i)]);
        }
    } else if (result.pieces) {
        for (int i = 0; i < result.pieces->Count(); ++i) {
            output.appendLine((*result.pieces)[i]);
        }
    } else {
        // A failed replace shows the input unchanged; writing it from the input spares a copy.
        output.append(result.replaceSucceeded ? result.replaced : text);
    }
    output.flush();
}

// Returns about how much memory the result holds, so that the memory beyond it can be judged.
std::size_t resultBytes(const Result& result)
{
    std::size_t bytes = 0;
    if (result.matches) {
        // The match strings lie end to end, each with one offset of where it ends.
        const TMatchCollection& matches = *result.matches;
        bytes += (matches.Positions.capacity() + matches.Lengths.capacity()) * sizeof(std::int32_t) +
                 matches.Matches.size() * sizeof(std::uint32_t);
        for (const std::string_view match : matches.Matches)
            bytes += match.size();
    } else if (result.pieces) {
        // The pieces lie end to end too, each with one offset of where it ends.
        for (int i = 0; i < result.pieces->Count(); ++i)
            bytes += (*result.pieces)[i].size() + sizeof(std::uint32_t);
    } else {
        // Its room beyond the size, reserved and never written, costs no memory.
        bytes += result.replaced.size();
    }
    return bytes;
}

// Returns the seconds of processor time this process has used; on a shared machine it varies less
// than the wall clock.
double processorSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Runs the operation the requested number of times and returns the last result; prints the
// median wall and processor times of the runs and the size of the result to standard error.
Result runTimed(const Arguments& arguments, const AnsiString& text)
{
    std::vector<double> wallSeconds;
    std::vector<double> processorSecondsUsed;
    Result result;
    for (int i = 0; i < arguments.repeat; ++i) {
        // The previous result is released first, so that no two results share the memory peak.
        // Moved out, not assigned over: a string assigned an empty one keeps its old buffer.
        {
            const Result released = std::move(result);
        }
        const auto wallBegin = std::chrono::steady_clock::now();
        const double processorBegin = processorSeconds();
        result = run(arguments, text);
        processorSecondsUsed.push_back(processorSeconds() - processorBegin);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - wallBegin;
        wallSeconds.push_back(elapsed.count());
    }
    std::fprintf(stderr, "median %.6f s (processor %.6f s) over %d runs, result %zu bytes\n", median(wallSeconds),
                 median(processorSecondsUsed), arguments.repeat, resultBytes(result));
    return result;
}

}

int main(int argc, char** argv)
{
    Arguments arguments;
    if (!parseArguments(argc, argv, arguments)) {
        std::fputs(usage, stderr);
        return 2;
    }
    try {
        const AnsiString text = readFile(arguments.file);
        const Result result = arguments.timed ? runTimed(arguments, text) : run(arguments, text);
        OutputWriter output;
        writeResult(result, text, output);
        return 0;
    } catch (const Exception& error) {
        std::fwrite(error.Message().data(), 1, error.Message().size(), stderr);
        std::fputc('\n', stderr);
        return 1;
    } catch (const std::exception& error) {
        // Running out of memory on a huge text, for instance.
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
