// zorpack film: the film maker, which packs pictures and a music file into one packed
// film for LOAD_MOVIE.
#pragma once

namespace zorpack {

// argv[0] is "film"; the options and pictures follow. Yields the exit status: 0 when
// the film was written, 1 when the input was refused (nothing written then).
int film_main(int argc, char** argv);

}  // namespace zorpack
