// libFuzzer target: arbitrary bytes after "FILMBIN " played as a packed film.
#include "fuzz_film_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zor::media::fuzz::run_film("FILMBIN ", data, size);
    return 0;
}
