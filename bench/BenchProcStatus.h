#pragma once
// A line of /proc/self/status in kB: "VmHWM" (the peak, with the table files' pages the engine
// maps), "RssAnon" (the heap and stacks now, no file's pages); 0 when the line is missing.
#include <cstdlib>
#include <fstream>
#include <string>

inline long StatusKilobytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    return 0;
}
