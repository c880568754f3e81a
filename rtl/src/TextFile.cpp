#include "rtl/TextFile.h"

#include "SystemText.h"

#include "codepage/cp936.h"
#include "rtl/Exception.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The byte count of a read is a 32-bit signed integer: a larger file cannot be taken whole.
constexpr off_t largestFile = INT32_MAX;

// An open file descriptor, closed when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) noexcept : descriptor_(descriptor) {}
    ~FileDescriptor()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool valid() const noexcept { return descriptor_ >= 0; }
    int get() const noexcept { return descriptor_; }
    // Closes the file now; returns false when closing reports a failed earlier write.
    bool close() noexcept
    {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        return ::close(descriptor) == 0;
    }

private:
    int descriptor_;
};

[[noreturn]] void failOpen(const AnsiString& fullName, const AnsiString& reason)
{
    throw Exception("Cannot open file \"" + fullName + "\". " + reason);
}

[[noreturn]] void failCreate(const AnsiString& fullName, int error)
{
    throw Exception("Cannot create file \"" + fullName + "\". " + rtl::systemErrorMessage(error));
}

[[noreturn]] void failWrite()
{
    throw Exception("Stream write error");
}

// Reads up to size bytes into data; returns the count read, or -1 with errno set.
ssize_t readAll(int descriptor, char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(descriptor, data + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// Writes all of text; returns false when the system takes less (a full disk, a file size limit).
bool writeAll(int descriptor, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t put = ::write(descriptor, text.data(), text.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// The line-break rules, applied once to count the output and once to build it.
template <typename Sink>
void normalise(std::string_view text, Sink&& emit)
{
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char byte = text[at];
        if (byte == '\r' || byte == '\n') {
            emit('\r');
            emit('\n');
            if (byte == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
                ++at;
        } else if (codepage::isLeadByte(static_cast<unsigned char>(byte)) && at + 1 < text.size() &&
                   text[at + 1] != '\0') {
            emit(byte);
            emit(text[++at]);
        } else {
            emit(byte);
        }
    }
}

// A file that nobody may write is read-only; root, whom permissions do not stop, respects that too.
bool isReadOnly(const std::string& name, const struct stat& status)
{
    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
           ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0;
}

mode_t permissionsForNewFile()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Devices and pipes cannot be replaced by a renamed file: they are written directly.
void writeInPlace(const AnsiString& fullName, const std::string& name, std::string_view text)
{
    FileDescriptor file(::open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!file.valid())
        failCreate(fullName, errno);
    if (!writeAll(file.get(), text) || !file.close())
        failWrite();
}

}

AnsiString LoadTextFile(const AnsiString& FileName)
{
    const AnsiString fullName = ExpandFileName(FileName);
    const FileDescriptor file(::open(rtl::systemName(fullName).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        failOpen(fullName, rtl::systemErrorMessage(errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        failOpen(fullName, rtl::systemErrorMessage(errno));
    if (S_ISDIR(status.st_mode))
        failOpen(fullName, rtl::systemErrorMessage(EISDIR));
    if (status.st_size > largestFile)
        failOpen(fullName, rtl::systemErrorMessage(EFBIG));

    AnsiString text(static_cast<std::size_t>(status.st_size), '\0');
    const ssize_t got = readAll(file.get(), text.data(), text.size());
    if (got < 0)
        failOpen(fullName, rtl::systemErrorMessage(errno));
    if (static_cast<std::size_t>(got) != text.size())
        failOpen(fullName, "Only " + std::to_string(got) + " of " + std::to_string(text.size()) +
                               " bytes could be read");
    return NormaliseLineBreaks(std::move(text));
}

void SaveTextFile(const AnsiString& FileName, const AnsiString& Text)
{
    const AnsiString fullName = ExpandFileName(FileName);
    std::string target = rtl::systemName(fullName);
    struct stat status {};
    const bool exists = ::stat(target.c_str(), &status) == 0;
    if (!exists && errno != ENOENT)
        failCreate(fullName, errno);
    if (exists) {
        if (S_ISDIR(status.st_mode))
            failCreate(fullName, EISDIR);
        if (isReadOnly(target, status))
            failCreate(fullName, EACCES);
        if (!S_ISREG(status.st_mode))
            return writeInPlace(fullName, target, Text);
        // Through a symbolic link the file it names is replaced; the link stays.
        char* real = ::realpath(target.c_str(), nullptr);
        if (!real)
            failCreate(fullName, errno);
        target = real;
        std::free(real);
    }

    const std::filesystem::path targetPath(target);
    // Hidden, in the same folder, so that the rename is one step on one file system.
    std::string beside = targetPath.parent_path().string();
    beside += "/.";
    beside += targetPath.filename().string();
    beside += ".XXXXXX";
    FileDescriptor file(::mkostemp(beside.data(), O_CLOEXEC));
    if (!file.valid())
        failCreate(fullName, errno);
    // From here on every failure removes the unfinished file and leaves the old one alone.
    struct Unfinished {
        const std::string& name;
        bool done = false;
        ~Unfinished()
        {
            if (!done)
                ::unlink(name.c_str());
        }
    } unfinished{beside};

    if (exists) {
        ::fchmod(file.get(), status.st_mode & 07777);
        // Only root may give a file away; for anybody else the owner is already right.
        (void)!::fchown(file.get(), status.st_uid, status.st_gid);
    } else {
        ::fchmod(file.get(), permissionsForNewFile());
    }
    if (!writeAll(file.get(), Text) || ::fdatasync(file.get()) != 0 || !file.close())
        failWrite();
    if (::rename(beside.c_str(), target.c_str()) != 0)
        failCreate(fullName, errno);
    unfinished.done = true;
}

AnsiString NormaliseLineBreaks(AnsiString Text)
{
    std::size_t size = 0;
    normalise(Text, [&size](char) { ++size; });
    // The rules only ever add bytes: a text of the same size is unchanged.
    if (size == Text.size())
        return Text;
    AnsiString normalised;
    normalised.reserve(size);
    normalise(Text, [&normalised](char byte) { normalised.push_back(byte); });
    return normalised;
}

AnsiString ExpandFileName(const AnsiString& FileName)
{
    // No trail byte of the code page is "/", so code-page names split at "/" like system names.
    std::filesystem::path path(FileName);
    if (path.is_relative())
        path = std::filesystem::path(rtl::ansiFromSystem(std::filesystem::current_path().string())) / path;
    AnsiString full = path.lexically_normal().string();
    if (full.size() > 1 && full.back() == '/')
        full.pop_back();
    return full;
}
