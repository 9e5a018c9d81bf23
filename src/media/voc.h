// Creative Voice (.voc) sounds, read here rather than by the mixer's own reader, which
// overruns its buffers and divides by zero on damaged files: the blocks are decoded into
// a RIFF WAVE file in memory, which the mixer then loads like any other.
#pragma once

#include <SDL/SDL_rwops.h>

#include <vector>

namespace zor::media {

// Whether rw, from its position, starts with the Creative Voice signature. Leaves rw
// where it was.
bool is_voc(SDL_RWops* rw);

// Decodes the Creative Voice file at rw's position into `wave`, a RIFF WAVE file of the
// same samples. False (with the message in SDL_GetError()) for a file that is damaged,
// mixes formats between its blocks, uses a packed (ADPCM) codec, or would decode to
// more than kMaxVocBytes of samples.
bool voc_to_wave(SDL_RWops* rw, std::vector<unsigned char>& wave);

constexpr size_t kMaxVocBytes = size_t{128} << 20;

}  // namespace zor::media
