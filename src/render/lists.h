// GL display lists recorded from the drawing commands (BEGIN_LIST ... END_LIST) and
// replayed under the pending object transform (CALL_LIST); DELETE_LIST.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/commands.h"

namespace zor::render {

// The list state; member initializers are the start-up values. The GL context keeps
// the lists themselves (GL name = the script's number + 1).
struct Lists {
    bool recording = false;
    int recording_number = -1;  // the list being recorded (-1: a refused number)
    // For each recorded list, the lists its recording calls: a call that would let a
    // list reach itself again is not recorded, since replaying a list that calls itself
    // twice (directly or through others) would take 2^64 calls before GL's nesting
    // limit stops it.
    std::map<int, std::set<int>> calls;
    // Texture uploads made while recording, run when the recording ends (see
    // outside_list), with the texture each one fills.
    std::vector<std::pair<unsigned, std::function<void()>>> after_recording;
};

Lists& lists();

// Whether GL calls are being recorded into a list now. GL state queries still answer
// with the state in force, not with what the list will find when it is replayed, so a
// call that is skipped when the state already holds is always made while recording.
bool recording_gl_list();

// Runs a texture upload (binding `texture` and filling it) now, or, while a list records,
// just after the recording ends. GL would otherwise record the upload into the list
// instead of making the texture: the texture would stay empty for direct drawing and
// be uploaded again at every replay. The list's own drawing binds the texture by name,
// which is the same either way. The upload owns the data it needs.
void outside_list(unsigned texture, std::function<void()> upload);
// Fills `texture` with a picture of w x h RGBA texels (rows 4-byte aligned; null for
// undefined texels), with linear filtering, through outside_list.
void upload_rgba(unsigned texture, int internal_format, int w, int h, const void* texels);
// Drops the waiting uploads of a texture deleted before its recording ended.
void forget_upload(unsigned texture);

extern const core::CommandTable kListCommands;

}  // namespace zor::render
