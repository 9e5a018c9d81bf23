// libFuzzer target: arbitrary bytes read as a ZIP archive.
#include "fuzz_archive_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zor::archive::fuzz::run_archive(data, size, ".zip");
    return 0;
}
