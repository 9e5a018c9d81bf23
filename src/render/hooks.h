// Points at which the frame reaches other subsystems (movies, network, input) and the
// image code of this subsystem. The runtime layer (or the image code) connects them;
// an unset hook does nothing. Other subsystems may fill these; nothing here includes
// their headers.
#pragma once

#include <SDL/SDL.h>

#include <string>
#include <vector>

namespace zor::render {

struct Hooks {
    // CLEAR, on drawn frames: every loaded movie advances one step.
    void (*advance_movies)() = nullptr;
    // CLEAR, every frame: the network service step.
    void (*network_step)() = nullptr;
    // CLEAR, every frame, last: the event pump (key and mouse state, window close).
    void (*event_pump)() = nullptr;
    // When the window has opened (SET_DISPLAY): each subsystem's own defaults that
    // wait for the display (pointer offset, text alignments, effect centres).
    std::vector<void (*)()> display_opened;
    // RENDER, first: draws the mouse pointer image when one is set (enters 2D mode
    // itself and obeys the frame-drawn flag).
    void (*draw_pointer)() = nullptr;

    // The mouse, for the mouse camera and the global viewport's re-centring: hide the
    // system pointer, show it again, move it to a working-resolution position, and
    // the pointer's position in window pixels.
    void (*hide_mouse)() = nullptr;
    void (*show_mouse)() = nullptr;
    void (*set_mouse_position)(int x, int y) = nullptr;
    void (*window_mouse_position)(int* x, int* y) = nullptr;

    // Image state owned by the image code: whether the background image is on, and
    // drawing it into the current GL viewport with the given colour (CLEAR's
    // background pass); binding the current texture again; loading the texture
    // matrix from its repeat and roll values (after every shape).
    bool (*background_image_on)() = nullptr;
    void (*draw_background_image)(float r, float g, float b, float a) = nullptr;
    void (*bind_current_texture)() = nullptr;
    void (*load_texture_matrix)() = nullptr;
    // The image loader's decoding of a picture file (or of rw, which it closes), for the
    // window icon: null with the reason in *why.
    SDL_Surface* (*decode_picture)(const std::string& name, SDL_RWops* rw,
                                   std::string* why) = nullptr;
};

// The process's render hooks.
Hooks& hooks();

}  // namespace zor::render
