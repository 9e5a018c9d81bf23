// The appended-script format shared by the runtime and zorpack: the marker that
// separates the executable image from the script, and the scrambling rule.
#pragma once

#include <cstddef>
#include <string>

namespace zor::core::payload {

// The marker is six 32-bit little-endian values; only their first bytes are examined.
// The values are kept as single bytes here so that the marker pattern itself never
// appears in the runtime image as data.
constexpr unsigned char kMarkerSteps[6] = {1, 6, 3, 8, 4, 0};
constexpr size_t kMarkerSize = 24;

// Scrambling key and offsets, built into the runtime and the packer alike.
constexpr char kKey[] = "Zr7qW!mK2pX9vL$tB4nH8cQ";  // 23 printable characters
constexpr size_t kKeyLength = sizeof(kKey) - 1;
constexpr size_t kOffsetA = 5;
constexpr size_t kOffsetB = 11;
constexpr size_t kOffsetC = 17;

// Returns the position of the first marker in data, or npos.
size_t find_marker(const unsigned char* data, size_t size);

// The development runner (build/runzor) is the bare image with a small loader script; its
// marker carries these three bytes in the upper bytes of the last value, which the marker
// search does not examine. A packed program's marker has zeros there, so nothing a packed
// program holds or is given on its command line makes it a runner.
constexpr unsigned char kRunnerMark[3] = {'R', 'U', 'N'};
constexpr size_t kRunnerMarkAt = 21;
static_assert(kRunnerMarkAt % 4 != 0 && kRunnerMarkAt + sizeof(kRunnerMark) <= kMarkerSize,
              "the runner's mark lies in unexamined bytes of the last value");

// Writes the 24 marker bytes; runner adds the development runner's mark.
std::string marker_bytes(bool runner = false);

// Whether the marker at data (24 bytes) carries the development runner's mark.
bool is_runner_marker(const unsigned char* marker);

// In-place transforms; position 0 is the first byte after the marker.
void unscramble(unsigned char* data, size_t size);
void scramble(unsigned char* data, size_t size);

}  // namespace zor::core::payload
