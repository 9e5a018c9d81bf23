// libFuzzer target: arbitrary bytes after "FILMTEXT" played as a text film, whose
// lines may name the pictures and the music that lie beside it.
#include "fuzz_film_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zor::media::fuzz::run_film("FILMTEXT", data, size);
    return 0;
}
