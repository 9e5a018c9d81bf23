// The JPEG reader: libjpeg decodes a picture from a file, an open stream or memory into
// a 24-bit RGB surface, one scanline at a time. A source that runs dry supplies an
// end-of-image marker, so a file that ends early still gives a whole picture.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

// libjpeg's header needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "render/picture_readers.h"

namespace zor::render {

namespace {

constexpr size_t kRefillBytes = 512;
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

// A progressive picture may hold any number of scans, and each makes the decoder pass
// over the whole coefficient store again: more than this is refused as damaged.
constexpr int kMaxScans = 256;

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

// A decoding error returns to the reader instead of ending the process.
void on_error_exit(j_common_ptr info) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    longjmp(err->jump, 1);
}

// Warnings about damaged data are not shown; the decoder carries on.
void on_output_message(j_common_ptr) {}

void on_progress(j_common_ptr info) {
    if (!info->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->input_scan_number > kMaxScans) ERREXIT(info, JERR_NOTIMPL);
}

// The data source over an open C stream: refills of up to 512 bytes.
struct StreamSource {
    jpeg_source_mgr base;
    FILE* file;
    JOCTET* buffer;
};

void stream_init(j_decompress_ptr d) {
    auto* s = reinterpret_cast<StreamSource*>(d->src);
    // The read buffer lives as long as the picture, in the decoder's own pool.
    s->buffer = static_cast<JOCTET*>(
        (*d->mem->alloc_small)(reinterpret_cast<j_common_ptr>(d), JPOOL_IMAGE, kRefillBytes));
}

boolean stream_fill(j_decompress_ptr d) {
    auto* s = reinterpret_cast<StreamSource*>(d->src);
    size_t got = s->buffer ? fread(s->buffer, 1, kRefillBytes, s->file) : 0;
    if (got == 0) {
        s->base.next_input_byte = kEndOfImage;
        s->base.bytes_in_buffer = 2;
    } else {
        s->base.next_input_byte = s->buffer;
        s->base.bytes_in_buffer = got;
    }
    return TRUE;
}

void stream_skip(j_decompress_ptr d, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = d->src;
    while (count > static_cast<long>(src->bytes_in_buffer)) {
        count -= static_cast<long>(src->bytes_in_buffer);
        src->fill_input_buffer(d);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<size_t>(count);
}

void source_term(j_decompress_ptr) {}

// The memory source: the whole buffer at once, then end-of-image markers.
boolean memory_fill(j_decompress_ptr d) {
    d->src->next_input_byte = kEndOfImage;
    d->src->bytes_in_buffer = 2;
    return TRUE;
}

void memory_init(j_decompress_ptr) {}

// Everything held while libjpeg may jump back into the reader.
struct JpegRead {
    FILE* opened = nullptr;
    jpeg_decompress_struct info{};
    bool created = false;
    SDL_Surface* surface = nullptr;
    ErrorManager err{};
    StreamSource stream_source{};
    jpeg_source_mgr memory_source{};
    jpeg_progress_mgr progress{};

    ~JpegRead() {
        if (created) jpeg_destroy_decompress(&info);
        if (surface) SDL_FreeSurface(surface);
        if (opened) fclose(opened);
    }
};

}  // namespace

bool looks_like_jpeg(const unsigned char* head, size_t n) {
    return n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

SDL_Surface* read_jpeg(const PictureSource& src, PictureFailure* why) {
    volatile PictureFailure failure = PictureFailure::kUnreadable;
    if (why) *why = PictureFailure::kUnreadable;
    JpegRead r;
    FILE* volatile in = nullptr;
    if (src.kind == PictureSource::kFileName) {
        if (!src.file_name || !(r.opened = fopen(src.file_name, "rb"))) return nullptr;
        in = r.opened;
    } else if (src.kind == PictureSource::kStream) {
        if (!src.stream) return nullptr;
        in = src.stream;
    } else if (!src.data && src.size) {
        return nullptr;
    }

    r.info.err = jpeg_std_error(&r.err.base);
    r.err.base.error_exit = on_error_exit;
    r.err.base.output_message = on_output_message;
    if (setjmp(r.err.jump)) {
        int code = r.err.base.msg_code;
        if (failure == PictureFailure::kUnreadable &&
            (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE)) {
            failure = PictureFailure::kOutOfMemory;
            printf("SDL_AllocSurface fail\n");
        }
        if (failure == PictureFailure::kUnreadable) printf("Load jpeg fail\n");
        if (why) *why = failure;
        return nullptr;
    }
    jpeg_create_decompress(&r.info);
    r.created = true;
    // The decoder's own buffers (a progressive picture's coefficients above all) stay
    // within what a picture may take; past it the decoder fails instead of allocating.
    r.info.mem->max_memory_to_use = static_cast<long>(picture_byte_limit() * 2);
    r.progress.progress_monitor = on_progress;
    r.info.progress = &r.progress;

    if (in) {
        r.stream_source.file = in;
        r.stream_source.base.init_source = stream_init;
        r.stream_source.base.fill_input_buffer = stream_fill;
        r.stream_source.base.skip_input_data = stream_skip;
        r.stream_source.base.resync_to_restart = jpeg_resync_to_restart;
        r.stream_source.base.term_source = source_term;
        r.info.src = &r.stream_source.base;
    } else {
        r.memory_source.init_source = memory_init;
        r.memory_source.fill_input_buffer = memory_fill;
        r.memory_source.skip_input_data = stream_skip;
        r.memory_source.resync_to_restart = jpeg_resync_to_restart;
        r.memory_source.term_source = source_term;
        r.memory_source.next_input_byte = src.data ? src.data : kEndOfImage;
        r.memory_source.bytes_in_buffer = src.data ? src.size : 0;
        r.info.src = &r.memory_source;
    }

    jpeg_read_header(&r.info, TRUE);
    // Grey pictures come out as RGB too, so every row is three bytes a pixel.
    r.info.out_color_space = JCS_RGB;
    jpeg_calc_output_dimensions(&r.info);
    // A header declaring more than can be held is refused before the decoder sets up
    // its buffers for it.
    if (r.info.output_width > kMaxPictureSide || r.info.output_height > kMaxPictureSide ||
        !picture_fits(r.info.output_width, r.info.output_height, 4)) {
        failure = PictureFailure::kOutOfMemory;
        printf("SDL_AllocSurface fail\n");
        longjmp(r.err.jump, 1);
    }
    jpeg_start_decompress(&r.info);
    if (r.info.output_components != 3) longjmp(r.err.jump, 1);

    r.surface = SDL_CreateRGBSurface(SDL_SWSURFACE, static_cast<int>(r.info.output_width),
                                     static_cast<int>(r.info.output_height), 24, 0x000000FF,
                                     0x0000FF00, 0x00FF0000, 0);
    if (!r.surface) {
        failure = PictureFailure::kOutOfMemory;
        printf("SDL_AllocSurface fail\n");
        longjmp(r.err.jump, 1);
    }
    // Rows are decoded straight into the surface: each surface row holds at least the
    // width's three bytes a pixel.
    while (r.info.output_scanline < r.info.output_height) {
        JSAMPROW row = static_cast<Uint8*>(r.surface->pixels) +
                       static_cast<size_t>(r.info.output_scanline) * r.surface->pitch;
        if (jpeg_read_scanlines(&r.info, &row, 1) != 1) break;
    }
    jpeg_finish_decompress(&r.info);

    SDL_Surface* out = r.surface;
    r.surface = nullptr;
    if (why) *why = PictureFailure::kNone;
    return out;
}

}  // namespace zor::render
