// Real sound and music files from disk, from a ZIP and from an RPK, and files that are
// missing, cut short, corrupt or mislabelled: each gives its message or plays, and the
// mixer goes on working afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "archive/archive.h"
#include "media/audio_test_support.h"
#include "media/voc.h"
#include "media/wave_check.h"

namespace zor::media::testing {
namespace {

using test::run_script;

// Files from the Debian packages that scripts/install-deps installs.
const char* const kOgg = "/usr/share/sounds/freedesktop/stereo/complete.oga";
const char* const kMod = "/usr/share/games/tecnoballz/musics/high-score.mod";
const char* const kPng = "/usr/share/games/tecnoballz/hires/font_score.png";

class FilesTest : public DiskAudioTest {
   protected:
    void SetUp() override {
        DiskAudioTest::SetUp();
        archive::reset();  // no archive and no archive directory left by another test
        for (const char* f : {kOgg, kMod})
            ASSERT_FALSE(read_file(f).empty()) << f << " missing: run scripts/install-deps";
    }
    // The same file on disk as `name`, and as `inside/name` in a.zip and a.rpk.
    void pack(const std::string& name, const std::string& bytes) {
        write_file(dir_.file(name), bytes);
        std::string cmd = "cd '" + dir_.path() + "' && mkdir -p inside && cp '" + name +
                          "' inside/ && zip -q a.zip 'inside/" + name + "' && rm -r inside";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        write_file(dir_.file("a.rpk"), rpk_entry("other.bin", std::string(1000, 'x')) +
                                           rpk_entry("inside/" + name, bytes));
    }
    // What a script makes of the file from each source; `play` is the tags after the load.
    std::vector<std::vector<int16_t>> from_each_source(const std::string& kind,
                                                       const std::string& name,
                                                       const std::string& play, int listen_ms) {
        std::vector<std::vector<int16_t>> outs;
        const std::string var = kind == "SOUND" ? "s" : "m";
        const std::string sources[][2] = {{"", name},
                                          {"<ENABLE_RPK \"a.zip\">", "inside/" + name},
                                          {"<ENABLE_RPK \"a.rpk\"><CHDIR \"inside\">", name}};
        int n = 0;
        for (const auto& src : sources) {
            restart("out" + std::to_string(n++) + ".raw");
            auto r = run_script("<" + kind + " " + var + ">" + src[0] + "<LOAD_" + kind + " " +
                                var + ", \"" + src[1] + "\">" + play + "<EXIT>");
            EXPECT_EQ(r.error, "NO ERROR\n") << src[0];
            if (listen_ms > 0) {
                let_play(listen_ms);
            } else {
                EXPECT_TRUE(wait_quiet());
            }
            outs.push_back(finish().from_first_sound());
        }
        return outs;
    }
};

// The sound from the archive is the sound from the disk, sample for sample, over the
// part that every run played.
void expect_same_sound(const std::vector<std::vector<int16_t>>& outs, size_t at_least) {
    size_t common = outs[0].size();
    for (const auto& o : outs) common = std::min(common, o.size());
    ASSERT_GE(common, at_least);
    for (size_t k = 1; k < outs.size(); ++k)
        for (size_t i = 0; i < common; ++i)
            ASSERT_EQ(outs[k][i], outs[0][i]) << "source " << k << " sample " << i;
}

TEST_F(FilesTest, OggMusicFromDiskZipAndRpk) {
    pack("tune.ogg", read_file(kOgg));
    auto outs = from_each_source("MUSIC", "tune.ogg", "<PLAY_MUSIC m, 1>", 0);
    expect_same_sound(outs, 2 * 44100 / 2);  // more than half a second of stereo sound
    for (const auto& o : outs) EXPECT_LT(o.size(), 2u * 44100 * 3);  // once: under 3 s
}

TEST_F(FilesTest, OggSoundFromDiskZipAndRpk) {
    pack("tune.ogg", read_file(kOgg));
    auto outs = from_each_source("SOUND", "tune.ogg", "<PLAY_SOUND s, 2>", 0);
    expect_same_sound(outs, 2 * 44100);
}

TEST_F(FilesTest, TrackerMusicFromDiskZipAndRpk) {
    pack("song.mod", read_file(kMod));
    auto outs = from_each_source("MUSIC", "song.mod", "<PLAY_MUSIC m, 0>", 600);
    expect_same_sound(outs, 2 * 44100 / 4);
    Output o;
    o.s = outs[0];
    EXPECT_GT(o.peak(), 1000);
}

TEST_F(FilesTest, ArchiveStreamOutlivesTheArchive) {
    // The music goes on from its archive entry after DISABLE_RPK and while other entries
    // are read, and it sounds the same as from the disk.
    pack("tune.ogg", read_file(kOgg));
    auto disk = from_each_source("MUSIC", "tune.ogg", "<PLAY_MUSIC m, 1>", 0)[0];
    archive::reset();
    write_file(dir_.file("b.rpk"),
               rpk_entry("inside/tune.ogg", read_file(kOgg)) +
                   rpk_entry("other.wav", wav_bytes(sine(500, 100, 2), 2, 44100)));
    restart("late.raw");
    auto r = run_script(
        "<ENABLE_RPK \"b.rpk\"><MUSIC m><SOUND o><INT i><LOAD_MUSIC m, \"inside/tune.ogg\">"
        "<PLAY_MUSIC m, 1><FOR i, 0, i+1><IFS i, 20>{ <LOAD_SOUND o, \"other.wav\"> }"
        "<DISABLE_RPK><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    ASSERT_TRUE(wait_quiet());
    auto late = finish().from_first_sound();
    expect_same_sound({disk, late}, 2 * 44100 / 2);
}

TEST_F(FilesTest, LargeArchiveEntryStreamsFromTheArchiveFile) {
    // An entry of 25 MiB or more is not copied into memory: the mixer's thread reads it
    // from the archive file while the script reads other entries of the same archive and
    // then disables archive mode. The music plays on, whole and without gaps.
    // 10 ms of a 1000 Hz tone, ten whole periods, repeated for 150 s.
    const std::string block = wav_bytes(sine(1000, 8000, 0.01), 2, 44100).substr(44);
    std::string data;
    for (int i = 0; i < 15000; ++i) data += block;
    std::string big = wav_bytes({}, 2, 44100, static_cast<int64_t>(data.size())) + data;
    for (int k = 0; k < 4; ++k)  // the RIFF length
        big[static_cast<size_t>(4 + k)] = static_cast<char>((big.size() - 8) >> (8 * k));
    ASSERT_GE(big.size(), 25u << 20);
    archive::reset();
    write_file(dir_.file("big.rpk"),
               rpk_entry("big.wav", big) +
                   rpk_entry("other.wav", wav_bytes(sine(500, 100, 0.5), 2, 44100)));
    auto r = run_script(
        "<ENABLE_RPK \"big.rpk\"><MUSIC m><SOUND o><INT i><LOAD_MUSIC m, \"big.wav\">"
        "<PLAY_MUSIC m, 1><FOR i, 0, i+1><IFS i, 20>{ <LOAD_SOUND o, \"other.wav\"> }"
        "<DISABLE_RPK><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    let_play(1500);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    Output o = finish();
    EXPECT_GE(o.sound_span(), 2u * 44100);
    EXPECT_LE(o.longest_gap(), 1u);  // the tone's zero crossings fall on samples
    EXPECT_EQ(o.peak(), 8000);
    EXPECT_NEAR(o.frequency(), 1000, 2);
}

struct BadFile {
    const char* what;
    const char* command;  // LOAD_SOUND or LOAD_MUSIC
    const char* name;
    std::string (*bytes)();  // null: no such file
    const char* error;
    bool play = false;  // music that loads is played for a few of the mixer's buffers
};

std::string wav_tone() {
    return wav_bytes(sine(440, 4000, 0.2), 2, 44100);
}
std::string png_bytes() {
    return read_file(kPng);
}
std::string garbage() {
    std::string s;
    for (int i = 0; i < 5000; ++i) s.push_back(static_cast<char>((i * 7919) >> 3));
    return s;
}
std::string ogg_head() {
    return read_file(kOgg).substr(0, 3000);
}
std::string wav_truncated() {
    return wav_tone().substr(0, 1000);
}
std::string wav_lying_size() {
    std::string s = wav_tone();
    s.replace(40, 4, "\xf0\xff\xff\x7f", 4);  // the data chunk claims 2 GiB
    return s;
}
std::string wav_no_channels() {
    std::string s = wav_tone();
    s.replace(22, 2, std::string("\0\0", 2));
    return s;
}
std::string wav_no_rate() {
    std::string s = wav_tone();
    s.replace(24, 4, std::string("\0\0\0\0", 4));
    return s;
}
std::string wav_odd_bits() {
    std::string s = wav_tone();
    s.replace(34, 2, std::string("\x07\0", 2));
    return s;
}
template <uint32_t rate>
std::string wav_rate() {
    std::string s = wav_tone();
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(24 + i)] = static_cast<char>(rate >> (8 * i));
    return s;
}
std::string wav_no_format() {
    std::string s = wav_tone();
    s.replace(12, 4, "junk");
    return s;
}
std::string wav_8k_mono() {
    std::vector<int16_t> mono;
    auto st = sine(440, 4000, 0.2, 8000);
    for (size_t i = 0; i < st.size(); i += 2) mono.push_back(st[i]);
    return wav_bytes(mono, 1, 8000);
}
std::string wav_header_only() {
    return wav_tone().substr(0, 44);
}
std::string empty() {
    return "";
}
std::string wav_many_channels() {
    std::string s = wav_tone();
    s.replace(22, 2, std::string("\x00\x1f", 2));  // 7936 channels
    return s;
}
std::string wav_256_channels() {
    std::string s = wav_tone();
    s.replace(22, 2, std::string("\x00\x01", 2));  // 0 in the library's byte
    return s;
}
std::string wav_other_chunk_first() {
    std::string s = wav_tone();
    s.insert(12, std::string("sIST\x04\0\0\0abcd", 12));  // neither LIST nor fact
    return s;
}
std::string wav_chunk_past_end_before_data() {
    // A chunk between the format and data chunks claims more than the file holds.
    std::string s = wav_tone().substr(0, 200);
    s.insert(36, std::string("junk\x00\x00\x10\x00", 8));
    return s;
}
std::string wav_list_first() {
    std::string s = wav_tone();
    s.insert(12, std::string("LIST\x04\0\0\0abcd", 12));
    return s;
}
// A mono 16-bit AIFF tone at 22050 Hz; `before` goes between the header and COMM.
std::string aiff(const std::string& before = "", bool with_data = true) {
    auto be = [](uint64_t v, int n) {
        std::string out;
        for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
        return out;
    };
    std::string data;
    auto frames = sine(440, 4000, 0.2, 22050);
    for (size_t i = 0; i < frames.size(); i += 2)  // the left channel only
        data += be(static_cast<uint16_t>(frames[i]), 2);
    std::string comm = be(1, 2) + be(static_cast<uint32_t>(data.size() / 2), 4) + be(16, 2) +
                       std::string("\x40\x0d\xac\x44\0\0\0\0\0\0", 10);  // 22050.0
    std::string body = "AIFF" + before + "COMM" + be(18, 4) + comm;
    if (with_data) body += "SSND" + be(static_cast<uint32_t>(data.size() + 8), 4) + be(0, 8) + data;
    return "FORM" + be(static_cast<uint32_t>(body.size()), 4) + body;
}
std::string aiff_ok() {
    return aiff();
}
std::string aiff_chunk_past_end() {
    // A chunk claiming more bytes than the file has, before the sound data chunk.
    return aiff(std::string("NAME\x00\x10\x00\x00", 8) + "seed", false);
}
std::string aiff_misnamed_data() {
    // The sound data chunk's name damaged and the file cut inside it: the readers look
    // for the chunk past the end.
    std::string s = aiff();
    s.replace(s.find("SSND"), 4, "SSN@");
    return s.substr(0, s.size() / 2);
}
std::string aiff_no_data() {
    return aiff("", false);
}
std::string aiff_cut_short() {
    // The format chunk's frame count claims more sound than the file holds.
    std::string s = aiff();
    return s.substr(0, s.size() - 1000);
}
std::string aiff_offset_past_end() {
    // The sound data chunk's offset puts the sound past the end of the file.
    std::string s = aiff();
    s[s.find("SSND") + 8] = 0x10;
    return s;
}
std::string aiff_24_bits() {
    std::string s = aiff();
    s[s.find("COMM") + 15] = 24;
    return s;
}
// An 8-bit 8SVX sound at 8000 Hz; its body chunk claims `extra` bytes more than it has.
std::string svx(uint32_t extra) {
    auto be = [](uint64_t v, int n) {
        std::string out;
        for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
        return out;
    };
    std::string data;
    for (int i = 0; i < 4000; ++i) data.push_back(static_cast<char>(i % 40 < 20 ? 60 : -60));
    std::string vhdr = be(data.size(), 4) + be(0, 4) + be(0, 4) + be(8000, 2) + be(1, 1) +
                       be(0, 1) + be(0x10000, 4);
    std::string body = "8SVXVHDR" + be(vhdr.size(), 4) + vhdr + "BODY" +
                       be(static_cast<uint32_t>(data.size() + extra), 4) + data;
    return "FORM" + be(body.size(), 4) + body;
}
// An 8-bit mono Creative Voice sound at 8000 Hz, its data block after `before`.
std::string voc(const std::string& before = "") {
    std::string data;
    for (int i = 0; i < 4000; ++i) data.push_back(static_cast<char>(i % 40 < 20 ? 188 : 68));
    const uint32_t n = static_cast<uint32_t>(data.size() + 2);
    std::string block = {1, static_cast<char>(n), static_cast<char>(n >> 8),
                         static_cast<char>(n >> 16), static_cast<char>(256 - 125), 0};
    return std::string("Creative Voice File\x1a\x1a\0\x0a\x01\x29\x11", 26) + before + block +
           data + std::string(1, '\0');
}
std::string voc_ok() {
    return voc();
}
std::string voc_mono_extended_first() {
    // An extended block saying mono before any data block.
    return voc(std::string("\x08\x04\0\0\x00\xf0\0\0", 8));
}
std::string voc_block_past_end() {
    std::string s = voc();
    return s.substr(0, s.size() - 500);
}
std::string aiff_with_rate(const char (&rate)[11]) {
    std::string s = aiff();
    s.replace(s.find("COMM") + 16, 10, rate, 10);
    return s;
}
std::string aiff_44100() {
    return aiff_with_rate("\x40\x0e\xac\x44\0\0\0\0\0\0");
}
std::string aiff_rate_read_as_0() {
    // Found by fuzzing: an exponent of 2^78 over a small mantissa is about 200 kHz, but
    // the readers take exponents only up to 2^28 and read this rate as 0, on which the
    // converter writes past its table and the audio thread jumps to a garbage address.
    return aiff_with_rate("\x40\x4d\0\0\x01\x86\x41\x49\x46\x46");
}
std::string form_magic_only() {
    return "FORMAIFF";
}
std::string svx_ok() {
    return svx(0);
}
std::string svx_cut_short() {
    return svx(1000);
}
// FLAC: the tone encoded by the flac tool (installed with the test data), and headers
// whose stream information is missing or impossible.
std::string flac_of(const std::string& wave) {
    char dir[] = "/tmp/zorflac-XXXXXX";
    if (!mkdtemp(dir)) return "";
    const std::string wav = std::string(dir) + "/t.wav", flac = std::string(dir) + "/t.flac";
    write_file(wav, wave);
    std::string out;
    if (std::system(("flac -s -f -o '" + flac + "' '" + wav + "'").c_str()) == 0)
        out = read_file(flac);
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    return out;
}
std::string flac_tone() {
    return flac_of(wav_tone());
}
// The stream information's smallest and largest block sizes set to 65535: the mixer's
// reader sized its buffers from them and wrote past them.
std::string flac_block_size_65535() {
    std::string s = flac_tone();
    if (s.size() > 12) s.replace(8, 4, "\xff\xff\xff\xff", 4);
    return s;
}
// Half a second of a 440 Hz stereo tone, samples truncated, encoded by the flac tool;
// then one byte of a frame changed and the file cut short after it. Found by mutating
// this file: the mixer's reader wrote past its buffer decoding the first as a sound,
// and freed memory twice playing the second as music.
std::string flac_damaged(size_t at, char value, size_t cut) {
    std::string data;
    for (int i = 0; i < 44100 / 2; ++i) {
        const auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 44100));
        put16(data, static_cast<uint16_t>(v));
        put16(data, static_cast<uint16_t>(v));
    }
    std::string wave = "RIFF";
    put32(wave, static_cast<uint32_t>(36 + data.size()));
    wave += "WAVEfmt ";
    put32(wave, 16);
    for (unsigned v : {1u, 2u}) put16(wave, v);
    for (uint32_t v : {44100u, 44100u * 4}) put32(wave, v);
    for (unsigned v : {4u, 16u}) put16(wave, v);
    wave += "data";
    put32(wave, static_cast<uint32_t>(data.size()));
    std::string s = flac_of(wave + data);
    if (s.size() < cut) return "";
    s[at] = value;
    return s.substr(0, cut);
}
std::string flac_damaged_sound() {
    return flac_damaged(9381, static_cast<char>(189), 13210);
}
std::string flac_damaged_music() {
    return flac_damaged(10347, static_cast<char>(130), 13284);
}
// Ogg pages carry a CRC of their own; a damaged page is given a right one, as a file
// damaged before it was packed would have.
uint32_t ogg_crc(const std::string& page) {
    uint32_t crc = 0;
    for (unsigned char c : page) {
        crc ^= uint32_t{c} << 24;
        for (int k = 0; k < 8; ++k) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}
// A freedesktop sound with one bit of its Vorbis setup header flipped: the mixer's music
// player decoded on past the first error and the Vorbis decoder divided by zero.
std::string ogg_damaged_setup() {
    std::string s = read_file("/usr/share/sounds/freedesktop/stereo/bell.oga");
    const size_t page = 58, page_end = 3829;  // the second page, holding the setup header
    if (s.size() < page_end || s.compare(page, 4, "OggS") != 0) return "";
    s[1468] = static_cast<char>(s[1468] ^ 1);
    s.replace(page + 22, 4, std::string(4, '\0'));
    uint32_t crc = ogg_crc(s.substr(page, page_end - page));
    for (int k = 0; k < 4; ++k) s[page + 22 + k] = static_cast<char>(crc >> (8 * k));
    return s;
}
// Compressed WAVE files: IMA ADPCM (format 0x11, 505 samples a 256-byte block) and
// Microsoft ADPCM (format 2, with its seven standard coefficient pairs), one block of
// silence, with the block size given.
std::string adpcm_wave(unsigned tag, unsigned block) {
    std::string fmt;
    for (unsigned v : {tag, 1u}) put16(fmt, v);
    for (uint32_t v : {22050u, 22050u * 256 / 505}) put32(fmt, v);
    for (unsigned v : {block, 4u}) put16(fmt, v);
    if (tag == 0x11) {
        for (unsigned v : {2u, 505u}) put16(fmt, v);
    } else {
        for (int v : {32, 500, 7, 256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232})
            put16(fmt, static_cast<unsigned>(v) & 0xffff);
    }
    std::string s = "RIFF";
    put32(s, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + 256));
    s += "WAVEfmt ";
    put32(s, static_cast<uint32_t>(fmt.size()));
    s += fmt + "data";
    put32(s, 256);
    return s + std::string(256, '\0');
}
std::string ima_adpcm_block_0() {
    return adpcm_wave(0x11, 0);
}
std::string ima_adpcm_ok() {
    return adpcm_wave(0x11, 256);
}
std::string ms_adpcm_block_0() {
    return adpcm_wave(2, 0);
}
std::string flac_stream_info(unsigned rate, unsigned block_type) {
    std::string s = "fLaC";
    s += static_cast<char>(0x80 | block_type);  // the last metadata block
    s += std::string("\0\0\x22", 3);            // 34 bytes
    std::string info(34, '\0');
    info[0] = info[2] = 0x10;  // block sizes 4096
    info[10] = static_cast<char>(rate >> 12);
    info[11] = static_cast<char>(rate >> 4);
    info[12] = static_cast<char>((rate & 0xf) << 4 | 1 << 1 | 0);  // two channels
    info[13] = static_cast<char>(15 << 4);                          // 16 bits
    return s + info + std::string(64, '\0');
}
std::string flac_rate_0() {
    return flac_stream_info(0, 0);
}
std::string flac_no_stream_info() {
    return flac_stream_info(44100, 22);  // a reserved block type first
}
std::string mod_file() {
    return read_file(kMod);
}

class BadInputTest : public DiskAudioTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadInputTest, GivesItsMessageAndTheMixerGoesOn) {
    const BadFile& b = GetParam();
    if (b.bytes) write_file(dir_.file(b.name), b.bytes());
    const bool sound = std::string(b.command) == "LOAD_SOUND";
    auto r = run_script(std::string("<ENABLE_ERROR_CATCHING><SOUND s><MUSIC m><") + b.command +
                        (sound ? " s" : " m") + ", \"" + b.name + "\"><EXIT>");
    EXPECT_EQ(r.error, b.error) << b.what;
    if (b.play && !sound && audio().musics.at(0).loaded) {
        r = run_script("<MUSIC m><PLAY_MUSIC m, 1><EXIT>");
        let_play(400);
        Mix_HaltMusic();
    }
    if (std::string(b.error) != "NO ERROR\n") {
        // A failed load leaves the slot empty.
        EXPECT_FALSE(sound ? audio().sounds.at(0).loaded : audio().musics.at(0).loaded);
    }
    // And the mixer still plays: a tone loaded afterwards is heard, and playing ends.
    write_file(dir_.file("ok.wav"), wav_bytes(sine(1000, 8000, 0.1), 2, 44100));
    r = run_script("<SOUND t><LOAD_SOUND t, \"ok.wav\"><PLAY_SOUND t, 1><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    ASSERT_TRUE(wait_quiet()) << b.what << ": the mixer hangs";
    EXPECT_EQ(finish().peak(), 8000) << b.what;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadInputTest,
    ::testing::Values(
        BadFile{"missing sound", "LOAD_SOUND", "missing.wav", nullptr,
                "Error: Couldn't load sound 'missing.wav'.\n"},
        BadFile{"missing music", "LOAD_MUSIC", "missing.ogg", nullptr,
                "Error: Couldn't load music 'missing.ogg'\n"},
        BadFile{"a folder", "LOAD_MUSIC", ".", nullptr, "Error: Couldn't load music '.'\n"},
        BadFile{"empty sound", "LOAD_SOUND", "empty.wav", empty,
                "Error: Couldn't load sound 'empty.wav'.\n"},
        BadFile{"empty music", "LOAD_MUSIC", "empty.ogg", empty,
                "Error: Couldn't load music 'empty.ogg'\n"},
        BadFile{"png named .ogg, sound", "LOAD_SOUND", "pic.ogg", png_bytes,
                "Error: Couldn't load sound 'pic.ogg'.\n"},
        BadFile{"png named .ogg, music", "LOAD_MUSIC", "pic.ogg", png_bytes,
                "Error: Couldn't load music 'pic.ogg'\n"},
        BadFile{"png named .wav, music", "LOAD_MUSIC", "pic.wav", png_bytes,
                "Error: Couldn't load music 'pic.wav'\n"},
        BadFile{"garbage sound", "LOAD_SOUND", "noise.wav", garbage,
                "Error: Couldn't load sound 'noise.wav'.\n"},
        BadFile{"garbage music", "LOAD_MUSIC", "noise.mod", garbage,
                "Error: Couldn't load music 'noise.mod'\n"},
        BadFile{"cut ogg sound", "LOAD_SOUND", "cut.ogg", ogg_head,
                "Error: Couldn't load sound 'cut.ogg'.\n"},
        BadFile{"cut ogg music", "LOAD_MUSIC", "cut.ogg", ogg_head,
                "Error: Couldn't load music 'cut.ogg'\n"},
        BadFile{"cut wav sound", "LOAD_SOUND", "cut.wav", wav_truncated,
                "Error: Couldn't load sound 'cut.wav'.\n"},
        BadFile{"wav claiming 2 GiB, sound", "LOAD_SOUND", "lie.wav", wav_lying_size,
                "Error: Couldn't load sound 'lie.wav'.\n"},
        BadFile{"wav claiming 2 GiB, music", "LOAD_MUSIC", "lie.wav", wav_lying_size, "NO ERROR\n"},
        BadFile{"wav of no channels", "LOAD_SOUND", "mono0.wav", wav_no_channels,
                "Error: Couldn't load sound 'mono0.wav'.\n"},
        BadFile{"wav of no channels, music", "LOAD_MUSIC", "mono0.wav", wav_no_channels,
                "Error: Couldn't load music 'mono0.wav'\n"},
        BadFile{"wav of rate 0", "LOAD_SOUND", "rate0.wav", wav_no_rate,
                "Error: Couldn't load sound 'rate0.wav'.\n"},
        BadFile{"wav of 7-bit samples", "LOAD_SOUND", "bits7.wav", wav_odd_bits,
                "Error: Couldn't load sound 'bits7.wav'.\n"},
        BadFile{"wav header only", "LOAD_SOUND", "head.wav", wav_header_only,
                "Error: Couldn't load sound 'head.wav'.\n"},
        BadFile{"wav header only, music", "LOAD_MUSIC", "head.wav", wav_header_only, "NO ERROR\n"},
        BadFile{"wav of rate 0, music", "LOAD_MUSIC", "rate0.wav", wav_no_rate,
                "Error: Couldn't load music 'rate0.wav'\n"},
        BadFile{"wav of 10 Hz", "LOAD_SOUND", "r10.wav", wav_rate<10>,
                "Error: Couldn't load sound 'r10.wav'.\n"},
        BadFile{"wav of 10 Hz, music", "LOAD_MUSIC", "r10.wav", wav_rate<10>,
                "Error: Couldn't load music 'r10.wav'\n"},
        BadFile{"wav of 100 MHz", "LOAD_SOUND", "r1e8.wav", wav_rate<100000000>,
                "Error: Couldn't load sound 'r1e8.wav'.\n"},
        BadFile{"wav of 100 MHz, music", "LOAD_MUSIC", "r1e8.wav", wav_rate<100000000>,
                "Error: Couldn't load music 'r1e8.wav'\n"},
        BadFile{"wav with no format chunk", "LOAD_SOUND", "nofmt.wav", wav_no_format,
                "Error: Couldn't load sound 'nofmt.wav'.\n"},
        BadFile{"wav of 8 kHz mono plays", "LOAD_SOUND", "low.wav", wav_8k_mono, "NO ERROR\n"},
        BadFile{"wav of 7936 channels", "LOAD_SOUND", "many.wav", wav_many_channels,
                "Error: Couldn't load sound 'many.wav'.\n"},
        BadFile{"wav of 7936 channels, music", "LOAD_MUSIC", "many.wav", wav_many_channels,
                "Error: Couldn't load music 'many.wav'\n"},
        BadFile{"wav of 256 channels", "LOAD_SOUND", "c256.wav", wav_256_channels,
                "Error: Couldn't load sound 'c256.wav'.\n"},
        BadFile{"wav of 256 channels, music", "LOAD_MUSIC", "c256.wav", wav_256_channels,
                "Error: Couldn't load music 'c256.wav'\n"},
        BadFile{"wav with another chunk before the format", "LOAD_SOUND", "other.wav",
                wav_other_chunk_first, "Error: Couldn't load sound 'other.wav'.\n"},
        BadFile{"wav with another chunk before the format, music", "LOAD_MUSIC", "other.wav",
                wav_other_chunk_first, "Error: Couldn't load music 'other.wav'\n"},
        BadFile{"wav with a chunk past the end before the data", "LOAD_SOUND", "far.wav",
                wav_chunk_past_end_before_data, "Error: Couldn't load sound 'far.wav'.\n"},
        BadFile{"wav with a chunk past the end before the data, music", "LOAD_MUSIC", "far.wav",
                wav_chunk_past_end_before_data, "Error: Couldn't load music 'far.wav'\n"},
        BadFile{"wav with a LIST chunk first plays", "LOAD_SOUND", "list.wav", wav_list_first,
                "NO ERROR\n"},
        BadFile{"wav with a LIST chunk first plays as music", "LOAD_MUSIC", "list.wav",
                wav_list_first, "NO ERROR\n"},
        BadFile{"aiff plays", "LOAD_SOUND", "ok.aiff", aiff_ok, "NO ERROR\n"},
        BadFile{"aiff plays as music", "LOAD_MUSIC", "ok.aiff", aiff_ok, "NO ERROR\n"},
        BadFile{"aiff chunk past the end", "LOAD_SOUND", "past.aiff", aiff_chunk_past_end,
                "Error: Couldn't load sound 'past.aiff'.\n"},
        BadFile{"aiff chunk past the end, music", "LOAD_MUSIC", "past.aiff", aiff_chunk_past_end,
                "Error: Couldn't load music 'past.aiff'\n"},
        BadFile{"aiff with a damaged chunk name", "LOAD_SOUND", "bad.aiff", aiff_misnamed_data,
                "Error: Couldn't load sound 'bad.aiff'.\n"},
        BadFile{"aiff with a damaged chunk name, music", "LOAD_MUSIC", "bad.aiff",
                aiff_misnamed_data, "Error: Couldn't load music 'bad.aiff'\n"},
        BadFile{"aiff without sound data", "LOAD_SOUND", "nodata.aiff", aiff_no_data,
                "Error: Couldn't load sound 'nodata.aiff'.\n"},
        BadFile{"aiff cut short", "LOAD_SOUND", "short.aiff", aiff_cut_short,
                "Error: Couldn't load sound 'short.aiff'.\n"},
        BadFile{"aiff with its sound past the end", "LOAD_SOUND", "off.aiff",
                aiff_offset_past_end, "Error: Couldn't load sound 'off.aiff'.\n"},
        BadFile{"8svx plays", "LOAD_SOUND", "ok.8svx", svx_ok, "NO ERROR\n"},
        BadFile{"8svx cut short", "LOAD_SOUND", "short.8svx", svx_cut_short,
                "Error: Couldn't load sound 'short.8svx'.\n"},
        BadFile{"voc plays", "LOAD_SOUND", "ok.voc", voc_ok, "NO ERROR\n"},
        BadFile{"voc with a mono extended block first plays", "LOAD_SOUND", "ext.voc",
                voc_mono_extended_first, "NO ERROR\n"},
        BadFile{"voc with a block past the end", "LOAD_SOUND", "cut.voc", voc_block_past_end,
                "Error: Couldn't load sound 'cut.voc'.\n"},
        BadFile{"flac plays", "LOAD_SOUND", "ok.flac", flac_tone, "NO ERROR\n"},
        BadFile{"flac plays as music", "LOAD_MUSIC", "ok.flac", flac_tone, "NO ERROR\n"},
        BadFile{"flac of rate 0", "LOAD_SOUND", "rate0.flac", flac_rate_0,
                "Error: Couldn't load sound 'rate0.flac'.\n"},
        BadFile{"flac of rate 0, music", "LOAD_MUSIC", "rate0.flac", flac_rate_0,
                "Error: Couldn't load music 'rate0.flac'\n"},
        BadFile{"flac without its stream information", "LOAD_SOUND", "noinfo.flac",
                flac_no_stream_info, "Error: Couldn't load sound 'noinfo.flac'.\n"},
        BadFile{"flac without its stream information, music", "LOAD_MUSIC", "noinfo.flac",
                flac_no_stream_info, "Error: Couldn't load music 'noinfo.flac'\n"},
        BadFile{"flac of block size 65535", "LOAD_SOUND", "big.flac", flac_block_size_65535,
                "NO ERROR\n"},
        BadFile{"flac of block size 65535, music", "LOAD_MUSIC", "big.flac",
                flac_block_size_65535, "NO ERROR\n", true},
        BadFile{"flac with a damaged frame, cut short", "LOAD_SOUND", "cut.flac",
                flac_damaged_sound, "NO ERROR\n"},
        BadFile{"flac with a damaged frame, cut short, music", "LOAD_MUSIC", "cut.flac",
                flac_damaged_music, "NO ERROR\n", true},
        BadFile{"ogg with a damaged setup header", "LOAD_SOUND", "bad.ogg", ogg_damaged_setup,
                "Error: Couldn't load sound 'bad.ogg'.\n"},
        BadFile{"ogg with a damaged setup header, music", "LOAD_MUSIC", "bad.ogg",
                ogg_damaged_setup, "Error: Couldn't load music 'bad.ogg'\n", true},
        BadFile{"ima adpcm plays", "LOAD_SOUND", "ima.wav", ima_adpcm_ok, "NO ERROR\n"},
        BadFile{"ima adpcm of block size 0", "LOAD_SOUND", "ima0.wav", ima_adpcm_block_0,
                "Error: Couldn't load sound 'ima0.wav'.\n"},
        BadFile{"microsoft adpcm of block size 0", "LOAD_SOUND", "ms0.wav", ms_adpcm_block_0,
                "Error: Couldn't load sound 'ms0.wav'.\n"},
        BadFile{"tracker file as a sound", "LOAD_SOUND", "song.mod", mod_file,
                "Error: Couldn't load sound 'song.mod'.\n"}));

TEST_F(DiskAudioTest, DamagedAiffFromAnArchiveIsRefused) {
    // From an archive the readers, looking for a chunk past the end of the entry, would
    // read on forever; the load fails instead, and the mixer goes on.
    archive::reset();
    write_file(dir_.file("a.rpk"), rpk_entry("bad.aiff", aiff_misnamed_data()) +
                                       rpk_entry("past.aiff", aiff_chunk_past_end()) +
                                       rpk_entry("ok.aiff", aiff_ok()));
    for (const char* name : {"bad.aiff", "past.aiff"}) {
        auto r = run_script(std::string("<ENABLE_ERROR_CATCHING><ENABLE_RPK \"a.rpk\"><SOUND s>"
                                        "<LOAD_SOUND s, \"") +
                            name + "\"><EXIT>");
        EXPECT_EQ(r.error, "Error: Couldn't load sound '" + std::string(name) + "'.\n");
        r = run_script(std::string("<ENABLE_ERROR_CATCHING><ENABLE_RPK \"a.rpk\"><MUSIC m>"
                                   "<LOAD_MUSIC m, \"") +
                       name + "\"><EXIT>");
        EXPECT_EQ(r.error, "Error: Couldn't load music '" + std::string(name) + "'\n");
    }
    auto r = run_script(
        "<ENABLE_RPK \"a.rpk\"><SOUND s><LOAD_SOUND s, \"ok.aiff\"><PLAY_SOUND s, 1><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    ASSERT_TRUE(wait_quiet());
    EXPECT_EQ(finish().peak(), 4000);
}

TEST(SoundFormatCheck, SoundsReadWholeMustFitInTheFile) {
    // The mixer's AIFF reader allocates the sound the format chunk counts and keeps that
    // memory when the file holds less; the check refuses such sounds before it.
    struct Case {
        const char* what;
        std::string (*bytes)();
        bool whole, ok;
    };
    for (const Case& c : {Case{"aiff", aiff_ok, true, true},
                          Case{"aiff cut short", aiff_cut_short, true, false},
                          Case{"aiff cut short, streamed", aiff_cut_short, false, true},
                          Case{"aiff sound past the end", aiff_offset_past_end, true, false},
                          Case{"aiff of 24 bits", aiff_24_bits, true, false},
                          Case{"8svx", svx_ok, true, true},
                          Case{"8svx cut short", svx_cut_short, true, false},
                          // Its reader overruns buffers: Creative Voice goes to the
                          // mixer only as WAVE.
                          Case{"voc", voc_ok, true, false},
                          Case{"\"FORMAIFF\" and nothing more", form_magic_only, true, false},
                          Case{"aiff of 44100 Hz", aiff_44100, true, true},
                          Case{"aiff rate read as 0", aiff_rate_read_as_0, true, false},
                          Case{"aiff rate read as 0, streamed", aiff_rate_read_as_0, false, false},
                          Case{"the same, streamed", form_magic_only, false, false}}) {
        const std::string b = c.bytes();
        SDL_RWops* rw = SDL_RWFromConstMem(b.data(), static_cast<int>(b.size()));
        EXPECT_EQ(sound_format_ok(rw, 44100, 2, c.whole), c.ok) << c.what;
        SDL_RWclose(rw);
    }
}

TEST(CreativeVoice, DecodesToTheSameSamplesAsWave) {
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
        unsigned channels, rate, bits;
        size_t data;  // bytes of samples in the WAVE file
    };
    auto block = [](int type, const std::string& body) {
        const size_t n = body.size();
        return std::string{static_cast<char>(type), static_cast<char>(n), static_cast<char>(n >> 8),
                           static_cast<char>(n >> 16)} + body;
    };
    const std::string head("Creative Voice File\x1a\x1a\0\x0a\x01\x29\x11", 26);
    const std::string pcm16(400, '\x11');
    // 16-bit stereo at 22050 Hz: rate, bits, channels, codec 4, four reserved bytes.
    const std::string data16 = block(9, std::string("\x22\x56\0\0\x10\x02\x04\0\0\0\0\0", 12) + pcm16);
    const std::string data8 = block(1, std::string("\x83\0", 2) + std::string(300, '\x90'));
    const std::string silence = block(3, std::string("\x63\0\x83", 3));  // 100 samples
    for (const Case& c : {
             Case{"8-bit mono", voc_ok(), true, 1, 8000, 8, 4000},
             Case{"mono extended block first", voc_mono_extended_first(), true, 1, 62500, 8, 4000},
             Case{"16-bit stereo", head + data16, true, 2, 22050, 16, 400},
             Case{"data, silence, more data", head + data8 + silence + block(2, std::string(50, '\x70')),
                  true, 1, 1000000 / (256 - 0x83), 8, 450},
             Case{"two formats", head + data8 + data16, false, 0, 0, 0, 0},
             Case{"a block past the end", voc_block_past_end(), false, 0, 0, 0, 0},
             Case{"packed samples", head + block(1, std::string("\x83\x01", 2) + "abcd"), false, 0, 0, 0, 0},
             Case{"silence first", head + silence, false, 0, 0, 0, 0},
             Case{"no data", head + block(5, "text"), false, 0, 0, 0, 0},
             Case{"found by fuzzing", read_file(std::string(ZOR_TEST_DATA) + "/sound/voc_overflow.voc"),
                  true, 1, 1000000 / (256 - 0x83), 8, 400}}) {
        SDL_RWops* rw = SDL_RWFromConstMem(c.bytes.data(), static_cast<int>(c.bytes.size()));
        ASSERT_TRUE(is_voc(rw)) << c.what;
        std::vector<unsigned char> wave;
        bool ok = voc_to_wave(rw, wave);
        SDL_RWclose(rw);
        ASSERT_EQ(ok, c.ok) << c.what << ": " << SDL_GetError();
        if (!ok) continue;
        auto le = [&wave](size_t at, int n) {
            unsigned v = 0;
            for (int i = n - 1; i >= 0; --i) v = v << 8 | wave[at + static_cast<size_t>(i)];
            return v;
        };
        ASSERT_GE(wave.size(), 44u) << c.what;
        EXPECT_EQ(std::string(wave.begin(), wave.begin() + 4), "RIFF") << c.what;
        EXPECT_EQ(le(22, 2), c.channels) << c.what;
        EXPECT_EQ(le(24, 4), c.rate) << c.what;
        EXPECT_EQ(le(34, 2), c.bits) << c.what;
        EXPECT_EQ(le(40, 4), c.data) << c.what;
        EXPECT_EQ(wave.size(), 44 + c.data) << c.what;
    }
}

TEST_F(DiskAudioTest, ArchiveModeMissingFileMessages) {
    archive::reset();
    write_file(dir_.file("a.rpk"), rpk_entry("x.bin", "x"));
    // Error catching off: the archive's message ends the run.
    auto r = run_script("<SOUND s><ENABLE_RPK \"a.rpk\"><LOAD_SOUND s, \"nope.wav\"><EXIT>");
    EXPECT_EQ(r.error, "\nError: Can't find nope.wav file in archive\n");
    r = run_script("<MUSIC m><ENABLE_RPK \"a.rpk\"><LOAD_MUSIC m, \"nope.ogg\"><EXIT>");
    EXPECT_EQ(r.error, "\nError: Can't find nope.ogg file in archive\n");
    // Caught: the load goes on to the disk, which fails in its own words; the slot stays empty.
    r = run_script(
        "<ENABLE_ERROR_CATCHING><SOUND s><ENABLE_RPK \"a.rpk\"><LOAD_SOUND s, \"nope.wav\"><EXIT>");
    EXPECT_EQ(r.error, "Error: Couldn't load sound 'nope.wav'.\n");
    EXPECT_FALSE(audio().sounds.at(0).loaded);
    // A file on the disk but not in the archive loads from the disk.
    write_file(dir_.file("disk.wav"), wav_tone());
    r = run_script("<SOUND s><ENABLE_RPK \"a.rpk\"><LOAD_SOUND s, \"disk.wav\"><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    EXPECT_TRUE(audio().sounds.at(0).loaded);
}

}  // namespace
}  // namespace zor::media::testing

namespace zor::media::testing {
namespace {

TEST_F(DiskAudioTest, WindowsStyleNamesFindTheFiles) {
    // A script written on Windows: other case, backslashes.
    std::string cmd = "mkdir -p '" + dir_.path() + "/snd'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    write_file(dir_.file("snd/tone.wav"), wav_bytes(sine(1000, 8000, 0.1), 2, 44100));
    auto r = test::run_script(
        "<SOUND s><MUSIC m><LOAD_SOUND s, \"Snd\\Tone.WAV\"><LOAD_MUSIC m, \"SND/TONE.wav\">"
        "<PLAY_SOUND s, 1><EXIT>");
    EXPECT_EQ(r.error, "NO ERROR\n");
    ASSERT_TRUE(wait_quiet());
    EXPECT_EQ(finish().peak(), 8000);
}

}  // namespace
}  // namespace zor::media::testing
