// Readers of outside data whose memory must follow what the data really holds, not
// what it claims: mesh files with counts beyond their records, ZIP entries that inflate
// to far more than LOAD_VAR keeps, and SAVE_VAR of a huge MATRIX. Each case watches the
// blocks that operator new hands out while it runs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "common/harness.h"
#include "memory/allocation_watch.h"
#include "render/mesh.h"

namespace zor::test {
namespace {

constexpr size_t kMiB = size_t{1} << 20;

// Appends each value little-endian in its width in bytes (2 or 4).
void put(std::string& out, std::initializer_list<std::pair<uint32_t, int>> fields) {
    for (const auto& [value, width] : fields)
        for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

struct ZipEntry {
    std::string name;
    std::string data;   // raw deflate data
    uint32_t declared;  // the uncompressed size the directory states
};

// A ZIP archive of deflated entries (no CRCs: the reader does not check them).
std::string zip_of(const std::vector<ZipEntry>& entries) {
    std::string out, central;
    for (const ZipEntry& e : entries) {
        const uint32_t at = static_cast<uint32_t>(out.size());
        const uint32_t packed = static_cast<uint32_t>(e.data.size());
        const uint32_t name = static_cast<uint32_t>(e.name.size());
        // Local header: signature, versions, flags, method 8, time, date, CRC, sizes,
        // name and extra lengths.
        put(out, {{0x04034B50, 4},
                  {20, 2},
                  {0, 2},
                  {8, 2},
                  {0, 2},
                  {0, 2},
                  {0, 4},
                  {packed, 4},
                  {e.declared, 4},
                  {name, 2},
                  {0, 2}});
        out += e.name + e.data;
        // Central header: as above with the version made by, then the comment length,
        // disk, attributes and the local header's offset.
        put(central, {{0x02014B50, 4},
                      {20, 2},
                      {20, 2},
                      {0, 2},
                      {8, 2},
                      {0, 2},
                      {0, 2},
                      {0, 4},
                      {packed, 4},
                      {e.declared, 4},
                      {name, 2},
                      {0, 2},
                      {0, 2},
                      {0, 2},
                      {0, 2},
                      {0, 4},
                      {at, 4}});
        central += e.name;
    }
    const uint32_t count = static_cast<uint32_t>(entries.size());
    const uint32_t central_at = static_cast<uint32_t>(out.size());
    out += central;
    put(out, {{0x06054B50, 4},
              {0, 2},
              {0, 2},
              {count, 2},
              {count, 2},
              {static_cast<uint32_t>(central.size()), 4},
              {central_at, 4},
              {0, 2}});
    return out;
}

// Raw deflate data of head, then mib MiB of zero bytes, then tail: the zero MiB is
// compressed once after a full flush and repeated, so a huge content costs the test
// only its compressed size (about 1 KiB per MiB).
std::string deflated(const std::string& head, size_t mib, const std::string& tail) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<unsigned char> out_buf(4 * kMiB);
    auto run = [&](const std::string& in, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = out_buf.data();
        z.avail_out = static_cast<uInt>(out_buf.size());
        EXPECT_NE(deflate(&z, flush), Z_STREAM_ERROR);
        EXPECT_EQ(z.avail_in, 0u);
        return std::string(reinterpret_cast<char*>(out_buf.data()), out_buf.size() - z.avail_out);
    };
    const std::string zeros(kMiB, '\0');
    std::string data = run(head, Z_FULL_FLUSH);
    if (mib > 0) {
        std::string unit = run(zeros, Z_FULL_FLUSH);
        EXPECT_EQ(run(zeros, Z_FULL_FLUSH), unit);  // a full flush makes each one alike
        for (size_t i = 0; i < mib; ++i) data += unit;
    }
    data += run(tail, Z_FINISH);
    deflateEnd(&z);
    return data;
}

// Runs body with data.zip of the current directory open.
RunResult run_in(const std::string& body) {
    return run_script(
        "<STRING s><INT n><MATRIX m[3]><ENABLE_ERROR_CATCHING>"
        "<ENABLE_RPK \"data.zip\">" +
        body + "<EXIT>");
}

class ZipLoads : public ::testing::Test {
   protected:
    void SetUp() override { archive::reset(); }
    void TearDown() override { archive::reset(); }
    TempDir dir{true};
};

TEST(BoundedMesh, TablesGrowWithTheRecordsTheFileHolds) {
    const std::string text =
        "<NV 150000000><NN 150000000><NTC 100000000><NVC 100000000><NT 40000000>"
        "<V 0 0 0><V 1 0 0><V 0 1 0><N 0 0 1><TC 0 0><VC 1 1 1><T 0 1 2>";
    std::string error;
    AllocationWatch watch;
    std::unique_ptr<render::Mesh> m =
        render::parse_mesh(text.data(), text.size(), render::kPlaneXY, error);
    EXPECT_FALSE(m);
    EXPECT_EQ(error, "The number of vertices is less than specified");
    // Tables of the stated counts would take 1.8 GB for the vertices alone.
    EXPECT_LT(watch.largest(), 64 * 1024u);
}

TEST_F(ZipLoads, AStringEntryBeyondTheTextLimitIsRefusedBeforeItIsInflated) {
    const uint32_t over = (uint32_t{1} << 30) + 1;  // one byte past the longest text
    dir.write("data.zip", zip_of({{"big.txt", deflated("", 1024, "x"), over},
                                  // Cannot be inflated at all: refused by its stated size alone.
                                  {"broken.txt", std::string(1100 * 1024, '\xFF'), over},
                                  {"fits.txt", deflated("ab", 3, "c"), 3 * kMiB + 3}}));
    RunResult fits = run_in("<LOAD_VAR s, \"fits.txt\">");
    ASSERT_EQ(fits.error, "NO ERROR\n");
    std::string text = string_var("s");
    EXPECT_EQ(text.size(), 3 * kMiB + 3);
    EXPECT_EQ(text.substr(0, 2), "ab");
    EXPECT_EQ(text.back(), 'c');

    for (const char* name : {"big.txt", "broken.txt"}) {
        AllocationWatch watch;
        RunResult r = run_in(std::string("<LOAD_VAR s, \"") + name + "\">");
        EXPECT_EQ(r.error, "Error: Can't alocate memory for variable s\n") << name;
        EXPECT_LT(watch.largest(), 4 * kMiB) << name;
    }
}

TEST_F(ZipLoads, ANumberFromAHugeEntryKeepsOnlyTheBytesItUses) {
    // INT 42, then MATRIX elements 0, 0 and 1.0.
    std::string head(32, '\0');
    head[0] = 0x2A;
    head[30] = '\xF0';
    head[31] = 0x3F;
    const uint32_t size = static_cast<uint32_t>(head.size() + 256 * kMiB);
    std::string good = deflated(head, 256, "");
    // The same start, then a block that cannot be inflated, where the final empty
    // block (two bytes) was.
    std::string damaged = deflated(head, 0, "");
    ASSERT_EQ(damaged.substr(damaged.size() - 2), std::string("\x03\0", 2));
    damaged = damaged.substr(0, damaged.size() - 2) + std::string(64, '\xFF');
    dir.write("data.zip", zip_of({{"n.bin", good, size},
                                  {"bad.bin", damaged, static_cast<uint32_t>(head.size() + 64)}}));

    AllocationWatch watch;
    RunResult r = run_in("<LOAD_VAR n, \"n.bin\"><LOAD_VAR m, \"n.bin\">");
    EXPECT_LT(watch.largest(), 4 * kMiB);
    ASSERT_EQ(r.error, "NO ERROR\n");
    EXPECT_EQ(int_var("n"), 42);
    EXPECT_EQ(matrix_elem("m", 3), 1.0);

    // The part of an entry that is not kept is still inflated, so damage is found.
    RunResult bad = run_in("<LD n, 7><LOAD_VAR n, \"bad.bin\">");
    EXPECT_EQ(bad.error, "\nError: Can't find bad.bin file in archive\n");
    EXPECT_EQ(int_var("n"), 7);
}

TEST(BoundedSave, AHugeMatrixIsSavedWithoutAnImageOfItsOwn) {
    TempDir dir(true);
    // A million elements (8 MB saved) are written a block at a time: the run allocates
    // nothing near the image's size (the elements themselves come from calloc).
    AllocationWatch watch;
    ASSERT_EQ(run_script("<MATRIX m[999999]><LD m[1], 2.5><LD m[999998], -1>"
                         "<SAVE_VAR m, \"m.bin\"><EXIT>")
                  .error,
              "NO ERROR\n");
    EXPECT_LT(watch.largest(), kMiB);
    std::string saved = dir.read("m.bin");
    ASSERT_EQ(saved.size(), 8000000u);
    double v;
    memcpy(&v, saved.data() + 8, 8);
    EXPECT_EQ(v, 2.5);
    memcpy(&v, saved.data() + 8 * 999998, 8);
    EXPECT_EQ(v, -1.0);
}

}  // namespace
}  // namespace zor::test
