/*
 * Checks LoadTextFile, SaveTextFile, NormaliseLineBreaks and ExpandFileName against real files,
 * comparing text, exact error messages and what a folder holds afterwards. Most tests are tables:
 * a row's prepare function sets up a fresh TempFolder and returns the name to use, the test body
 * runs the load or save, and the row says what must come out. Work that could block, or that needs
 * another user, a mount or a process limit, runs in a forked child that sends one string back
 * through a pipe, so the parent keeps its own rights and can inspect and clean up. Cases the
 * machine cannot set up are skipped, not failed. The cancellation tests share a TWorkControl
 * between the working thread and a second thread that cancels it.
 */
#include "rtl/Exception.h"
#include "rtl/TextFile.h"
#include "rtl/WorkControl.h"

#include <filesystem>
#include <fstream>
#include <chrono>
#include <functional>
#include <iterator>
#include <set>
#include <thread>
#include <tuple>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <grp.h>
#include <iconv.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so the bytes are there for the next call. An existing file of that name is truncated
// first, and its owner and mode stay.
void writeFile(const fs::path& name, const std::string& bytes)
{
    std::ofstream(name, std::ios::binary) << bytes;
}

// Reads without going through the code under test, so a save can be judged independently of a
// load. A file that cannot be opened gives an empty string, just as an empty file does; a test
// that must tell the two apart also asks fs::exists.
std::string readFile(const fs::path& name)
{
    std::ifstream file(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The user nobody and the group nogroup, whom permissions stop where they do not stop root.
constexpr uid_t nobody = 65534;

// Turns the calling child into the user nobody, without root's groups.
void becomeNobody()
{
    // The order matters: setgroups and setgid need root's rights, which setuid gives away for
    // good. An abort ends the child by a signal, which inChild reports as a failure, so no row can
    // pass while still running as root.
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
        std::abort();
}

// A name outside code page 936 (the Hangul syllable 한) and the name it became when names passed
// through the code page.
const std::string hangulName = "x\xED\x95\x9Cy.txt";
// Rows create a file of this name as a decoy: if a load or save sent the Hangul name through the
// code page, it would reach this neighbour and the test would see the wrong text or an overwritten
// file.
const std::string questionName = "x?y.txt";

// Builds the whole expected message, so the tests compare it exactly. The path is given as the
// message shows it, which for names the code page cannot hold differs from the name passed in.
std::string openError(const fs::path& shown, const std::string& reason)
{
    return "Cannot open file \"" + shown.string() + "\". " + reason;
}

std::string createError(const fs::path& shown, const std::string& reason)
{
    return "Cannot create file \"" + shown.string() + "\". " + reason;
}

void makeFifo(const fs::path& name)
{
    // An ASSERT may be used here because the function returns void. It leaves this helper alone on
    // failure; the caller's prepare function goes on, with the test already marked as failed.
    ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
}

// Leaves a socket's name in the folder, as a program that listens there does.
void makeSocket(const fs::path& name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, because strcpy below also writes the terminating zero: a path as long as
    // sun_path would overrun it by one byte.
    ASSERT_LT(name.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, name.c_str());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // It is bind that creates the socket's entry in the folder. Closing the descriptor does not
    // remove that entry, so the name stays with nobody listening behind it.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(listener);
}

// A fresh folder for the files of one test, removed with everything in it afterwards.
class TempFolder : public ::testing::Test {
protected:
    TempFolder()
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, not a
        // constant. The folder it makes has mode 0700: rows that act as the user nobody must first
        // open it to others.
        std::string name = (fs::temp_directory_path() / "sifmark-files-XXXXXX").string();
        folder = ::mkdtemp(name.data());
    }
    ~TempFolder() override
    {
        // Some tests narrow the folder's permissions. The owner's rights come back first, since
        // without write and search permission remove_all could not delete the entries.
        fs::permissions(folder, fs::perms::owner_all);
        fs::remove_all(folder);
    }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    // Turns the result of an action into a string that can be compared: the exception's message,
    // or "no exception" when it returns normally. Rows that expect success compare with that same
    // text through saved().
    static std::string messageOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const Exception& error) {
            return error.Message();
        }
        return "no exception";
    }
    // Runs action in a forked child, so that it may change the process (user, limits, mounts) and
    // may hang without hanging the test: returns the text it gave, the message of the exception it
    // raised, or "hung" when it had not ended after ten seconds.
    static std::string inChild(const std::function<std::string()>& action)
    {
        // Element 0 is the reading end and element 1 the writing end. The pipe has to exist before
        // the fork, so that both processes inherit it.
        int channel[2];
        EXPECT_EQ(::pipe(channel), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(channel[0]);
            // A failed EXPECT inside action would be recorded in the child's copy of the test and
            // be lost with it. So an action hands back what it found as text, and the parent does
            // the comparing.
            std::string result;
            try {
                result = action();
            } catch (const Exception& error) {
                result = error.Message();
            }
            (void)!::write(channel[1], result.data(), result.size());
            ::_exit(0);
        }
        ::close(channel[1]);
        // The parent has just closed its own writing end. Without that, read would never report
        // the end of the data, because a pipe ends only when no process holds it open for writing.
        std::string result;
        char buffer[4096];
        // The deadline is fixed once, so the ten seconds cover the whole run and do not start
        // again with each piece of output. A steady clock is not moved by changes to the system's
        // time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Reading goes on while the child still runs. A pipe holds a limited amount, so a child
        // with a long text, such as the one loaded from /proc/crypto, would block in write if the
        // parent waited for its end first.
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd waiting{channel[0], POLLIN, 0};
            // The check for no time left comes before poll, because a negative timeout would make
            // poll wait without limit. A return of 0 means that the time passed with neither data
            // nor the end of the pipe.
            if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) == 0) {
                ::kill(child, SIGKILL);
                result = "hung";
                break;
            }
            // A return of 0 is the end of the pipe, which comes when the child has closed it or
            // ended. A child that died before writing therefore gives an empty result, and the
            // exit status below exposes it.
            const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            result.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(channel[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A hung child was killed by a signal, so it cannot have exited normally and is let
        // through here; the caller's comparison fails on "hung" instead. Any other child must have
        // reached _exit(0), so a crash fails even if the expected text had already been sent.
        EXPECT_TRUE(result == "hung" || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << result;
        return result;
    }
    // messageOf runs inside the child, so success arrives as "no exception" and not as an empty
    // string.
    static std::string messageInChild(const std::function<void()>& action)
    {
        return inChild([&] { return messageOf(action); });
    }

    // The root of everything a test creates. The fixture fills it before the test body runs, and
    // rows receive it as the argument of prepare and check.
    fs::path folder;
};

// The name becomes the suffix of the test's name, so it must be unique within the table and made
// of letters, digits or underscores. The two strings are the bytes on disk and the bytes the load
// must return.
struct NormalisationCase {
    const char* name;
    std::string file;
    std::string loaded;
};

// WithParamInterface is used instead of TestWithParam because TempFolder already derives from
// ::testing::Test, and TestWithParam would bring in a second copy of that base.
class Load : public TempFolder, public ::testing::WithParamInterface<NormalisationCase> {};

TEST_P(Load, MakesEveryLineBreakCrLf)
{
    writeFile(path("in.txt"), GetParam().file);
    EXPECT_EQ(LoadTextFile(path("in.txt")), GetParam().loaded);
}

// The rows fix how bytes pair up. A lead byte such as B0 takes the next byte with it, even a CR or
// LF: in B0 0D 0A 78 the pair is B0 0D, which leaves the LF alone, so the result is B0 0D 0D 0A
// 78. A zero byte is not taken: in B0 00 0A the LF is a lone break and gains a CR. Rows with zero
// bytes need the s suffix, as a plain literal would end at the first zero when made into a string.
INSTANTIATE_TEST_SUITE_P(
    LineBreaks, Load,
    ::testing::Values(NormalisationCase{"CrLfStays", "a\r\nb\r\n", "a\r\nb\r\n"},
                      NormalisationCase{"LoneLf", "a\nb\n", "a\r\nb\r\n"},
                      NormalisationCase{"LoneCr", "a\rb", "a\r\nb"},
                      NormalisationCase{"CrAsLastByte", "a\r", "a\r\n"},
                      NormalisationCase{"LfCrIsTwoBreaks", "a\n\rb", "a\r\n\r\nb"},
                      NormalisationCase{"CrCrLfIsTwoBreaks", "a\r\r\nb", "a\r\n\r\nb"},
                      NormalisationCase{"OnlyBreaks", "\n\n\r", "\r\n\r\n\r\n"},
                      NormalisationCase{"LeadByteTakesCr", "\xB0\rx", "\xB0\rx"},
                      NormalisationCase{"LeadByteTakesLf", "\xB0\nx", "\xB0\nx"},
                      NormalisationCase{"LfAfterLeadByteAndCrIsLone", "\xB0\r\nx", "\xB0\r\r\nx"},
                      NormalisationCase{"LeadByteBeforeZeroStaysAlone", "\xB0\0\n"s, "\xB0\0\r\n"s},
                      NormalisationCase{"LeadByteAsLastByte", "a\xFE", "a\xFE"},
                      NormalisationCase{"ChineseLines", "\xD6\xD0\n\xCE\xC4\n", "\xD6\xD0\r\n\xCE\xC4\r\n"},
                      NormalisationCase{"ZeroBytesKept", "a\0b\0\nc"s, "a\0b\0\r\nc"s},
                      NormalisationCase{"Utf16TextKept", "a\0\n\0"s, "a\0\r\n\0"s},
                      NormalisationCase{"ByteOrderMarkKept", "\xEF\xBB\xBFx\n", "\xEF\xBB\xBFx\r\n"},
                      NormalisationCase{"EmptyFile", "", ""}),
    [](const ::testing::TestParamInfo<NormalisationCase>& row) { return std::string(row.param.name); });

TEST(Normalisation, ATextWithoutLoneBreaksComesBackAsItIs)
{
    // The final LF is no lone break: it follows the lead byte B0 and belongs to that pair, so
    // nothing in this text needs changing.
    const std::string text = "one\r\ntwo\r\n\xB0\n";
    EXPECT_EQ(NormaliseLineBreaks(text), text);
}

// A file operation that must fail: how the folder is prepared and the system's reason it gives.
struct FailureCase {
    const char* name;
    // Prepares the folder and returns the name to load or save, relative to the folder.
    std::function<std::string(const fs::path&)> prepare;
    // The system's text for the error, which follows the quoted path and ". " in the message.
    std::string reason;
};

class LoadFailure : public TempFolder, public ::testing::WithParamInterface<FailureCase> {};

// The name is passed relative to a changed working folder, while the message must show it in full.
// This proves that the name is expanded before it is reported.
TEST_P(LoadFailure, NamesTheFullPathAndTheSystemsReason)
{
    const std::string name = GetParam().prepare(folder);
    // The working folder belongs to the whole process, so it is put back before anything is
    // checked. The fixture deletes the folder afterwards, and the Relative row of the Expand table
    // counts on the folder the program was started in.
    const fs::path working = fs::current_path();
    fs::current_path(folder);
    const std::string message = messageOf([&] { LoadTextFile(name); });
    fs::current_path(working);

    // lexically_normal mirrors the expansion of the name: "nowhere/../nowhere/a.txt" must appear
    // in the message as the folder followed by "/nowhere/a.txt".
    EXPECT_EQ(message, "Cannot open file \"" + (folder / name).lexically_normal().string() + "\". " +
                           GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadFailure,
    ::testing::Values(
        FailureCase{"MissingFile", [](const fs::path&) { return "missing.txt"s; }, "No such file or directory"},
        FailureCase{"MissingFolder", [](const fs::path&) { return "nowhere/../nowhere/a.txt"s; },
                        "No such file or directory"},
        FailureCase{"Directory", [](const fs::path& f) {
                            fs::create_directory(f / "sub");
                            return "sub"s;
                        }, "Is a directory"},
        FailureCase{"FileAsFolder", [](const fs::path& f) {
                            // A plain file stands where the path needs a folder, so the lookup
                            // fails at "plain" and never gets as far as "a.txt".
                            writeFile((f / "plain").string(), "x");
                            return "plain/a.txt"s;
                        }, "Not a directory"},
        FailureCase{"TwoGibibytes", [](const fs::path& f) {
                            // Sparse: no disk is used, and nothing may be read before the refusal.
                            writeFile(f / "huge.txt", "");
                            // 1 << 31 is 2147483648 bytes, one more than the largest signed 32-bit
                            // number. The ull suffix makes the shift happen in 64 bits, where the
                            // result fits.
                            fs::resize_file(f / "huge.txt", 1ull << 31);
                            return "huge.txt"s;
                        }, "File too large"}),
    [](const ::testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

TEST_F(TempFolder, UnreadableFileIsAnOpenError)
{
    writeFile(path("secret.txt"), "x");
    fs::permissions(path("secret.txt"), fs::perms::none);
    // mkdtemp's mode 0700 would stop the user nobody at the folder itself, with the same
    // "Permission denied". Opening the folder to others makes sure that the file's own mode causes
    // the refusal.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    // Root reads any file, so the load runs as the user nobody.
    const std::string message = messageInChild([&] {
        // Without root there is no user to change to and no need: a file without any permissions
        // is closed to its ordinary owner too.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            std::abort();
        LoadTextFile(path("secret.txt"));
    });
    EXPECT_EQ(message, "Cannot open file \"" + path("secret.txt") + "\". Permission denied");
}

TEST(ShortRead, AFileThatDeliversLessThanItsSizeIsRefused)
{
    // Kernel attribute files claim a size of a page and deliver a line.
    const std::string attribute = "/sys/kernel/mm/transparent_hugepage/enabled";
    struct stat status {};
    // Not each kernel has this attribute, and without a claimed size above 0 there is no short
    // read to provoke, so the test is skipped in both cases.
    if (::stat(attribute.c_str(), &status) != 0 || status.st_size <= 0)
        GTEST_SKIP() << "no kernel attribute file to read";
    try {
        LoadTextFile(attribute);
        // Reached only when the load returned normally. The failure makes the test fail at once,
        // and the handler below is for the expected exception.
        FAIL() << "the short read went unnoticed";
    } catch (const Exception& error) {
        // rfind with position 0 can match only at the start, so this is a test for a prefix. How
        // many bytes arrive depends on the kernel's setting, so that number is left out of the
        // comparison and just the text on either side of it is checked.
        EXPECT_EQ(error.Message().rfind("Cannot open file \"" + attribute + "\". Only ", 0), 0u) << error.Message();
        EXPECT_NE(error.Message().find(" of " + std::to_string(status.st_size) + " bytes could be read"),
                  std::string::npos)
            << error.Message();
    }
}

// A load of something that may not be an ordinary file: the name to load, made in the folder, and
// what the load gives for it: its text, or its exception's message.
struct SpecialLoadCase {
    const char* name;
    // Returns a complete path, not one relative to the folder as in FailureCase, because some rows
    // name files outside it, such as /dev/null.
    std::function<std::string(const fs::path&)> prepare;
    // Gets the name that prepare returned, so a row can build the expected message from a path
    // that is not known until the temporary folder exists. It runs in the parent.
    std::function<std::string(const std::string&)> outcome;
};

class LoadSpecial : public TempFolder, public ::testing::WithParamInterface<SpecialLoadCase> {};

TEST_P(LoadSpecial, ReadsWhatCanBeReadWholeAndWaitsForNothing)
{
    // Prepared in the parent, before the fork: the child sees the same files, and the fixture of
    // the parent removes them.
    const std::string name = GetParam().prepare(folder);
    // In a child: a load that waits fails as "hung" instead of stopping the test.
    EXPECT_EQ(inChild([&] { return LoadTextFile(name); }), GetParam().outcome(name));
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadSpecial,
    ::testing::Values(
        SpecialLoadCase{"NameOutsideTheCodePage", [](const fs::path& f) {
                            // Both names exist with different contents, so the loaded text tells
                            // which of the two files was opened.
                            writeFile(f / questionName, "neighbour");
                            writeFile(f / hangulName, "mine\n");
                            return (f / hangulName).string();
                        }, [](const std::string&) { return "mine\r\n"s; }},
        SpecialLoadCase{"MissingNameOutsideTheCodePageIsNotItsNeighbour", [](const fs::path& f) {
                            writeFile(f / questionName, "neighbour");
                            return (f / hangulName).string();
                        }, [](const std::string& name) {
                            // The message shows the name with "?" for the character the code page
                            // lacks, and a file of exactly that name is there. The load must still
                            // fail, since the file asked for is a different one.
                            return openError(fs::path(name).parent_path() / questionName, "No such file or directory");
                        }},
        SpecialLoadCase{"NameTheFileSystemCannotSpell", [](const fs::path& f) {
                            writeFile(f / "a", "neighbour");
                            // Adds two bytes, a zero and a "b". A system call would stop reading
                            // the name at the zero and open the neighbour "a", so the load has to
                            // refuse the name before it gets that far.
                            return (f / "a").string() + "\0b"s;
                        }, [](const std::string& name) {
                            // Cutting off the two added bytes and appending "?b" gives the name as
                            // the message shows it, with "?" in place of the zero byte.
                            return openError(name.substr(0, name.size() - 2) + "?b",
                                             "Invalid or incomplete multibyte or wide character");
                        }},
        SpecialLoadCase{"Fifo", [](const fs::path& f) {
                            // Opening a FIFO for reading normally waits until someone opens it for
                            // writing. Nobody does here, so a load that simply opened it would end
                            // as "hung".
                            makeFifo(f / "pipe");
                            return (f / "pipe").string();
                        }, [](const std::string& name) { return openError(name, "Operation not supported"); }},
        SpecialLoadCase{"Socket", [](const fs::path& f) {
                            makeSocket(f / "socket");
                            return (f / "socket").string();
                        }, [](const std::string& name) { return openError(name, "No such device or address"); }},
        SpecialLoadCase{"DevNull", [](const fs::path&) { return "/dev/null"s; },
                        [](const std::string& name) { return openError(name, "Operation not supported"); }},
        SpecialLoadCase{"DevZero", [](const fs::path&) { return "/dev/zero"s; },
                        [](const std::string& name) { return openError(name, "Operation not supported"); }},
        // Kernel files under /proc report a size of 0; what cat reads is their text.
        SpecialLoadCase{"ProcFile", [](const fs::path&) { return "/proc/version"s; },
                        [](const std::string& name) { return NormaliseLineBreaks(readFile(name)); }},
        SpecialLoadCase{"ProcFileOfSeveralPages", [](const fs::path&) { return "/proc/crypto"s; },
                        [](const std::string& name) { return NormaliseLineBreaks(readFile(name)); }},
        SpecialLoadCase{"LinkToAMissingFile", [](const fs::path& f) {
                            // A relative link target is looked up from the folder that holds the
                            // link. The expected message names the link, as the caller typed it,
                            // and not the missing target.
                            fs::create_symlink("missing.txt", f / "link.txt");
                            return (f / "link.txt").string();
                        }, [](const std::string& name) { return openError(name, "No such file or directory"); }},
        SpecialLoadCase{"Link", [](const fs::path& f) {
                            writeFile(f / "real.txt", "real\n");
                            fs::create_symlink("real.txt", f / "link.txt");
                            return (f / "link.txt").string();
                        }, [](const std::string&) { return "real\r\n"s; }}),
    [](const ::testing::TestParamInfo<SpecialLoadCase>& row) { return std::string(row.param.name); });

// One save and the state of the file before it. The text must come back byte for byte, whatever
// was there.
struct SaveCase {
    const char* name;
    std::string before; // the file's content before the save; none when empty
    std::string text;
};

class Save : public TempFolder, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(Save, WritesTheTextByteForByte)
{
    // An empty string cannot stand for an existing empty file here; it means that the name is new.
    if (!GetParam().before.empty())
        writeFile(path("out"), GetParam().before);

    SaveTextFile(path("out"), GetParam().text);

    EXPECT_EQ(readFile(path("out")), GetParam().text);
    // Exactly one entry may remain, the saved file itself, so a helper file left in the folder by
    // the save would be noticed.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "nothing left beside it";
}

// The shorter text replaces 31 bytes with 3; a save that wrote over the start without cutting the
// file would leave 28 old bytes behind. The mixed line breaks show that a save, unlike a load,
// does not normalise.
INSTANTIATE_TEST_SUITE_P(
    Texts, Save,
    ::testing::Values(SaveCase{"NewFile", "", "a\r\nb\r\n"},
                      SaveCase{"EmptyTextGivesNoBytes", "", ""},
                      SaveCase{"EmptyTextEmptiesALongerFile", "earlier content", ""},
                      SaveCase{"ShorterTextLeavesNoOldByte", "a much longer earlier content\r\n", "new"},
                      SaveCase{"LineBreaksUnchanged", "", "lf\ncr\rcrlf\r\nno final break"},
                      SaveCase{"ZeroBytesAndChinese", "", "\xD6\xD0\0\xCE\xC4"s}),
    [](const ::testing::TestParamInfo<SaveCase>& row) { return std::string(row.param.name); });

// Both checks are needed: the first shows that the typed name was used, the second that no copy
// with an added extension was made.
TEST_F(TempFolder, NameWithoutExtensionIsKeptAsTyped)
{
    SaveTextFile(path("result"), "x");
    EXPECT_TRUE(fs::is_regular_file(path("result")));
    EXPECT_FALSE(fs::exists(path("result.txt")));
}

// A save onto something that may not be a new name or a plain file with one name: the name to save,
// made in the folder, whether the save runs as the user nobody, the message it raises, and what
// must hold afterwards.
struct SpecialSaveCase {
    const char* name;
    std::function<std::string(const fs::path&)> prepare;
    // Such rows are skipped unless the tests run as root, because changing the user, and giving
    // files to nobody in prepare, needs root's rights.
    bool asNobody;
    std::function<std::string(const std::string&)> outcome;
    // Runs in the parent after the child has ended, with the rights the tests were started with,
    // so it can inspect files that the user nobody could not.
    std::function<void(const fs::path&)> check;
};

// Ten bytes, shorter than the 36-byte old content some rows start from, so old bytes left over
// after an overwrite would show in the comparison.
const std::string savedText = "new text\r\n";

// The outcome of a row whose save succeeds: the text messageOf gives when nothing is raised. The
// unused parameter gives it the signature that the outcome field calls.
std::string saved(const std::string&)
{
    return "no exception";
}

std::string notSupported(const std::string& name)
{
    return createError(name, "Operation not supported");
}

// Counts the direct entries, with a subfolder or a link as one each. Rows use it to show that a
// save left no extra file behind.
std::size_t entriesOf(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// A file owned by nobody, with the given mode.
void writeNobodysFile(const fs::path& name, const std::string& bytes, mode_t mode)
{
    writeFile(name, bytes);
    // The owner is set before the mode, because Linux clears the setuid and setgid bits of an
    // executable file when its owner changes. In the other order a file meant to be 06750 would
    // end as 0750.
    ASSERT_EQ(::chown(name.c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chmod(name.c_str(), mode), 0);
}

// The one number is compared with both the user and the group of the file.
void expectOwnerAndMode(const fs::path& name, uid_t owner, mode_t mode)
{
    struct stat status {};
    ASSERT_EQ(::stat(name.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, owner);
    EXPECT_EQ(status.st_gid, owner);
    // The mask 07777 drops the file type and keeps the nine permission bits together with setuid,
    // setgid and sticky, so a save that loses one of the special bits fails here.
    EXPECT_EQ(status.st_mode & 07777, mode) << std::oct << (status.st_mode & 07777);
}

class SaveSpecial : public TempFolder, public ::testing::WithParamInterface<SpecialSaveCase> {};

TEST_P(SaveSpecial, WritesWhatTheNameStandsForAndWaitsForNothing)
{
    const SpecialSaveCase& row = GetParam();
    // Decided before prepare runs, since the rows for nobody may call chown, which fails without
    // root.
    if (row.asNobody && ::geteuid() != 0)
        GTEST_SKIP() << "only root can run the save as the user nobody";
    const std::string name = row.prepare(folder);
    // In a child: it may change its user, and a save that waits fails as "hung".
    EXPECT_EQ(inChild([&] {
                  // The change of user cannot be undone, so it happens in the child. The parent
                  // stays as it was and can still run check and delete the folder.
                  if (row.asNobody)
                      becomeNobody();
                  return messageOf([&] { SaveTextFile(name, savedText); });
              }),
              row.outcome(name));
    row.check(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SaveSpecial,
    ::testing::Values(
        SpecialSaveCase{"NameOutsideTheCodePage", [](const fs::path& f) {
                            // The decoy and the real file both exist before the save. Afterwards
                            // the decoy must be untouched and the count must still be 2, so no
                            // third name may have appeared either.
                            writeFile(f / questionName, "neighbour");
                            writeFile(f / hangulName, "old");
                            return (f / hangulName).string();
                        }, false, saved, [](const fs::path& f) {
                            EXPECT_EQ(readFile(f / hangulName), savedText);
                            EXPECT_EQ(readFile(f / questionName), "neighbour");
                            EXPECT_EQ(entriesOf(f), 2u);
                        }},
        SpecialSaveCase{"NewNameOutsideTheCodePage", [](const fs::path& f) {
                            writeFile(f / questionName, "neighbour");
                            return (f / hangulName).string();
                        }, false, saved, [](const fs::path& f) {
                            EXPECT_EQ(readFile(f / hangulName), savedText);
                            EXPECT_EQ(readFile(f / questionName), "neighbour");
                        }},
        SpecialSaveCase{"NameTheFileSystemCannotSpell", [](const fs::path& f) {
                            writeFile(f / "a", "neighbour");
                            return (f / "a").string() + "\0b"s;
                        }, false, [](const std::string& name) {
                            return createError(name.substr(0, name.size() - 2) + "?b",
                                               "Invalid or incomplete multibyte or wide character");
                        }, [](const fs::path& f) {
                            EXPECT_EQ(readFile(f / "a"), "neighbour");
                            EXPECT_EQ(entriesOf(f), 1u);
                        }},
        SpecialSaveCase{"Fifo", [](const fs::path& f) {
                            // Opening a FIFO for writing normally waits for a reader, so a
                            // careless save would hang. The later is_fifo check also rules out a
                            // save that put a regular file in the place of the FIFO.
                            makeFifo(f / "pipe");
                            return (f / "pipe").string();
                        }, false, notSupported, [](const fs::path& f) {
                            EXPECT_TRUE(fs::is_fifo(f / "pipe"));
                            EXPECT_EQ(entriesOf(f), 1u);
                        }},
        SpecialSaveCase{"Socket", [](const fs::path& f) {
                            makeSocket(f / "socket");
                            return (f / "socket").string();
                        }, false, notSupported, [](const fs::path& f) { EXPECT_TRUE(fs::is_socket(f / "socket")); }},
        SpecialSaveCase{"DevNull", [](const fs::path&) { return "/dev/null"s; }, false, notSupported,
                        [](const fs::path&) { EXPECT_TRUE(fs::is_character_file("/dev/null")); }},
        SpecialSaveCase{"DevZero", [](const fs::path&) { return "/dev/zero"s; }, false, notSupported,
                        [](const fs::path&) { EXPECT_TRUE(fs::is_character_file("/dev/zero")); }},
        SpecialSaveCase{"LinkToAMissingFile", [](const fs::path& f) {
                            // The save has to create the file that the link points to and leave
                            // the link alone. Replacing the link would give one entry instead of
                            // the two expected.
                            fs::create_symlink("missing.txt", f / "link.txt");
                            return (f / "link.txt").string();
                        }, false, saved, [](const fs::path& f) {
                            EXPECT_TRUE(fs::is_symlink(f / "link.txt"));
                            EXPECT_EQ(readFile(f / "missing.txt"), savedText);
                            EXPECT_EQ(entriesOf(f), 2u);
                        }},
        SpecialSaveCase{"LinksInAChainFromASubfolder", [](const fs::path& f) {
                            // sub/link.txt -> ../chain.txt -> target.txt, which does not exist yet
                            fs::create_directory(f / "sub");
                            // Each target is resolved from the folder of its own link:
                            // "../chain.txt" from sub, then "target.txt" from the folder above it.
                            // A save that kept resolving from sub would create sub/target.txt,
                            // which the counts of 3 and 1 entries would expose.
                            fs::create_symlink("../chain.txt", f / "sub" / "link.txt");
                            fs::create_symlink("target.txt", f / "chain.txt");
                            return (f / "sub" / "link.txt").string();
                        }, false, saved, [](const fs::path& f) {
                            EXPECT_TRUE(fs::is_symlink(f / "sub" / "link.txt"));
                            EXPECT_TRUE(fs::is_symlink(f / "chain.txt"));
                            EXPECT_EQ(readFile(f / "target.txt"), savedText);
                            EXPECT_EQ(entriesOf(f), 3u);
                            EXPECT_EQ(entriesOf(f / "sub"), 1u);
                        }},
        SpecialSaveCase{"LinkInALoop", [](const fs::path& f) {
                            // a points to b and b back to a, so following the links never reaches
                            // a file. The save must give up with the system's reason and create
                            // nothing.
                            fs::create_symlink("b", f / "a");
                            fs::create_symlink("a", f / "b");
                            return (f / "a").string();
                        }, false, [](const std::string& name) {
                            return createError(name, "Too many levels of symbolic links");
                        }, [](const fs::path& f) { EXPECT_EQ(entriesOf(f), 2u); }},
        SpecialSaveCase{"TwoHardLinks", [](const fs::path& f) {
                            // Both names belong to one file, so it must be overwritten in place.
                            // Renaming a new file over a.txt would cut it loose from b.txt, which
                            // would then keep the old text; the equivalent and hard_link_count
                            // checks catch that.
                            writeFile(f / "a.txt", "the old content, longer than the new");
                            fs::create_hard_link(f / "a.txt", f / "b.txt");
                            return (f / "a.txt").string();
                        }, false, saved, [](const fs::path& f) {
                            EXPECT_EQ(readFile(f / "b.txt"), savedText);
                            EXPECT_TRUE(fs::equivalent(f / "a.txt", f / "b.txt"));
                            EXPECT_EQ(fs::hard_link_count(f / "a.txt"), 2u);
                            EXPECT_EQ(entriesOf(f), 2u);
                        }},
        SpecialSaveCase{"SetuidFile", [](const fs::path& f) {
                            writeFile(f / "tool", "old");
                            ::chmod((f / "tool").c_str(), 06750);
                            return (f / "tool").string();
                        }, false, saved, [](const fs::path& f) {
                            EXPECT_EQ(readFile(f / "tool"), savedText);
                            expectOwnerAndMode(f / "tool", ::geteuid(), 06750);
                        }},
        SpecialSaveCase{"SetuidFileOfItsOwner", [](const fs::path& f) {
                            // With the folder open to all, the user nobody may create files beside
                            // the old one as well as write to it, so neither way of saving is
                            // barred by permissions.
                            fs::permissions(f, fs::perms::all);
                            writeNobodysFile(f / "tool", "old", 06750);
                            return (f / "tool").string();
                        }, true, saved, [](const fs::path& f) {
                            EXPECT_EQ(readFile(f / "tool"), savedText);
                            // Linux clears setuid and setgid when an unprivileged process writes
                            // to an executable file. Finding 06750 after a save by nobody shows
                            // that the save takes care of these bits itself.
                            expectOwnerAndMode(f / "tool", nobody, 06750);
                            EXPECT_EQ(entriesOf(f), 1u);
                        }},
        SpecialSaveCase{"SetuidFileOfItsOwnerInAFolderItMayNotWrite", [](const fs::path& f) {
                            // Others get search permission alone: nobody can reach the file by its
                            // name but can neither list the folder nor create a second file in it,
                            // so the save has to manage with the existing file.
                            fs::permissions(f, fs::perms::owner_all | fs::perms::others_exec);
                            writeNobodysFile(f / "tool", "old", 06750);
                            return (f / "tool").string();
                        }, true, saved, [](const fs::path& f) {
                            EXPECT_EQ(readFile(f / "tool"), savedText);
                            expectOwnerAndMode(f / "tool", nobody, 06750);
                        }},
        SpecialSaveCase{"WritableFileInAFolderThatMayNotBeWritten", [](const fs::path& f) {
                            // The folder can be listed but not written by nobody, so no helper
                            // file can be made there. The old content is 36 bytes and the new 10,
                            // so writing in place must also shorten the file.
                            fs::permissions(f, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
                            writeNobodysFile(f / "out.txt", "the old content, longer than the new", 0640);
                            return (f / "out.txt").string();
                        }, true, saved, [](const fs::path& f) {
                            EXPECT_EQ(readFile(f / "out.txt"), savedText);
                            expectOwnerAndMode(f / "out.txt", nobody, 0640);
                            EXPECT_EQ(entriesOf(f), 1u);
                        }},
        SpecialSaveCase{"AnotherUsersFileItMayWrite", [](const fs::path& f) {
                            // A file of its own in root's place would lock root out.
                            fs::permissions(f, fs::perms::all);
                            writeFile(f / "out.txt", "old");
                            ::chmod((f / "out.txt").c_str(), 0666);
                            return (f / "out.txt").string();
                        }, true, saved, [](const fs::path& f) {
                            EXPECT_EQ(readFile(f / "out.txt"), savedText);
                            // Owner 0 shows that root's file was written into. A replacement made
                            // by nobody would belong to nobody.
                            expectOwnerAndMode(f / "out.txt", 0, 0666);
                            EXPECT_EQ(entriesOf(f), 1u);
                        }}),
    [](const ::testing::TestParamInfo<SpecialSaveCase>& row) { return std::string(row.param.name); });

TEST_F(TempFolder, ReplacedFileKeepsItsPermissionsAndALinkStaysALink)
{
    writeFile(path("real.txt"), "old");
    // Mode 0640 differs from the 0644 that a new file gets under the common mask 022, so a save
    // that made a fresh file without copying the mode would be noticed.
    fs::permissions(path("real.txt"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.txt", path("link.txt"));

    SaveTextFile(path("link.txt"), "new");

    EXPECT_TRUE(fs::is_symlink(path("link.txt")));
    EXPECT_EQ(readFile(path("real.txt")), "new");
    EXPECT_EQ(fs::status(path("real.txt")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(TempFolder, NewFileGetsTheUsualPermissions)
{
    // With the mask fixed at 022 a new file must get 0666 without those bits, which is 0644,
    // whatever mask the tests were started with. The mask belongs to the whole process, so the old
    // one is put back after the save.
    const mode_t mask = ::umask(022);
    SaveTextFile(path("new.txt"), "x");
    ::umask(mask);
    EXPECT_EQ(fs::status(path("new.txt")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// Every file and folder under folder, with each file's content.
std::string listingOf(const fs::path& folder)
{
    std::string listing;
    // A folder contributes its path with empty content, since readFile is meant for regular files.
    // The order is whatever the file system gives, so a listing is compared just with another one
    // of the same folder.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        listing += entry.path().string() + "=" + (entry.is_regular_file() ? readFile(entry.path()) : "") + ";";
    return listing;
}

class SaveFailure : public TempFolder, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SaveFailure, IsACreateErrorAndChangesNoFile)
{
    // The listing is taken after prepare, so it holds the row's own files, and comparing it after
    // the failed save shows both changed contents and added or missing names.
    const std::string name = GetParam().prepare(folder);
    const std::string listing = listingOf(folder);

    EXPECT_EQ(messageOf([&] { SaveTextFile(path(name), "new text"); }),
              "Cannot create file \"" + path(name) + "\". " + GetParam().reason);
    EXPECT_EQ(listingOf(folder), listing);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SaveFailure,
    ::testing::Values(
        FailureCase{"ReadOnlyFile", [](const fs::path& f) {
                            writeFile((f / "kept.txt").string(), "old text");
                            // No row here changes the user, so the refusal is expected from root
                            // as well, whom the system itself would let write to a file of mode
                            // 0440.
                            fs::permissions(f / "kept.txt", fs::perms::owner_read | fs::perms::group_read);
                            return "kept.txt"s;
                        }, "Permission denied"},
        FailureCase{"MissingFolder", [](const fs::path&) { return "nowhere/out.txt"s; }, "No such file or directory"},
        FailureCase{"Directory", [](const fs::path& f) {
                            fs::create_directory(f / "sub");
                            return "sub"s;
                        }, "Is a directory"}),
    [](const ::testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

// Mounts a file system of 64 KiB on folder in a mount namespace of the calling child's own, gone
// with the child; returns false with errno set where the child may not mount.
bool mountSmallDisk(const fs::path& folder)
{
    // The steps depend on each other: the namespace must be separate first, and its mounts made
    // private second, because a shared mount would still pass the new one on to the parent's
    // namespace. The && stops at the first failure, which leaves errno set by the step that
    // failed.
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
}

// Makes fallocate fail in the calling child as on a file system that cannot reserve room.
bool withoutFallocate()
{
    // The filter loads the number of the system call and compares it with fallocate. On a match it
    // falls through to the next instruction, which returns EOPNOTSUPP without running the call;
    // otherwise it skips one instruction and lets the call pass.
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fallocate, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    // PR_SET_NO_NEW_PRIVS comes first, since without it an unprivileged process may not install a
    // filter. A filter cannot be removed again, so this must be called in a child and after the
    // setup is finished.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// A save that runs out of room: the file's names (two take the overwriting save), what stands for
// the full disk (a small file system of its own, or else a file size limit), whether the file
// system can reserve room, the size of the new text, and whether it fits.
struct FullDiskCase {
    const char* name;
    // Also the number of entries and of hard links expected afterwards: 1 means kept.txt alone, 2
    // adds other.txt as a second name of the same file.
    int names;
    bool smallDisk;
    bool reserves;
    std::size_t newSize;
    // When false, the save must raise "Stream write error" and the old content must be whole; when
    // true, the new text must be there.
    bool fits;
};

class SaveOnAFullDisk : public TempFolder, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(SaveOnAFullDisk, FailsBeforeAnyOldByteIsLost)
{
    const FullDiskCase& row = GetParam();
    std::string old;
    // The loop stops at 5012 bytes: ten lines of 11 bytes, ninety of 12 and 294 of 13. Numbered
    // lines make each stretch of the old content different, so damage in the middle would not go
    // unseen.
    for (int line = 0; old.size() < 5000; ++line)
        old += "old line " + std::to_string(line) + "\n";
    const std::string text(row.newSize, 'n');
    const fs::path disk = folder / "disk";
    fs::create_directory(disk);

    // In a child: the small file system is mounted in a namespace of its own, gone with the child.
    const std::string outcome = inChild([&] {
        // Inside the child a skip is returned as text with the prefix "skip: ", and the parent
        // turns it into a real GTEST_SKIP.
        if (row.smallDisk && !mountSmallDisk(disk))
            return "skip: no small file system can be mounted here ("s + std::strerror(errno) + ")";
        // Written after the mount, because mounting hides whatever the folder held before.
        writeFile(disk / "kept.txt", old);
        if (row.names == 2)
            fs::create_hard_link(disk / "kept.txt", disk / "other.txt");
        if (!row.smallDisk) {
            // By default SIGXFSZ kills a process that writes past its file size limit. When the
            // signal is ignored, the write fails with an error, and that is what the save has to
            // handle. The limit of 8192 bytes still leaves room for the old 5012.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{8192, 8192};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (!row.reserves && !withoutFallocate())
            return "skip: fallocate cannot be taken away here"s;
        const std::string message = messageOf([&] { SaveTextFile((disk / "kept.txt").string(), text); });
        const std::string kept = readFile(disk / "kept.txt");
        // Gives one line such as "Stream write error; old bytes, 2 names, 2 files". Content that
        // is neither the old nor the new text appears as its size and "other", so a half-written
        // file can be recognised in the failure.
        return message + "; " + (kept == old ? "old" : kept == text ? "new" : std::to_string(kept.size()) + " other") +
               " bytes, " + std::to_string(fs::hard_link_count(disk / "kept.txt")) + " names, " +
               std::to_string(entriesOf(disk)) + " files";
    });

    if (outcome.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << outcome;
    const std::string names = std::to_string(row.names);
    EXPECT_EQ(outcome, (row.fits ? "no exception; new" : "Stream write error; old") + " bytes, "s + names +
                           " names, " + names + " files");
}

// 100000 bytes exceed both the limit of 8192 and the disk of 65536. 20000 bytes fit on that disk
// even beside the old 5012, and 100 need less than the file already has. The last two rows show
// that a save still succeeds where room cannot be reserved.
INSTANTIATE_TEST_SUITE_P(
    Disks, SaveOnAFullDisk,
    ::testing::Values(FullDiskCase{"RenamedOverTheFileSizeLimit", 1, false, true, 100000, false},
                      FullDiskCase{"OverwrittenOverTheFileSizeLimit", 2, false, true, 100000, false},
                      FullDiskCase{"RenamedOnAFullDisk", 1, true, true, 100000, false},
                      FullDiskCase{"OverwrittenOnAFullDisk", 2, true, true, 100000, false},
                      FullDiskCase{"OverwrittenOnAFullDiskThatCannotReserve", 2, true, false, 100000, false},
                      FullDiskCase{"OverwrittenOnADiskThatCannotReserveWithRoomEnough", 2, true, false, 20000, true},
                      FullDiskCase{"OverwrittenWithLessOnADiskThatCannotReserve", 2, true, false, 100, true}),
    [](const ::testing::TestParamInfo<FullDiskCase>& row) { return std::string(row.param.name); });

// A save onto a file system mounted read-only: the files there before it is made read-only, the
// name to save, relative to it.
struct ReadOnlyMountCase {
    const char* name;
    // Runs in the child after the mount, since the small file system is visible there and nowhere
    // else. Each row returns "out.txt", the name the test expects in the message.
    std::function<std::string(const fs::path&)> prepare;
};

class SaveOnAReadOnlyMount : public TempFolder, public ::testing::WithParamInterface<ReadOnlyMountCase> {};

TEST_P(SaveOnAReadOnlyMount, GivesTheSystemsReasonAndChangesNoFile)
{
    const fs::path disk = folder / "disk";
    fs::create_directory(disk);
    const std::string outcome = inChild([&] {
        if (!mountSmallDisk(disk))
            return "skip: no file system can be mounted here ("s + std::strerror(errno) + ")";
        const std::string name = (disk / GetParam().prepare(disk)).string();
        // Remounting comes after prepare, which still needs to write. From here on the kernel
        // refuses each change on this file system.
        if (::mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return "skip: the file system cannot be made read-only here ("s + std::strerror(errno) + ")";
        const std::string listing = listingOf(disk);
        const std::string message = messageOf([&] { SaveTextFile(name, "new text"); });
        // The comparison is made in the child, because the mount and its files vanish with it and
        // the parent could no longer look.
        return message + (listingOf(disk) == listing ? "; unchanged" : "; changed");
    });

    if (outcome.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, createError(disk / "out.txt", "Read-only file system") + "; unchanged");
}

INSTANTIATE_TEST_SUITE_P(
    Mounts, SaveOnAReadOnlyMount,
    ::testing::Values(ReadOnlyMountCase{"ExistingFile", [](const fs::path& d) {
                                            writeFile(d / "out.txt", "old text");
                                            return "out.txt"s;
                                        }},
                      ReadOnlyMountCase{"FileNobodyMayWrite", [](const fs::path& d) {
                                            writeFile(d / "out.txt", "old text");
                                            // The file's mode alone would give "Permission
                                            // denied". The row expects the read-only file system
                                            // to be named as the reason all the same.
                                            fs::permissions(d / "out.txt", fs::perms::owner_read);
                                            return "out.txt"s;
                                        }},
                      ReadOnlyMountCase{"FileWithTwoNames", [](const fs::path& d) {
                                            writeFile(d / "out.txt", "old text");
                                            fs::create_hard_link(d / "out.txt", d / "other.txt");
                                            return "out.txt"s;
                                        }},
                      ReadOnlyMountCase{"NewFile", [](const fs::path&) { return "out.txt"s; }}),
    [](const ::testing::TestParamInfo<ReadOnlyMountCase>& row) { return std::string(row.param.name); });

// Returns true when bytes are well-formed UTF-8, as the C library's converter judges them.
bool isUtf8(const std::string& bytes)
{
    const iconv_t converter = ::iconv_open("UTF-32LE", "UTF-8");
    // iconv takes a pointer to non-constant bytes and moves it forward, so it gets a copy.
    std::string in = bytes;
    // Each character takes at least one byte in UTF-8 and four in UTF-32, so four times the length
    // is enough. The converter can then fail because of the bytes and not for lack of room. The
    // extra 4 keep the buffer from being empty.
    std::string out(4 * bytes.size() + 4, '\0');
    char* from = in.data();
    char* to = out.data();
    std::size_t left = in.size();
    std::size_t room = out.size();
    // A sequence cut off at the end, such as E4 B8 without its AD, makes iconv return -1, so the
    // result is false for a name that was shortened in the middle of a character.
    const bool whole = ::iconv(converter, &from, &left, &to, &room) != static_cast<std::size_t>(-1) && left == 0;
    ::iconv_close(converter);
    return whole;
}

// Names at and near the longest a folder holds (255 bytes), in ASCII and in Chinese (three bytes a
// character in UTF-8), and how a save reaches the file of that name.
enum class Reach { NewFile, ExistingFile, LinkToANewFile, LinkToAnExistingFile, FileWithTwoNames };

// A label and a file name whose length in bytes lies at or just below the limit of 255. Each one
// is combined with each Reach.
struct LongNameCase {
    const char* name;
    std::string fileName;
};

const std::string zhong = "\xE4\xB8\xAD"; // 中

std::string repeated(const std::string& piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

std::string longNameRowName(const ::testing::TestParamInfo<std::tuple<LongNameCase, Reach>>& row)
{
    // Indexed by the value of Reach, so the order must follow the enumeration. Chinese255 with
    // FileWithTwoNames becomes "Chinese255TwoNames".
    static const char* const reaches[] = {"New", "Existing", "LinkToNew", "LinkToExisting", "TwoNames"};
    return std::string(std::get<0>(row.param).name) + reaches[static_cast<int>(std::get<1>(row.param))];
}

class SaveUnderALongName : public TempFolder,
                           public ::testing::WithParamInterface<std::tuple<LongNameCase, Reach>> {};

TEST_P(SaveUnderALongName, SavesAndEveryNameMadeBesideItFitsTheFolder)
{
    const auto& [row, reach] = GetParam();
    // Guards the table itself: a longer name could not be created at all, and the test would fail
    // for a reason that has nothing to do with the save.
    ASSERT_LE(row.fileName.size(), static_cast<std::size_t>(NAME_MAX));
    const fs::path file = folder / row.fileName;
    const bool exists = reach == Reach::ExistingFile || reach == Reach::LinkToAnExistingFile ||
                        reach == Reach::FileWithTwoNames;
    if (exists)
        writeFile(file, "the old content, longer than the new");
    if (reach == Reach::FileWithTwoNames)
        fs::create_hard_link(file, folder / "other");
    const bool throughALink = reach == Reach::LinkToANewFile || reach == Reach::LinkToAnExistingFile;
    if (throughALink)
        fs::create_symlink(row.fileName, folder / "link");
    std::set<std::string> expected;
    for (const auto& entry : fs::directory_iterator(folder))
        expected.insert(entry.path().filename().string());
    // The folder's entries before the save plus the file's own name are what may exist afterwards.
    // For a file that existed already the insertion changes nothing, as a set keeps one of each.
    expected.insert(row.fileName);

    // Every name the save gives a file in the folder, as the system reports them.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch starts after the setup, so it reports what the save does and not what the test
    // prepared. IN_CREATE gives the names of new files, and IN_MOVED_FROM the names that files had
    // before they were renamed.
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_FROM), 0);
    EXPECT_EQ(messageOf([&] { SaveTextFile((throughALink ? folder / "link" : file).string(), savedText); }),
              "no exception");
    std::vector<std::string> made;
    // The buffer is read as inotify_event records, so it needs their alignment. The system queues
    // the events, which is why they can be collected once the save has returned.
    alignas(inotify_event) char events[64 * 1024];
    // The descriptor does not block, so read returns -1 once the queue is empty and the loop ends
    // instead of waiting for more.
    for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;) {
        for (char* at = events; at < events + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            made.emplace_back(event->name);
            // Records vary in length: len counts the name together with its padding zeros, so the
            // next record starts after the fixed part plus len. Stepping by the fixed size alone
            // would land inside a name.
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);

    EXPECT_EQ(readFile(file), savedText);
    std::set<std::string> present;
    for (const auto& entry : fs::directory_iterator(folder))
        present.insert(entry.path().filename().string());
    EXPECT_EQ(present, expected) << "nothing left beside it";
    if (reach == Reach::FileWithTwoNames) {
        EXPECT_TRUE(fs::equivalent(file, folder / "other"));
    }
    for (const std::string& name : made) {
        // A name made by adding characters to one of 255 bytes would be too long, and one
        // shortened by bytes could end inside a Chinese character. These two checks cover both.
        EXPECT_LE(name.size(), static_cast<std::size_t>(NAME_MAX)) << name;
        EXPECT_TRUE(isUtf8(name)) << "a character was cut: " << name;
    }
}

// Chinese247 is 1 + 82 * 3 bytes, Chinese248 is 2 + 82 * 3 and Chinese255 is 85 * 3. Six names and
// five ways to reach the file make thirty tests.
INSTANTIATE_TEST_SUITE_P(
    Names, SaveUnderALongName,
    ::testing::Combine(::testing::Values(LongNameCase{"Ascii247", std::string(247, 'a')},
                                         LongNameCase{"Ascii248", std::string(248, 'a')},
                                         LongNameCase{"Ascii255", std::string(255, 'a')},
                                         LongNameCase{"Chinese247", "a" + repeated(zhong, 82)},
                                         LongNameCase{"Chinese248", "ab" + repeated(zhong, 82)},
                                         LongNameCase{"Chinese255", repeated(zhong, 85)}),
                       ::testing::Values(Reach::NewFile, Reach::ExistingFile, Reach::LinkToANewFile,
                                         Reach::LinkToAnExistingFile, Reach::FileWithTwoNames)),
    longNameRowName);

// A text that takes a load or a save many steps.
const std::string& manyStepsText()
{
    // Built at the first call and kept until the program ends, because the tests that use it would
    // otherwise each make a text of 256 MiB again. It consists of whole lines of 23 bytes, so it
    // contains no lone line break.
    static const std::string text = [] {
        std::string lines;
        while (lines.size() < (std::size_t{256} << 20))
            lines += "a line of a long text\r\n";
        return lines;
    }();
    return text;
}

// Cancels control from another thread as soon as the work has told it of its first step.
class CancelAfterTheFirstStep {
public:
    // The control must outlive this object, so it has to be declared before it. The work must also
    // report a share above 0, because the destructor joins a thread that waits for exactly that.
    explicit CancelAfterTheFirstStep(TWorkControl& control)
        : canceller_([&control] {
              while (control.Share() == 0)
                  std::this_thread::yield();
              control.Cancel();
          })
    {
    }
    ~CancelAfterTheFirstStep() { canceller_.join(); }

private:
    // Started by the constructor and joined by the destructor, so the cancelling thread is
    // finished when the enclosing block ends.
    std::thread canceller_;
};

TEST_F(TempFolder, ControlTellsTheShareOfALoadAndASave)
{
    // A few steps: a completed save waits for the disk.
    const std::string text = manyStepsText().substr(0, std::size_t{10} << 20);
    TWorkControl saving;
    SaveTextFile(path("out.txt"), text, saving);
    EXPECT_EQ(saving.Share(), 1.0);
    TWorkControl loading;
    // The text comes back unchanged because it has no lone break. The cut at 10485760 bytes falls
    // 14 bytes into a line, not between a CR and its LF.
    EXPECT_EQ(LoadTextFile(path("out.txt"), loading), text);
    EXPECT_EQ(loading.Share(), 1.0);
    EXPECT_FALSE(loading.Cancelled());
    EXPECT_FALSE(loading.GaveUp());
}

TEST_F(TempFolder, ACancelledLoadGivesUpPartWay)
{
    // Zero bytes without blocks of their own on the disk, quick to make.
    writeFile(path("in.txt"), "");
    // Extends the empty file to the size of the long text, so that the load takes enough steps to
    // be cancelled on the way.
    fs::resize_file(path("in.txt"), manyStepsText().size());
    TWorkControl control;
    {
        // The inner block makes the canceller join before the control's state is checked below.
        const CancelAfterTheFirstStep cancel(control);
        EXPECT_EQ(messageOf([&] { LoadTextFile(path("in.txt"), control); }), "Cancelled");
    }
    EXPECT_LT(control.Share(), 1.0) << "it stopped before the end";
    EXPECT_TRUE(control.GaveUp());
}

struct CancelledSaveCase {
    const char* name;
    std::function<void(const fs::path& folder)> prepare; // makes out.txt, or not
    bool cancelPartWay;                                  // else cancelled before the save starts
    std::string left;                                    // what out.txt holds after, "" when it is absent
    std::size_t entries;                                 // the folder's entries after
};

class CancelledSave : public TempFolder, public ::testing::WithParamInterface<CancelledSaveCase> {};

TEST_P(CancelledSave, LeavesTheOldFileAndNothingBesideIt)
{
    // Rows differ in when the cancel comes: from a second thread after the first reported step, or
    // already before the call. Both must raise the same "Cancelled".
    const CancelledSaveCase& row = GetParam();
    row.prepare(folder);
    TWorkControl control;
    if (row.cancelPartWay) {
        const CancelAfterTheFirstStep cancel(control);
        EXPECT_EQ(messageOf([&] { SaveTextFile(path("out.txt"), manyStepsText(), control); }), "Cancelled");
    } else {
        control.Cancel();
        EXPECT_EQ(messageOf([&] { SaveTextFile(path("out.txt"), manyStepsText(), control); }), "Cancelled");
    }
    // Since readFile gives an empty string for a missing file too, the row for a new name asks
    // whether the file exists.
    if (row.left.empty())
        EXPECT_FALSE(fs::exists(path("out.txt")));
    else
        EXPECT_EQ(readFile(path("out.txt")), row.left);
    EXPECT_EQ(entriesOf(folder), row.entries);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, CancelledSave,
    ::testing::Values(
        CancelledSaveCase{"NewNamePartWay", [](const fs::path&) {}, true, "", 0},
        CancelledSaveCase{"ReplacedFilePartWay", [](const fs::path& f) { writeFile(f / "out.txt", "old"); }, true, "old", 1},
        // A file with a second name is overwritten in place: a cancel comes before its first byte.
        CancelledSaveCase{"FileWithTwoNamesBeforeItsFirstByte",
                          [](const fs::path& f) {
                              // Overwriting in place would destroy the old text from the first
                              // byte on, so the control is cancelled before the save starts. Both
                              // names must remain, which makes two entries.
                              writeFile(f / "out.txt", "old");
                              fs::create_hard_link(f / "out.txt", f / "other.txt");
                          },
                          false, "old", 2}),
    [](const ::testing::TestParamInfo<CancelledSaveCase>& row) { return std::string(row.param.name); });

TEST_F(TempFolder, EveryByteValueSurvivesALoadAndASave)
{
    std::string bytes;
    // In ascending order the LF stands between 09 and 0B and the CR between 0C and 0E, so both
    // count as lone breaks and neither is taken by a lead byte.
    for (int value = 0; value < 256; ++value)
        bytes += static_cast<char>(value);
    // Sequences the code page cannot decode: lone lead bytes, a lead byte before 7F, 80 and FF.
    bytes += "\x81\x7F\xFE\x80\xFF\x81 \x81";
    writeFile(path("all.bin"), bytes);

    const std::string loaded = LoadTextFile(path("all.bin"));
    SaveTextFile(path("saved.bin"), loaded);

    EXPECT_EQ(readFile(path("saved.bin")), NormaliseLineBreaks(bytes));
    // The input is 256 + 8 = 264 bytes long and the loaded text 266: no byte is dropped or
    // replaced, and two are added.
    EXPECT_EQ(loaded.size(), bytes.size() + 2) << "the lone LF and the lone CR each gained a byte";
}

struct ExpandCase {
    const char* name;
    std::string fileName;
    std::string fullPath;
};

// No TempFolder here: the rows give names and expected paths, and the tests create no files for
// them.
class Expand : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(Expand, GivesTheFullPath)
{
    EXPECT_EQ(ExpandFileName(GetParam().fileName), GetParam().fullPath);
}

// In "/tmp/./x/../a.txt" the single dot disappears and x is cancelled by the two dots after it.
// The trailing slash goes, but the root keeps its own. The relative row takes the working folder
// at the time the table is built, so tests that change that folder must restore it.
INSTANTIATE_TEST_SUITE_P(
    Names, Expand,
    ::testing::Values(ExpandCase{"FullPathStays", "/tmp/a.txt", "/tmp/a.txt"},
                      ExpandCase{"DotsResolved", "/tmp/./x/../a.txt", "/tmp/a.txt"},
                      ExpandCase{"TrailingSlashDropped", "/tmp/x/", "/tmp/x"},
                      ExpandCase{"Root", "/", "/"},
                      ExpandCase{"NameOutsideTheCodePage", "/tmp/./" + hangulName, "/tmp/" + hangulName},
                      ExpandCase{"Relative", "a.txt", fs::current_path().string() + "/a.txt"}),
    [](const ::testing::TestParamInfo<ExpandCase>& row) { return std::string(row.param.name); });

}
