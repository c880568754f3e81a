#include "rtl/Exception.h"
#include "rtl/TextFile.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

void writeFile(const fs::path& name, const std::string& bytes)
{
    std::ofstream(name, std::ios::binary) << bytes;
}

std::string readFile(const fs::path& name)
{
    std::ifstream file(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A fresh folder for the files of one test, removed with everything in it afterwards.
class TempFolder : public ::testing::Test {
protected:
    TempFolder()
    {
        std::string name = (fs::temp_directory_path() / "sifmark-files-XXXXXX").string();
        folder = ::mkdtemp(name.data());
    }
    ~TempFolder() override
    {
        fs::permissions(folder, fs::perms::owner_all);
        fs::remove_all(folder);
    }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    static std::string messageOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const Exception& error) {
            return error.Message();
        }
        return "no exception";
    }
    // Runs action in a forked child, so that it may change the process (user, limits); returns
    // the message of the exception it raised.
    static std::string messageInChild(const std::function<void()>& action)
    {
        int channel[2];
        EXPECT_EQ(::pipe(channel), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(channel[0]);
            const std::string message = messageOf(action);
            (void)!::write(channel[1], message.data(), message.size());
            ::_exit(0);
        }
        ::close(channel[1]);
        std::string message;
        char buffer[256];
        for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
            message.append(buffer, static_cast<std::size_t>(got));
        ::close(channel[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        return message;
    }

    fs::path folder;
};

struct NormalisationCase {
    const char* name;
    std::string file;
    std::string loaded;
};

class Load : public TempFolder, public ::testing::WithParamInterface<NormalisationCase> {};

TEST_P(Load, MakesEveryLineBreakCrLf)
{
    writeFile(path("in.txt"), GetParam().file);
    EXPECT_EQ(LoadTextFile(path("in.txt")), GetParam().loaded);
}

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
    const std::string text = "one\r\ntwo\r\n\xB0\n";
    EXPECT_EQ(NormaliseLineBreaks(text), text);
}

// A file operation that must fail: how the folder is prepared and the system's reason it gives.
struct FailureCase {
    const char* name;
    // Prepares the folder and returns the name to load or save, relative to the folder.
    std::function<std::string(const fs::path&)> prepare;
    std::string reason;
};

class LoadFailure : public TempFolder, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoadFailure, NamesTheFullPathAndTheSystemsReason)
{
    const std::string name = GetParam().prepare(folder);
    const fs::path working = fs::current_path();
    fs::current_path(folder);
    const std::string message = messageOf([&] { LoadTextFile(name); });
    fs::current_path(working);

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
                            writeFile((f / "plain").string(), "x");
                            return "plain/a.txt"s;
                        }, "Not a directory"},
        FailureCase{"TwoGibibytes", [](const fs::path& f) {
                            // Sparse: no disk is used, and nothing may be read before the refusal.
                            writeFile(f / "huge.txt", "");
                            fs::resize_file(f / "huge.txt", 1ull << 31);
                            return "huge.txt"s;
                        }, "File too large"}),
    [](const ::testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

TEST_F(TempFolder, UnreadableFileIsAnOpenError)
{
    writeFile(path("secret.txt"), "x");
    fs::permissions(path("secret.txt"), fs::perms::none);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    // Root reads any file, so the load runs as the user nobody.
    const std::string message = messageInChild([&] {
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
    if (::stat(attribute.c_str(), &status) != 0 || status.st_size <= 0)
        GTEST_SKIP() << "no kernel attribute file to read";
    try {
        LoadTextFile(attribute);
        FAIL() << "the short read went unnoticed";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message().rfind("Cannot open file \"" + attribute + "\". Only ", 0), 0u) << error.Message();
        EXPECT_NE(error.Message().find(" of " + std::to_string(status.st_size) + " bytes could be read"),
                  std::string::npos)
            << error.Message();
    }
}

struct SaveCase {
    const char* name;
    std::string before; // the file's content before the save; none when empty
    std::string text;
};

class Save : public TempFolder, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(Save, WritesTheTextByteForByte)
{
    if (!GetParam().before.empty())
        writeFile(path("out"), GetParam().before);

    SaveTextFile(path("out"), GetParam().text);

    EXPECT_EQ(readFile(path("out")), GetParam().text);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "nothing left beside it";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Save,
    ::testing::Values(SaveCase{"NewFile", "", "a\r\nb\r\n"},
                      SaveCase{"EmptyTextGivesNoBytes", "", ""},
                      SaveCase{"EmptyTextEmptiesALongerFile", "earlier content", ""},
                      SaveCase{"ShorterTextLeavesNoOldByte", "a much longer earlier content\r\n", "new"},
                      SaveCase{"LineBreaksUnchanged", "", "lf\ncr\rcrlf\r\nno final break"},
                      SaveCase{"ZeroBytesAndChinese", "", "\xD6\xD0\0\xCE\xC4"s}),
    [](const ::testing::TestParamInfo<SaveCase>& row) { return std::string(row.param.name); });

TEST_F(TempFolder, NameWithoutExtensionIsKeptAsTyped)
{
    SaveTextFile(path("result"), "x");
    EXPECT_TRUE(fs::is_regular_file(path("result")));
    EXPECT_FALSE(fs::exists(path("result.txt")));
}

TEST_F(TempFolder, CodePageNameIsTheSystemsUtf8Name)
{
    SaveTextFile(path("\xD6\xD0\xCE\xC4.txt"), "x"); // 中文.txt in code page 936
    EXPECT_TRUE(fs::exists(folder / "\xE4\xB8\xAD\xE6\x96\x87.txt"));
    EXPECT_EQ(LoadTextFile(path("\xD6\xD0\xCE\xC4.txt")), "x");
}

TEST_F(TempFolder, ReplacedFileKeepsItsPermissionsAndALinkStaysALink)
{
    writeFile(path("real.txt"), "old");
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
    const mode_t mask = ::umask(022);
    SaveTextFile(path("new.txt"), "x");
    ::umask(mask);
    EXPECT_EQ(fs::status(path("new.txt")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

class SaveFailure : public TempFolder, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SaveFailure, IsACreateErrorAndChangesNoFile)
{
    const std::string name = GetParam().prepare(folder);
    const auto before = [&] {
        std::string listing;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            listing += entry.path().string() + "=" + (entry.is_regular_file() ? readFile(entry.path()) : "") + ";";
        return listing;
    };
    const std::string listing = before();

    EXPECT_EQ(messageOf([&] { SaveTextFile(path(name), "new text"); }),
              "Cannot create file \"" + path(name) + "\". " + GetParam().reason);
    EXPECT_EQ(before(), listing);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SaveFailure,
    ::testing::Values(
        FailureCase{"ReadOnlyFile", [](const fs::path& f) {
                            writeFile((f / "kept.txt").string(), "old text");
                            fs::permissions(f / "kept.txt", fs::perms::owner_read | fs::perms::group_read);
                            return "kept.txt"s;
                        }, "Permission denied"},
        FailureCase{"MissingFolder", [](const fs::path&) { return "nowhere/out.txt"s; }, "No such file or directory"},
        FailureCase{"Directory", [](const fs::path& f) {
                            fs::create_directory(f / "sub");
                            return "sub"s;
                        }, "Is a directory"}),
    [](const ::testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

TEST_F(TempFolder, FailedWriteLeavesTheOldFileIntact)
{
    writeFile(path("kept.txt"), "the old content");
    // A file size limit of 10 bytes stands in for a full disk.
    const std::string message = messageInChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{10, 10};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        SaveTextFile(path("kept.txt"), std::string(100, 'x'));
    });

    EXPECT_EQ(message, "Stream write error");
    EXPECT_EQ(readFile(path("kept.txt")), "the old content");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "no unfinished file left";
}

TEST_F(TempFolder, EveryByteValueSurvivesALoadAndASave)
{
    std::string bytes;
    for (int value = 0; value < 256; ++value)
        bytes += static_cast<char>(value);
    // Sequences the code page cannot decode: lone lead bytes, a lead byte before 7F, 80 and FF.
    bytes += "\x81\x7F\xFE\x80\xFF\x81 \x81";
    writeFile(path("all.bin"), bytes);

    const std::string loaded = LoadTextFile(path("all.bin"));
    SaveTextFile(path("saved.bin"), loaded);

    EXPECT_EQ(readFile(path("saved.bin")), NormaliseLineBreaks(bytes));
    EXPECT_EQ(loaded.size(), bytes.size() + 2) << "the lone LF and the lone CR each gained a byte";
}

struct ExpandCase {
    const char* name;
    std::string fileName;
    std::string fullPath;
};

class Expand : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(Expand, GivesTheFullPath)
{
    EXPECT_EQ(ExpandFileName(GetParam().fileName), GetParam().fullPath);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Expand,
    ::testing::Values(ExpandCase{"FullPathStays", "/tmp/a.txt", "/tmp/a.txt"},
                      ExpandCase{"DotsResolved", "/tmp/./x/../a.txt", "/tmp/a.txt"},
                      ExpandCase{"TrailingSlashDropped", "/tmp/x/", "/tmp/x"},
                      ExpandCase{"Root", "/", "/"},
                      ExpandCase{"ChineseName", "/tmp/\xD6\xD0\xCE\xC4.txt", "/tmp/\xD6\xD0\xCE\xC4.txt"},
                      ExpandCase{"Relative", "a.txt", fs::current_path().string() + "/a.txt"}),
    [](const ::testing::TestParamInfo<ExpandCase>& row) { return std::string(row.param.name); });

}
