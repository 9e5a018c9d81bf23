// What the image and picking commands need from the other subsystems: the movies'
// frames (media) and the mouse (input). The runtime layer fills these; an unset link
// behaves as "no movie frame", "mouse at (0, 0), no button".
#pragma once

#include <GL/gl.h>

namespace zor::render {

// A movie's frame information, in the movie interface's order.
struct MovieFrame {
    int texture = -1;  // the frame texture, -1 before one is attached
    int texture_width = -1;
    int texture_height = -1;
    int status = 0;  // 0 closed, 1 ready, 2 playing, 3 paused, 4 stopped, 5 stepping, 6 finished
    int position = -1;
    int frame_width = 0;
    int frame_height = 0;
    int frame_count = -1;

    // Whether the texture holds a frame to show (ready, playing, paused, stopped, finished).
    bool shows_frame() const {
        return texture >= 0 &&
               (status == 1 || status == 2 || status == 3 || status == 4 || status == 6);
    }
};

struct MouseState {
    int x = 0;  // working-resolution units, origin top-left
    int y = 0;
    bool buttons[3] = {false, false, false};  // left, middle, right
};

struct Links {
    // Movies, by resource number: the frame information (false when the slot has no
    // player) and the frame texture name without asking the player (-1 for none).
    bool (*movie_frame)(int number, MovieFrame& out) = nullptr;
    int (*movie_texture)(int number) = nullptr;
    // Input: the mouse as the last pump left it.
    MouseState (*mouse)() = nullptr;
    // Input for the text field: the last typed key (-1 for none), whether a key code is
    // down in the key state table, the character a key code types (-1 for none), and
    // using the typed key up (it becomes -1).
    int (*last_typed_key)() = nullptr;
    bool (*key_down)(int code) = nullptr;
    int (*typed_character)(int code) = nullptr;
    void (*use_typed_key)() = nullptr;
};

// The process's links; the runtime layer fills them once.
Links& links();

}  // namespace zor::render
