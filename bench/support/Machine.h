#pragma once

// What machine a benchmark ran on and how busy it was: the processor's
// model, its cores and the 1-minute load average, printed before the
// figures so a reader can tell a slow machine from a slow program.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace bench {

// The 1-minute load average, or -1 when the system does not tell.
inline double loadAverage()
{
    double load[1] = { 0 };
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

inline long coreCount()
{
    return sysconf(_SC_NPROCESSORS_ONLN);
}

// The processor's model as the kernel names it ("model name" on x86, other
// keys elsewhere), or "unknown processor".
inline std::string processorModel()
{
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    std::string fallback;
    while (std::getline(info, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string key = line.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.pop_back();
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        if (value.empty())
            continue;
        if (key == "model name")
            return value;
        if (fallback.empty() && (key == "Hardware" || key == "cpu model" || key == "cpu" || key == "uarch"))
            fallback = value;
    }
    return fallback.empty() ? "unknown processor" : fallback;
}

// "machine: <model>, 8 cores, load 0.6 (1-minute average)" on stdout.
inline void printMachine(const char* when = nullptr)
{
    std::printf("machine: %s, %ld cores, load %.1f (1-minute average%s%s)\n", processorModel().c_str(), coreCount(),
                loadAverage(), when ? ", " : "", when ? when : "");
    std::fflush(stdout);
}

} // namespace bench
