// A look at a sound file's format before the mixer decodes it. The mixer's converter
// crashes on formats no real file has (no channels, thousands of channels, a rate of a
// few hertz or of tens of megahertz), and its AIFF readers never stop on a file whose
// chunks run past its end, so such files are refused here as undecodable.
#pragma once

#include <SDL/SDL_rwops.h>

namespace zor::media {

// Lowest and highest sample rates handed to the mixer.
constexpr unsigned kMinWaveRate = 1000;
constexpr unsigned kMaxWaveRate = 1000000;

// False when rw holds a file the mixer cannot take safely for a device of out_rate Hz
// and out_channels channels:
// - RIFF WAVE: chunks other than "LIST" and "fact" before the format chunk, or one
//   running past the end (a reader frees memory twice on some of them), a format chunk
//   shorter than 16 bytes, no data chunk after it before a chunk running past the end
//   (the music reader never stops), no channels, a sample rate outside kMinWaveRate ...
//   kMaxWaveRate, or a channel count and rate whose conversion to the device's needs more
//   steps than the library's converter holds (it writes past its table);
//   a block size of 0, and for ADPCM (Microsoft or IMA, also inside an extensible
//   format chunk) a sample size other than the codec's or a block shorter than its
//   headers (the decoders divide by them);
// - FORM (AIFF or 8SVX): a chunk header or chunk running past the end of the file, or an
//   odd chunk length, before both the format and the sound data chunks are found; the
//   format's channels and rate as for WAVE;
// - Creative Voice, always (see voc.h);
// - any file shorter than 12 bytes (no format has a header that short; the AIFF reader
//   never stops on the four bytes "FORM").
// With `whole` (a sound, decoded whole into memory) the sound data must also fit in the
// file: the readers allocate what the file claims before reading, and the AIFF reader
// keeps that memory when the read comes up short. That is a WAVE data chunk, the frames
// an AIFF format chunk counts (of 8 or 16 bits, after the data chunk's offset), and an
// 8SVX body chunk.
// Anything else passes (the mixer's other decoders judge it). Leaves rw at the position
// where it was.
bool sound_format_ok(SDL_RWops* rw, int out_rate, int out_channels, bool whole);

}  // namespace zor::media
