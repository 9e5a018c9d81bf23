// Ogg Vorbis and FLAC sounds and music, decoded here (with the Vorbis and FLAC
// libraries) into a RIFF WAVE file in memory rather than by the mixer's own readers:
// its FLAC reader writes past its buffers on damaged frames and on block sizes its
// stream information did not announce, and its music player carries on decoding a
// damaged Ogg stream past the first error into a state where the Vorbis decoder divides
// by zero, on the mixer's thread. Here decoding stops at the first error and keeps what
// came before it, so what the mixer gets is plain PCM that it cannot misread.
#pragma once

#include <SDL/SDL_rwops.h>

#include <cstddef>
#include <vector>

namespace zor::media {

// What rw starts with, from its position (left where it was).
enum class Coded { kNone, kOggVorbis, kFlac };
Coded coded_kind(SDL_RWops* rw);

// Decodes the Ogg Vorbis or FLAC file at rw's position into `wave`, a 16-bit PCM RIFF
// WAVE file of the same rate and channels. Decoding ends at the end of the stream, at
// the first damaged packet or frame, or where the rate or channel count changes (a
// chained stream); what was decoded up to there is the sound. False (message in
// SDL_GetError()) when the stream cannot be opened, decodes to nothing, or would decode
// to more than kMaxDecodedBytes.
bool decode_to_wave(SDL_RWops* rw, Coded kind, std::vector<unsigned char>& wave);

// About 50 minutes of 44.1 kHz stereo: the most a sound or a music is decoded to.
constexpr size_t kMaxDecodedBytes = size_t{512} << 20;

}  // namespace zor::media
