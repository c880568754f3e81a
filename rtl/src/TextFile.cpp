#include "rtl/TextFile.h"

#include "SystemText.h"

#include "codepage/cp936.h"
#include "rtl/Exception.h"
#include "rtl/WorkControl.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <string_view>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The byte count of a read is a 32-bit signed integer: a larger file cannot be taken whole.
constexpr off_t largestFile = INT32_MAX;

// The room a load first reads into when the file's size is smaller.
constexpr std::size_t firstRoom = 4096;

// The most a load reads or a save writes at once: between two steps it says how far it has got and
// looks whether it is to stop, so that a cancel takes effect soon also on a large file.
constexpr std::size_t stepSize = std::size_t{4} << 20;

// A pipe, socket or device is not read or written whole: the system's words for the refusal.
constexpr int notRegularFile = ENOTSUP;

// The symbolic links a save follows at most, as the system follows them.
constexpr int mostLinks = 40;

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

// The path as a message shows it: code-page text, "?" where the file system has no spelling.
AnsiString shownName(const SystemFileName& fullName)
{
    AnsiString shown = rtl::ansiFromSystem(fullName);
    std::replace(shown.begin(), shown.end(), '\0', '?');
    return shown;
}

// A zero byte stands where the file system has no spelling for a character: no file has that name.
bool isSpelled(const SystemFileName& name)
{
    return name.find('\0') == SystemFileName::npos;
}

[[noreturn]] void failOpen(const SystemFileName& fullName, const AnsiString& reason)
{
    throw Exception("Cannot open file \"" + shownName(fullName) + "\". " + reason);
}

[[noreturn]] void failCreate(const SystemFileName& fullName, int error)
{
    throw Exception("Cannot create file \"" + shownName(fullName) + "\". " + rtl::systemErrorMessage(error));
}

[[noreturn]] void failWrite()
{
    throw Exception("Stream write error");
}

// How far a load or a save has got, told to its control step by step, and whether it may still
// give up when the control is cancelled: a save that has begun to overwrite a file in place may not.
struct Steps {
    TWorkControl& control;
    std::int64_t done = 0;
    bool cancellable = true;

    void look() const
    {
        if (cancellable)
            control.ThrowIfCancelled();
    }
    void advance(std::size_t bytes)
    {
        done += static_cast<std::int64_t>(bytes);
        control.SetDone(done);
    }
};

// Reads into text until it holds room bytes or the file ends, in steps; returns false with errno
// set on a failed read. Room is reserved beforehand, and each step makes only its own bytes part
// of the text: a large file's memory is not first filled with zeros in one long stretch in which
// no cancel is looked at.
bool readAll(int descriptor, AnsiString& text, std::size_t room, Steps& steps)
{
    text.reserve(room);
    while (text.size() < room) {
        steps.look();
        const std::size_t before = text.size();
        text.resize(before + std::min(room - before, stepSize));
        const ssize_t got = ::read(descriptor, text.data() + before, text.size() - before);
        text.resize(before + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        steps.advance(static_cast<std::size_t>(got));
    }
    return true;
}

// Writes all of text from offset at, in steps; returns false when the system takes less (a full
// disk, a file size limit).
bool writeAll(int descriptor, std::string_view text, off_t at, Steps& steps)
{
    while (!text.empty()) {
        steps.look();
        const ssize_t put = ::pwrite(descriptor, text.data(), std::min(text.size(), stepSize), at);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(put));
        at += put;
        steps.advance(static_cast<std::size_t>(put));
    }
    return true;
}

// The line-break rules, applied once to count the output and once to build it; control is looked
// at every step's worth of bytes.
template <typename Sink>
void normalise(std::string_view text, const TWorkControl& control, Sink&& emit)
{
    std::size_t nextLook = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (at >= nextLook) {
            control.ThrowIfCancelled();
            nextLook = at + stepSize;
        }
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

// Returns 0 when the file may be written, or the system's reason why not: the one the check of
// the system gave (a read-only mount is EROFS) or, for a file that nobody may write, EACCES; root,
// whom permissions do not stop, respects that too.
int whyNotWritable(const std::string& name, const struct stat& status)
{
    if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0)
        return errno;
    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? EACCES : 0;
}

mode_t permissionsForNewFile()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// What a save writes: the name given or, through symbolic links, the name the last one points to,
// whether anything is there or not; status is that file's, when it exists.
struct SaveTarget {
    SystemFileName name;
    bool exists = false;
    struct stat status {};
};

SaveTarget saveTarget(const SystemFileName& fullName)
{
    SaveTarget target{fullName};
    for (int links = 0;; ++links) {
        if (::lstat(target.name.c_str(), &target.status) != 0) {
            if (errno != ENOENT)
                failCreate(fullName, errno);
            return target;
        }
        if (!S_ISLNK(target.status.st_mode)) {
            target.exists = true;
            return target;
        }
        if (links == mostLinks)
            failCreate(fullName, ELOOP);
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(target.name.c_str(), link.data(), link.size());
        if (length < 0)
            failCreate(fullName, errno);
        link.resize(static_cast<std::size_t>(length));
        // A relative link counts from its own folder; its ".." is left to the system, which knows
        // whether the folder before it is itself a link.
        target.name = (std::filesystem::path(target.name).parent_path() / link).string();
    }
}

// Gives the file the owner, group and mode of status; returns true when it has them all.
bool takeOver(int descriptor, const struct stat& status)
{
    const mode_t mode = status.st_mode & 07777;
    // The owner first: giving a file away clears its setuid and setgid bits.
    struct stat given {};
    return ::fchown(descriptor, status.st_uid, status.st_gid) == 0 && ::fchmod(descriptor, mode) == 0 &&
           ::fstat(descriptor, &given) == 0 && given.st_uid == status.st_uid && given.st_gid == status.st_gid &&
           (given.st_mode & 07777) == mode;
}

// Returns how many of name's first bytes fit in room without parting a UTF-8 character: a cut
// that would fall inside one falls before it. A name that is not UTF-8 there is cut at room.
std::size_t wholeCharactersWithin(std::string_view name, std::size_t room)
{
    if (name.size() <= room)
        return name.size();
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(name[at]); };
    std::size_t lead = room;
    while (lead > 0 && room - lead < 3 && (byte(lead) & 0xC0) == 0x80)
        --lead;
    const std::size_t length = byte(lead) >= 0xF0 ? 4 : byte(lead) >= 0xE0 ? 3 : byte(lead) >= 0xC0 ? 2 : 1;
    return lead < room && lead + length > room ? lead : room;
}

// The mkostemp template of the file a save writes beside target, in its folder: "." and the
// target's name, shortened where the folder's longest name would not hold it, then ".XXXXXX",
// which mkostemp makes unique.
std::string besideTemplate(const std::string& target)
{
    constexpr std::string_view unique = ".XXXXXX";
    const std::filesystem::path targetPath(target);
    const std::string folder = targetPath.parent_path().string();
    const std::string name = targetPath.filename().string();
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const auto longestName = static_cast<std::size_t>(longest > 0 ? longest : NAME_MAX);
    const std::size_t room = longestName > unique.size() + 1 ? longestName - unique.size() - 1 : 0;
    return folder + "/." + name.substr(0, wholeCharactersWithin(name, room)) + std::string(unique);
}

// Writes text beside the target, in the same folder, and renames it into place when complete, so
// that a failure leaves the old file as it was. Returns false, having changed nothing, where the
// folder takes no new file or the new file cannot have the old one's owner and mode.
bool replaceByRename(const SystemFileName& fullName, const SaveTarget& target, std::string_view text, Steps& steps)
{
    std::string beside = besideTemplate(target.name);
    FileDescriptor file(::mkostemp(beside.data(), O_CLOEXEC));
    if (!file.valid()) {
        if (target.exists && (errno == EACCES || errno == EPERM))
            return false;
        failCreate(fullName, errno);
    }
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

    const mode_t mode = target.exists ? target.status.st_mode & 07777 : permissionsForNewFile();
    if (target.exists && !takeOver(file.get(), target.status))
        return false;
    if (!target.exists && ::fchmod(file.get(), mode) != 0)
        failCreate(fullName, errno);
    if (!writeAll(file.get(), text, 0, steps) || ::fdatasync(file.get()) != 0)
        failWrite();
    // Writing cleared the setuid and setgid bits: they are set again.
    if ((mode & (S_ISUID | S_ISGID)) != 0 && ::fchmod(file.get(), mode) != 0)
        failWrite();
    if (!file.close())
        failWrite();
    if (::rename(beside.c_str(), target.name.c_str()) != 0)
        failCreate(fullName, errno);
    unfinished.done = true;
    return true;
}

// Returns true when the size limit of this process lets a file grow to size bytes. Reserving room
// does not meet the limit; writing would, part way.
bool withinFileSizeLimit(std::size_t size)
{
    rlimit limit {};
    return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || size <= limit.rlim_cur;
}

// Reserves the disk room for the first size bytes of the file without changing it; returns false
// with errno set when it cannot (EOPNOTSUPP where the file system does not reserve).
bool reserveRoom(int descriptor, std::size_t size)
{
    return size == 0 || ::fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0;
}

// Overwrites the target in place, for a file that a renamed replacement would part from its other
// names, its owner or its mode. Nothing of the old file goes before the room for the text is there.
void writeInPlace(const SystemFileName& fullName, const SaveTarget& target, std::string_view text, Steps& steps)
{
    // Without blocking: should a pipe have taken the file's place, open must not wait for a reader.
    FileDescriptor file(::open(target.name.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.valid())
        failCreate(fullName, errno);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        failCreate(fullName, errno);
    if (!S_ISREG(status.st_mode))
        failCreate(fullName, notRegularFile);
    if (::fcntl(file.get(), F_SETFL, 0) != 0)
        failCreate(fullName, errno);
    if (!withinFileSizeLimit(text.size()))
        failWrite();
    // A full disk must fail before any old byte is overwritten: the room is reserved first or,
    // where the file system cannot reserve, the new bytes beyond the old end are written first.
    std::size_t head = text.size();
    if (!reserveRoom(file.get(), text.size())) {
        if (errno != EOPNOTSUPP)
            failWrite();
        head = std::min(text.size(), static_cast<std::size_t>(status.st_size));
        bool written = false;
        try {
            written = writeAll(file.get(), text.substr(head), static_cast<off_t>(head), steps);
        } catch (...) {
            (void)!::ftruncate(file.get(), status.st_size); // cancelled: the old end again
            throw;
        }
        if (!written) {
            (void)!::ftruncate(file.get(), status.st_size);
            failWrite();
        }
    }
    // Once an old byte is overwritten the save goes on to its end: only then is the file whole.
    steps.look();
    steps.cancellable = false;
    if (!writeAll(file.get(), text.substr(0, head), 0, steps) ||
        ::ftruncate(file.get(), static_cast<off_t>(text.size())) != 0)
        failWrite();
    // Writing cleared the setuid and setgid bits; the owner sets them again (for anybody else the
    // system's rule stands).
    if ((status.st_mode & (S_ISUID | S_ISGID)) != 0)
        (void)::fchmod(file.get(), status.st_mode & 07777);
    if (!file.close())
        failWrite();
}

}

namespace {

AnsiString normalised(AnsiString text, const TWorkControl& control)
{
    std::size_t size = 0;
    normalise(text, control, [&size](char) { ++size; });
    // The rules only ever add bytes: a text of the same size is unchanged.
    if (size == text.size())
        return text;
    AnsiString lines;
    lines.reserve(size);
    normalise(text, control, [&lines](char byte) { lines.push_back(byte); });
    return lines;
}

}

AnsiString LoadTextFile(const SystemFileName& FileName)
{
    TWorkControl control;
    return LoadTextFile(FileName, control);
}

AnsiString LoadTextFile(const SystemFileName& FileName, TWorkControl& Control)
{
    const SystemFileName fullName = ExpandFileName(FileName);
    if (!isSpelled(fullName))
        failOpen(fullName, rtl::systemErrorMessage(EILSEQ));
    // Without blocking: a pipe would wait in open for a writer, a terminal for its line.
    const FileDescriptor file(::open(fullName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.valid())
        failOpen(fullName, rtl::systemErrorMessage(errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        failOpen(fullName, rtl::systemErrorMessage(errno));
    if (S_ISDIR(status.st_mode))
        failOpen(fullName, rtl::systemErrorMessage(EISDIR));
    if (!S_ISREG(status.st_mode))
        failOpen(fullName, rtl::systemErrorMessage(notRegularFile));
    if (status.st_size > largestFile)
        failOpen(fullName, rtl::systemErrorMessage(EFBIG));
    if (::fcntl(file.get(), F_SETFL, 0) != 0)
        failOpen(fullName, rtl::systemErrorMessage(errno));

    // Room for one byte more than the size lets the one read of an ordinary file find its end; a
    // file that holds more than it says (under /proc, a size of 0) is read on until its end.
    const auto reported = static_cast<std::size_t>(status.st_size);
    Control.SetTotal(static_cast<std::int64_t>(reported));
    Steps steps{Control};
    std::size_t room = std::max(reported + 1, firstRoom);
    AnsiString text;
    for (;;) {
        if (!readAll(file.get(), text, room, steps))
            failOpen(fullName, rtl::systemErrorMessage(errno));
        if (text.size() < room)
            break;
        if (text.size() > static_cast<std::size_t>(largestFile))
            failOpen(fullName, rtl::systemErrorMessage(EFBIG));
        room = std::min(room * 2, static_cast<std::size_t>(largestFile) + 1);
    }
    if (text.size() < reported)
        failOpen(fullName, "Only " + std::to_string(text.size()) + " of " + std::to_string(reported) +
                               " bytes could be read");
    return normalised(std::move(text), Control);
}

void SaveTextFile(const SystemFileName& FileName, const AnsiString& Text)
{
    TWorkControl control;
    SaveTextFile(FileName, Text, control);
}

void SaveTextFile(const SystemFileName& FileName, const AnsiString& Text, TWorkControl& Control)
{
    Control.SetTotal(static_cast<std::int64_t>(Text.size()));
    Steps steps{Control};
    const SystemFileName fullName = ExpandFileName(FileName);
    if (!isSpelled(fullName))
        failCreate(fullName, EILSEQ);
    const SaveTarget target = saveTarget(fullName);
    if (!target.exists) {
        replaceByRename(fullName, target, Text, steps); // a new file is always made this way
        return;
    }
    if (S_ISDIR(target.status.st_mode))
        failCreate(fullName, EISDIR);
    if (!S_ISREG(target.status.st_mode))
        failCreate(fullName, notRegularFile);
    if (const int reason = whyNotWritable(target.name, target.status))
        failCreate(fullName, reason);
    // Another name of the file would keep the old bytes after a rename.
    if (target.status.st_nlink > 1 || !replaceByRename(fullName, target, Text, steps))
        writeInPlace(fullName, target, Text, steps);
}

AnsiString NormaliseLineBreaks(AnsiString Text)
{
    const TWorkControl never;
    return normalised(std::move(Text), never);
}

SystemFileName ExpandFileName(const SystemFileName& FileName)
{
    std::filesystem::path path(FileName);
    if (path.is_relative())
        path = std::filesystem::current_path() / path;
    SystemFileName full = path.lexically_normal().string();
    if (full.size() > 1 && full.back() == '/')
        full.pop_back();
    return full;
}
