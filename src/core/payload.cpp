// The marker search and the scrambling arithmetic of appended scripts.
#include "core/payload.h"

namespace zor::core::payload {

// Finds and builds the marker in front of an appended script, and scrambles or unscrambles the
// script's bytes. The search compares one byte in four, so the bytes between may hold anything,
// and the runner's mark is kept there.
size_t find_marker(const unsigned char* data, size_t size) {
    if (size < kMarkerSize) return std::string::npos;
    for (size_t i = 0; i + kMarkerSize <= size; ++i) {
        bool hit = true;
        for (int k = 0; k < 6 && hit; ++k) hit = data[i + 4 * k] == kMarkerSteps[k];
        if (hit) return i;
    }
    return std::string::npos;
}

std::string marker_bytes(bool runner) {
    // The zero fill matters: without the runner's mark, bytes 21 to 23 stay zero and
    // is_runner_marker() says no.
    std::string m(kMarkerSize, '\0');
    for (int k = 0; k < 6; ++k) m[4 * k] = static_cast<char>(kMarkerSteps[k]);
    if (runner)
        for (size_t k = 0; k < sizeof(kRunnerMark); ++k)
            m[kRunnerMarkAt + k] = static_cast<char>(kRunnerMark[k]);
    return m;
}

bool is_runner_marker(const unsigned char* marker) {
    for (size_t k = 0; k < sizeof(kRunnerMark); ++k)
        if (marker[kRunnerMarkAt + k] != kRunnerMark[k]) return false;
    return true;
}

// The key repeats: position 20 with offset 5 gives index 25 % 23 = 2.
static unsigned char key_at(size_t p, size_t offset) {
    return static_cast<unsigned char>(kKey[(p + offset) % kKeyLength]);
}

// Undoes scramble() exactly, since byte arithmetic wraps modulo 256; both must count positions
// from the same first byte.
void unscramble(unsigned char* data, size_t size) {
    for (size_t p = 0; p < size; ++p)
        data[p] = static_cast<unsigned char>(data[p] - key_at(p, kOffsetA) + key_at(p, kOffsetB) -
                                             key_at(p, kOffsetC));
}

void scramble(unsigned char* data, size_t size) {
    for (size_t p = 0; p < size; ++p)
        data[p] = static_cast<unsigned char>(data[p] + key_at(p, kOffsetA) - key_at(p, kOffsetB) +
                                             key_at(p, kOffsetC));
}

}  // namespace zor::core::payload
