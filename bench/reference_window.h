// The window of the C reference programs that draw: an SDL OpenGL window with the GL
// state the runtime sets when it opens its own (depth test, 2D texturing, alpha blending
// and face culling on), so that both sides of a comparison draw under the same state.
#pragma once

#include <GL/gl.h>
#include <SDL/SDL.h>

namespace bench {

inline bool open_reference_window(int w, int h) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    if (!SDL_SetVideoMode(w, h, 0, SDL_OPENGL)) return false;
    glViewport(0, 0, w, h);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return true;
}

}  // namespace bench
