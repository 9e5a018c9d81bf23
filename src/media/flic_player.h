// The flic player: FLI and FLC animations (".fli", ".flc") played into the frame
// texture, read one frame record per step through the flic decoder.
#pragma once

#include "media/movie.h"

namespace zor::media {

const PlayerOps* flic_player();

}  // namespace zor::media
