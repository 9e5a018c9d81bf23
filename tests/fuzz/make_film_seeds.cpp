// Writes the seed corpora of fuzz_film_packed and fuzz_film_text: films of every kind
// of frame (PNG with alpha, RGB and grey JPEG, 8-bit grey PNG, frames of other sizes),
// with and without music, records out of order and one not tagged "FRM ". Each seed is
// the film without its 8-byte magic, which the targets put back. Build and run by hand
// from the repository root:
//   c++ -std=c++17 -Itests/unit tests/fuzz/make_film_seeds.cpp -lpng -ljpeg -o /tmp/seeds
//   /tmp/seeds tests/fuzz/corpus
#include <fstream>
#include <string>

#include "media/film_fixtures.h"

using namespace zor::fixtures;

static void put(const std::string& dir, const std::string& name, const Bytes& film) {
    std::ofstream(dir + "/" + name, std::ios::binary)
        .write(film.data() + 8, static_cast<std::streamsize>(film.size() - 8));
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string packed = std::string(argv[1]) + "/film_packed";
    const std::string text = std::string(argv[1]) + "/film_text";
    PackedFilm f;
    f.rate = 25;
    f.frames.push_back({1, solid_png(4, 4, Colour{255, 0, 0, 128})});
    f.frames.push_back({2, solid_jpeg(8, 2, Colour{0, 255, 0, 255})});
    f.frames.push_back({2, solid_jpeg(3, 3, Colour{90, 0, 0, 255}, 1)});
    f.frames.push_back({1, grey_png(5, 3, 77)});
    put(packed, "four_frames", packed_film(f));
    PackedFilm one;
    one.rate = 0;
    one.frames.push_back({1, solid_png(2, 2, Colour{1, 2, 3, 255})});
    put(packed, "one_frame_rate0", packed_film(one));
    PackedFilm tagged = f;
    tagged.frames[1].tag = "XYZ ";
    tagged.rate = 5000;
    put(packed, "untagged_fast", packed_film(tagged));
    PackedFilm music = one;
    std::string wav = "RIFF";
    put_le32(wav, 36 + 64);
    wav += "WAVEfmt ";
    put_le32(wav, 16);
    wav += std::string("\x01\x00\x01\x00", 4);
    put_le32(wav, 22050);
    put_le32(wav, 44100);
    wav += std::string("\x02\x00\x10\x00", 4);
    wav += "data";
    put_le32(wav, 64);
    wav += std::string(64, '\x20');
    music.music = wav;
    put(packed, "music", packed_film(music));
    put(text, "names", text_film(4, 4, 4, 30, "soundoff", {"f0.png", "f1.jpg", "grey.png", "big.png"}));
    put(text, "crlf_music", text_film(3, 4, 4, 0, "M.WAV", {"f0.png", "f1.jpg"}, "\r\n"));
    put(text, "blank_lines", text_film(2, 4, 4, 2000, "SoundOff", {"big.png", "F0.PNG"}, "\n\n\r"));
    put(text, "huge_count", text_film(2000000000, 100000, 100000, 1, "soundoff", {"f0.png"}));
    return 0;
}
