// Which reader takes a picture file: the program's own readers (PNG, JPEG, GIF), the
// picture library's loader of one format after a check of ours has passed the file, or
// none (formats refused). Decided from the file's first bytes, and for TGA, which has
// no signature, from the name's extension (after PNG, JPEG and GIF).
#pragma once

#include <cstddef>
#include <string>

#include "platform/media_libs.h"

namespace zor::render {

enum class PictureFormat {
    kUnknown,
    // Our own readers.
    kPng,
    kJpeg,
    kGif,
    // The picture library's loaders, each after its check.
    kBmp,
    kIco,
    kCur,
    kPcx,
    kPnm,
    kTga,
    kTiff,
    kWebp,
    kXv,
    // Recognised and refused: the library's loaders of these crashed in fuzzing on
    // files that no check short of a reader of our own would tell apart.
    kXpm,
    kXcf,
    kLbm,
};

PictureFormat identify_picture(const unsigned char* data, size_t size, const std::string& name);

// The format's name in messages ("PNG", "BMP" ...).
const char* picture_format_name(PictureFormat format);

// Whether the picture library reads the format (after check_library_picture), and with
// which of its loaders.
bool library_reads(PictureFormat format, platform::LibraryFormat* loader);

// The check a file of a library format must pass before the library sees it: its
// header is whole and consistent, its sides are not 0 and fit the picture byte limit,
// and the pixel data it declares is in the file. False when it does not pass; *too_large
// then says whether only the size was refused.
bool check_library_picture(PictureFormat format, const unsigned char* data, size_t size,
                           bool* too_large);

}  // namespace zor::render
