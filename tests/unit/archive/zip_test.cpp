// ZIP archives written by Info-ZIP's zip and by Python's zipfile: every entry reads
// back as the file it was made from; stored entries, archive comments, oversized
// names and damaged directories or data are refused without reading outside the file.
#include <cstring>
#include <functional>

#include "archive_test_support.h"

namespace zor::archive::testing {
namespace {

const char* const kNames[] = {"a.txt", "dir/b.bin", "Docs/Read Me.txt", "empty.txt"};

// The archives and their loose files, made once for the whole program.
const TempDir& zips() {
    static TempDir d;
    static bool made = [] {
        std::string cmd = "python3 '" ZOR_SOURCE_DIR "/tests/data/archive/make_zips.py' '" +
                          d.path() + "' && cd '" + d.path() +
                          "/src' && zip -q -r -9 ../info.zip . && zip -q -r ../INFO.ZIP.bak .";
        return std::system(cmd.c_str()) == 0;
    }();
    EXPECT_TRUE(made) << "python3 and zip make the test archives";
    return d;
}

std::string source(const std::string& name) {
    return read_file(zips() / ("src/" + name));
}

class ZipReadable : public ArchiveTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ZipReadable, EveryEntryReadsBackAsItsFile) {
    ASSERT_EQ(enable_error(zips() / GetParam()), "");
    EXPECT_STREQ(state().archives.at(0)->loader->name, "ZIP loader, v0.2");
    for (const char* name : kNames) {
        // The upper-cased name finds the entry: names are matched ignoring case.
        for (const std::string& asked : {std::string(name), lower(name), [&] {
                                             std::string up = name;
                                             for (char& c : up) c = static_cast<char>(toupper(c));
                                             return up;
                                         }()}) {
            StreamPtr s = stream_open(asked);
            ASSERT_TRUE(s) << GetParam() << ": " << asked;
            EXPECT_TRUE(s->buffer) << "ZIP entries are inflated into memory";
            EXPECT_TRUE(read_all(s.get(), 1000) == source(name)) << GetParam() << ": " << asked;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, ZipReadable,
                         ::testing::Values("info.zip", "INFO.ZIP.bak", "py_deflated.zip",
                                           "PY.PK3"));

TEST_F(ArchiveTest, StoredEntriesOpenNeitherFromTheArchiveNorFromDisk) {
    ASSERT_EQ(enable_error(zips() / "py_stored.zip"), "");
    // The loose a.txt sits in the working directory: a refused entry must not fall
    // back to it.
    char old_cwd[4096];
    ASSERT_TRUE(getcwd(old_cwd, sizeof old_cwd));
    ASSERT_EQ(chdir((zips() / "src").c_str()), 0);
    StreamPtr stored = stream_open("a.txt");
    StreamPtr empty = stream_open("empty.txt");
    StreamPtr disk = stream_open("~/../src/a.txt");  // not in the archive: from disk
    ASSERT_EQ(chdir(old_cwd), 0);
    EXPECT_FALSE(stored);
    ASSERT_TRUE(empty) << "an empty stored file has nothing to inflate";
    EXPECT_EQ(stream_size(empty.get()), 0);
    EXPECT_FALSE(disk) << "\"~/\" names are archive names, not disk paths";
}

TEST_F(ArchiveTest, ArchiveCommentMakesTheZipUnreadable) {
    const std::string path = zips() / "py_comment.zip";
    EXPECT_EQ(enable_error(path),
              "Error: Can't load " + path + " archive file\nSuported formats are RPK and ZIP.");
    EXPECT_FALSE(archive_mode());
}

// Little-endian fields of a ZIP image, for building damaged copies.
uint32_t get(const std::string& z, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(z[at + i]);
    return v;
}
void put(std::string& z, size_t at, int bytes, uint32_t v) {
    for (int i = 0; i < bytes; ++i, v >>= 8) z[at + i] = static_cast<char>(v & 0xff);
}
size_t end_record(const std::string& z) {
    return z.size() - 22;
}
// The central directory header of entry i.
size_t central(const std::string& z, int i) {
    size_t at = get(z, end_record(z) + 16, 4);
    for (; i > 0; --i) at += 46 + get(z, at + 28, 2) + get(z, at + 30, 2) + get(z, at + 32, 2);
    return at;
}
// The start of entry i's compressed data.
size_t data_of(const std::string& z, int i) {
    size_t local = get(z, central(z, i) + 42, 4);
    return local + 30 + get(z, local + 26, 2) + get(z, local + 28, 2);
}

struct DamageCase {
    const char* what;
    std::function<void(std::string&)> damage;
    bool opens;           // whether the archive still opens
    const char* refused;  // then: the entry that must fail to open (the others still read)
};

std::vector<DamageCase> damage_cases() {
    auto truncate = [](size_t keep) { return [keep](std::string& z) { z.resize(keep); }; };
    return {
        {"too short for an end record", truncate(21), false, nullptr},
        {"truncated inside the data", [](std::string& z) { z.resize(z.size() / 2); }, false,
         nullptr},
        {"last byte missing", [](std::string& z) { z.pop_back(); }, false, nullptr},
        {"directory offset past the end",
         [](std::string& z) { put(z, end_record(z) + 16, 4, static_cast<uint32_t>(z.size() + 1)); },
         false, nullptr},
        {"more entries than the directory holds",
         [](std::string& z) { put(z, end_record(z) + 8, 2, 5); }, false, nullptr},
        {"name of 1024 bytes", [](std::string& z) { put(z, central(z, 1) + 28, 2, 1024); }, false,
         nullptr},
        {"name running past the end", [](std::string& z) { put(z, central(z, 3) + 28, 2, 1000); },
         false, nullptr},
        {"extra field running past the end",
         [](std::string& z) { put(z, central(z, 3) + 30, 2, 60000); }, false, nullptr},
        {"local header outside the file",
         [](std::string& z) {
             put(z, central(z, 1) + 42, 4, static_cast<uint32_t>(z.size() - 29));
         },
         false, nullptr},
        {"declared size one byte short",
         [](std::string& z) { put(z, central(z, 0) + 24, 4, get(z, central(z, 0) + 24, 4) - 1); },
         true, "a.txt"},
        {"declared size one byte long",
         [](std::string& z) { put(z, central(z, 0) + 24, 4, get(z, central(z, 0) + 24, 4) + 1); },
         true, "a.txt"},
        {"declared size of 4 GiB",
         [](std::string& z) { put(z, central(z, 1) + 24, 4, 0xFFFFFFFF); }, true, "dir/b.bin"},
        {"local signature broken", [](std::string& z) { z[get(z, central(z, 1) + 42, 4)] = 'X'; },
         true, "dir/b.bin"},
        {"deflate data damaged",
         [](std::string& z) {
             for (size_t i = 0; i < 16; ++i) z[data_of(z, 0) + i] = '\xff';
         },
         true, "a.txt"},
    };
}

class ZipDamaged : public ArchiveTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(ZipDamaged, RefusedWithoutReadingOutside) {
    const DamageCase& c = GetParam();
    std::string z = read_file(zips() / "py_deflated.zip");
    ASSERT_GT(z.size(), 100u);
    c.damage(z);
    const std::string path = dir / "damaged.zip";
    write_file(path, z);
    const std::string error = enable_error(path);
    if (!c.opens) {
        EXPECT_EQ(error,
                  "Error: Can't load " + path + " archive file\nSuported formats are RPK and ZIP.");
        EXPECT_TRUE(state().archives.empty());
        return;
    }
    ASSERT_EQ(error, "");
    for (const char* name : kNames) {
        StreamPtr s = stream_open(name);
        if (std::string(name) == c.refused) {
            EXPECT_FALSE(s) << name;
        } else {
            ASSERT_TRUE(s) << name;
            EXPECT_TRUE(read_all(s.get()) == source(name)) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ZipDamaged, ::testing::ValuesIn(damage_cases()),
                         [](const auto& info) {
                             std::string n = info.param.what;
                             for (char& ch : n) {
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return n;
                         });

// A ZIP image with one entry whose data and declared size are given as they are.
std::string one_entry_zip(const std::string& name, uint16_t method, uint32_t size,
                          const std::string& data) {
    std::string local(30, '\0'), central_header(46, '\0'), end(22, '\0');
    put(local, 0, 4, 0x04034B50);
    put(local, 8, 2, method);
    put(local, 22, 4, size);
    put(local, 26, 2, static_cast<uint32_t>(name.size()));
    put(central_header, 0, 4, 0x02014B50);
    put(central_header, 10, 2, method);
    put(central_header, 24, 4, size);
    put(central_header, 28, 2, static_cast<uint32_t>(name.size()));
    const size_t directory = local.size() + name.size() + data.size();
    put(end, 0, 4, 0x06054B50);
    put(end, 8, 2, 1);
    put(end, 16, 4, static_cast<uint32_t>(directory));
    return local + name + data + central_header + name + end;
}

// A deflate stream that is still going when the file ends (an unfinished stored block)
// is damaged, even when the bytes that were there fill the declared size exactly.
TEST_F(ArchiveTest, DeflateStreamEndingWithTheFileIsRefused) {
    const std::string block = std::string("\x00\xff\xff\x00\x00", 5) + std::string(100, 'x');
    const std::string path = dir / "unfinished.zip";
    // Inflating reads on into the directory and end record: 46 + 5 + 22 more bytes.
    const uint32_t available = static_cast<uint32_t>(block.size() - 5 + 46 + 5 + 22);
    write_file(path, one_entry_zip("t.txt", 8, available, block));
    ASSERT_EQ(enable_error(path), "");
    EXPECT_FALSE(stream_open("t.txt"));

    // The same block finished (BFINAL set, its true length) reads back.
    std::string done = std::string("\x01\x64\x00\x9b\xff", 5) + std::string(100, 'x');
    write_file(path, one_entry_zip("t.txt", 8, 100, done));
    ASSERT_EQ(enable_error(path), "");
    StreamPtr s = stream_open("t.txt");
    ASSERT_TRUE(s);
    EXPECT_EQ(read_all(s.get()), std::string(100, 'x'));
}

// The longest name the reader takes is 1023 bytes; the next is refused above.
TEST_F(ArchiveTest, NameOf1023BytesIsRead) {
    const std::string name = std::string(1019, 'n') + ".txt";
    const std::string path = dir / "long.zip";
    std::string cmd =
        "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w',"
        "zipfile.ZIP_DEFLATED); z.writestr(sys.argv[2], b'long name'*50); "
        "z.close()\" '" +
        path + "' " + name;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_EQ(enable_error(path), "");
    StreamPtr s = stream_open(name);
    ASSERT_TRUE(s);
    std::string expected;
    for (int i = 0; i < 50; ++i) expected += "long name";
    EXPECT_EQ(read_all(s.get()), expected);
}

}  // namespace
}  // namespace zor::archive::testing
