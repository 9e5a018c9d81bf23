// The film player: the program's own movie format, a list of PNG and JPEG pictures at a
// fixed rate with an optional music track, as a text film ("FILMTEXT", one picture file
// per frame) or a packed film ("FILMBIN ", everything in one file).
#pragma once

#include "media/movie.h"

namespace zor::media {

const PlayerOps* film_player();

}  // namespace zor::media
