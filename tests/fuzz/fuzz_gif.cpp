// libFuzzer target: arbitrary bytes read as a GIF picture, from memory and through an
// open stream, and the decoded picture turned into texture storage as LOAD_IMG does.
#include "fuzz_picture_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zor::render::fuzz::run_picture(data, size, zor::render::read_gif);
    return 0;
}
