/* The reference for the movie rows: one PNG frame decoded from memory with libpng into
 * RGBA rows bottom first, as the frame texture holds them, and uploaded into the frame's
 * part of an existing power-of-two texture, in plain C. */
#include <GL/gl.h>
#include <png.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>

struct source {
    const unsigned char* data;
    size_t size, at;
};

static void read_mem(png_structp png, png_bytep out, png_size_t n) {
    struct source* s = (struct source*)png_get_io_ptr(png);
    if (n > s->size - s->at) png_error(png, "short");
    memcpy(out, s->data + s->at, n);
    s->at += n;
}

/* pixels: tw x th x 4 bytes; the frame goes into its top rows. Returns 0 on failure. */
int movie_ref_frame(const unsigned char* data, size_t size, unsigned texture, unsigned char* pixels,
                    int tw, int th) {
    struct source src = {data, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    png_bytep* rows = NULL;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, NULL);
        free(rows);
        return 0;
    }
    png_set_read_fn(png, &src, read_mem);
    png_read_info(png, info);
    png_set_strip_16(png);
    png_set_packing(png);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    int w = (int)png_get_image_width(png, info), h = (int)png_get_image_height(png, info);
    if (w > tw || h > th) png_error(png, "too large");
    rows = (png_bytep*)malloc(sizeof(png_bytep) * (size_t)h);
    for (int r = 0; r < h; ++r) rows[r] = pixels + (size_t)(th - 1 - r) * (size_t)tw * 4;
    png_read_image(png, rows);
    png_destroy_read_struct(&png, &info, NULL);
    free(rows);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, tw);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, th - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE,
                    pixels + (size_t)(th - h) * (size_t)tw * 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return 1;
}
