// Helpers for the archive tests: a scratch folder, files written from bytes, RPK
// images built entry by entry, and content that differs at every offset.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive.h"
#include "core/errors.h"
#include "core/state.h"

namespace zor::archive::testing {

// A folder of its own under TMPDIR, removed with its content afterwards.
class TempDir {
   public:
    TempDir() {
        const char* base = getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/zor_archive_XXXXXX";
        path_ = mkdtemp(&tmpl[0]) ? tmpl : std::string();
    }
    ~TempDir() {
        if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

   private:
    std::string path_;
};

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One RPK entry as a writer produces it.
inline std::string rpk_entry(const std::string& name, const std::string& content) {
    return "[[NEW_ENTRY:" + name + ":" + std::to_string(content.size()) + "]\n" + content + "\n";
}

// n bytes where every offset (seeded) holds a different-looking value.
inline std::string pattern(size_t n, uint32_t seed) {
    std::string out(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = static_cast<char>(x);
    }
    return out;
}

// Reads a whole stream through stream_read in steps of `step` bytes.
inline std::string read_all(Stream* s, size_t step = 4096) {
    std::string out;
    std::vector<char> buf(step);
    size_t got;
    while ((got = stream_read(buf.data(), 1, step, s)) > 0) out.append(buf.data(), got);
    return out;
}

// Every test starts and ends with the archive layer as at start-up.
class ArchiveTest : public ::testing::Test {
   protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        reset();
        core::state().run.quit_delay_ms = 0;  // errors end the run without the pause
        core::state().run.catching = false;
    }
    void TearDown() override { reset(); }

    // enable_archive, returning the error text when it ended the run.
    std::string enable_error(const std::string& file) {
        try {
            enable_archive(file);
        } catch (const core::Quit&) {
            return core::error_text();
        }
        return "";
    }

    TempDir dir;
};

}  // namespace zor::archive::testing
