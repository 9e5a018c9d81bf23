// A look at a RIFF WAVE file's format chunk before the mixer decodes it: the mixer's
// converter crashes on formats no real file has (no channels, a rate of a few hertz or
// of tens of megahertz), so those are refused here as undecodable.
#pragma once

#include <SDL/SDL_rwops.h>

namespace zor::media {

// Lowest and highest sample rates handed to the mixer.
constexpr unsigned kMinWaveRate = 1000;
constexpr unsigned kMaxWaveRate = 1000000;

// False when rw holds a RIFF WAVE file whose format the mixer cannot convert safely:
// no format chunk, no channels, or a sample rate outside kMinWaveRate ... kMaxWaveRate.
// Anything that is not a RIFF WAVE file passes (the mixer's other decoders judge it).
// Leaves rw at the position where it was.
bool wave_format_ok(SDL_RWops* rw);

}  // namespace zor::media
