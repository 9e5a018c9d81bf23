// Memory whose size a script or a file chooses: a huge MATRIX costs only the elements
// the script touches, and what cannot be had is refused with the defined messages
// instead of ending the process. Each case runs in a child process, where memory use
// is measured with getrusage or the address space is limited with setrlimit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "common/harness.h"

using zor::test::matrix_elem;
using zor::test::run_script;
using zor::test::TempDir;

// The address sanitizer ends the process on an allocation it cannot make instead of
// letting the program see the failure, and writes its own bookkeeping for every byte
// of a block, so neither the refusals nor the lazy cost can be shown in its builds.
#if defined(__SANITIZE_ADDRESS__)
#define ZOR_ALLOCATION_FAILURE_ENDS_PROCESS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOR_ALLOCATION_FAILURE_ENDS_PROCESS 1
#endif
#endif

namespace {

// Runs body in a child process and returns its exit status: 8 when an exception escaped
// the interpreter, -1 when the process was killed.
int in_child(const std::function<int()>& body) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int code = 8;
        try {
            code = body();
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long peak_rss_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Limits the address space to what the process has mapped now plus headroom bytes.
bool limit_address_space(size_t headroom) {
    FILE* f = fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (!f) return false;
    bool read = fscanf(f, "%lu", &pages) == 1;
    fclose(f);
    if (!read) return false;
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + headroom;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

TEST(HugeMatrix, CostsOnlyTheElementsTheScriptTouches) {
    // The size saturates to 2,147,483,647: 16 GiB of elements, of which the script
    // writes three far apart and reads one it never wrote.
#ifdef ZOR_ALLOCATION_FAILURE_ENDS_PROCESS
    GTEST_SKIP() << "the address sanitizer writes shadow memory for the whole block";
#endif
    int status = in_child([] {
        long before = peak_rss_kib();
        auto r = run_script(
            "<MATRIX m[1000000000000]><FLOAT z><LD m[0], 1><LD m[1000000000], 2>"
            "<LD m[2147483646], 3><LD z, m[5]><EXIT>");
        long grown = peak_rss_kib() - before;
        if (r.error != "NO ERROR\n") return 1;
        if (matrix_elem("m", 0) != 1 || matrix_elem("m", 1000000000) != 2 ||
            matrix_elem("m", 2147483646) != 3 || zor::test::float_var("z") != 0)
            return 2;
        if (grown > 64 * 1024) {
            fprintf(stderr, "peak resident size grew by %ld KiB\n", grown);
            return 3;
        }
        return 0;
    });
    EXPECT_EQ(status, 0) << "1: an error, 2: wrong elements, 3: memory beyond 64 MiB";
}

struct RefusalCase {
    const char* script;
    const char* message;  // the error buffer at the end of the run
    const char* text;     // what STRING s holds then
};

class UnderAMemoryLimit : public ::testing::TestWithParam<RefusalCase> {};

// With 128 MiB of address space to spare, each script either works within it or gets
// the defined refusal; none may end the process.
TEST_P(UnderAMemoryLimit, RefuseWithTheDefinedMessage) {
#ifdef ZOR_ALLOCATION_FAILURE_ENDS_PROCESS
    GTEST_SKIP() << "the address sanitizer ends the process on a failed allocation";
#endif
    TempDir dir(true);
    dir.write("short.bin", std::string("\0\0\0\0\0\0\xf0\x3f", 8));  // 1.0
    const RefusalCase c = GetParam();
    int status = in_child([&c] {
        if (!limit_address_space(size_t{128} << 20)) return 9;
        auto r = run_script(std::string("<STRING s><FLOAT x>") + c.script + "<EXIT>");
        if (r.error == c.message && zor::test::string_var("s") == c.text) return 0;
        fprintf(stderr, "got: %s", r.error.c_str());
        return 1;
    });
    EXPECT_EQ(status, 0) << c.script << " (8: an exception escaped, 9: no limit)";
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, UnderAMemoryLimit,
    ::testing::Values(
        RefusalCase{"<MATRIX m[1000000000000]>", "Error: Can't alocate memory for MATRIX\n", ""},
        RefusalCase{"<SET_STRING_LENGTH s, 900000000>",
                    "Error: Can't alocate memory for variable s\n", ""},
        // a file that never ends
        RefusalCase{"<LOAD_VAR s, \"/dev/zero\">", "Error: Can't alocate memory for variable s\n",
                    ""},
        // 80 MB of elements fit, and saving them writes a block at a time: a whole
        // image beside them would not fit.
        RefusalCase{"<MATRIX m[10000000]><ENABLE_ERROR_CATCHING><SAVE_VAR m, \"m.bin\">"
                    "<IF_FILE_EXISTS \"m.bin\">{ <LD s, \"saved\"> }",
                    "NO ERROR\n", "saved"},
        // Loading a short file into them reads only what the file holds.
        RefusalCase{"<MATRIX m[10000000]><LOAD_VAR m, \"short.bin\"><LD x, m[0]>"
                    "<IFE x, 1>{ <LD s, \"loaded\"> }",
                    "NO ERROR\n", "loaded"}));

}  // namespace
