#pragma once
// What the pane benchmarks share: processor time of a step, a table of medians, the texts.
#include "codepage/cp936.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace panebench {

// Keeps a result alive, so that the compiler cannot drop the work that made it.
inline volatile std::size_t kept = 0;
inline void keep(std::size_t value) { kept = kept + value; }

// Returns the processor milliseconds one run of step takes.
inline double millisecondsOf(const std::function<void()>& step)
{
    const auto now = [] {
        timespec time{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
        return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_nsec) * 1e-6;
    };
    const double start = now();
    step();
    return now() - start;
}

// Returns the peak resident memory of the process so far, in kilobytes.
inline long maxResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Returns the file's bytes, read with one read into fresh memory.
inline std::string readFile(const char* path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        throw std::runtime_error(std::string("cannot open ") + path);
    std::string bytes(static_cast<std::size_t>(file.tellg()), '\0');
    file.seekg(0);
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Returns a line of Chinese without a break: every byte a lead byte, the hardest case for stepping
// back over characters.
inline std::string longChineseLine(std::size_t size)
{
    const std::string sample = codepage::encode(u"中文测试一行，不断行。");
    std::string line;
    line.reserve(size);
    while (line.size() + sample.size() <= size)
        line += sample;
    return line;
}

// Collects the times of each named step over the runs and prints their medians, in the order
// first seen.
class Table {
public:
    void add(const std::string& name, double milliseconds)
    {
        if (times_.find(name) == times_.end())
            order_.push_back(name);
        times_[name].push_back(milliseconds);
    }

    void print() const
    {
        for (const std::string& name : order_) {
            std::vector<double> times = times_.at(name);
            std::sort(times.begin(), times.end());
            std::printf("%-62s %10.3f ms\n", name.c_str(), times[times.size() / 2]);
        }
        std::fflush(stdout);
    }

private:
    std::vector<std::string> order_;
    std::map<std::string, std::vector<double>> times_;
};

}
