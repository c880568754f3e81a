#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Returns true when the process has set action to ignore signal, as /proc shows it.
bool ignores(pid_t process, int signal)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigIgn:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
    }
    return false;
}

// The program as a user starts it, on the offscreen platform; ended when the test ends.
class Program : public ::testing::Test {
protected:
    Program()
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        char* arguments[] = {const_cast<char*>(SIFMARK_PROGRAM), nullptr};
        EXPECT_EQ(::posix_spawn(&process, SIFMARK_PROGRAM, nullptr, nullptr, arguments, environ), 0);
    }
    ~Program() override
    {
        if (process > 0 && ::waitpid(process, nullptr, WNOHANG) == 0) {
            ::kill(process, SIGKILL);
            ::waitpid(process, nullptr, 0);
        }
    }

    // Returns true when the program is still running after it has had time to act on a signal.
    bool runsOn() const
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return ::waitpid(process, nullptr, WNOHANG) == 0;
    }

    pid_t process = -1;
};

TEST_F(Program, OutlivesTheSignalOfAWritePastTheFileSizeLimit)
{
    // Its entry sets the signal aside before the window exists; a signal sent earlier would meet
    // the system's default.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ignores(process, SIGXFSZ) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(ignores(process, SIGXFSZ)) << "the program does not set SIGXFSZ aside";

    ::kill(process, SIGXFSZ);
    EXPECT_TRUE(runsOn());
    ::kill(process, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(process, &status, 0), process);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "it ran until it was ended";
}

}
