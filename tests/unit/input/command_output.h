// The standard output of a shell command, for the tests that drive X with xdotool.
#pragma once

#include <cstdio>
#include <string>

namespace zor::test {

inline std::string output_of(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

}  // namespace zor::test
