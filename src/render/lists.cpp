// Display lists: BEGIN_LIST opens a GL list in compile-only mode so that every GL call
// of the drawing commands that follow is recorded instead of drawn; CALL_LIST replays
// one under the pending object transform (on skipped frames too); DELETE_LIST.
#include "render/lists.h"

#include <GL/gl.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/errors.h"
#include "core/reader.h"
#include "core/state.h"
#include "render/camera.h"
#include "render/display.h"
#include "render/state.h"

namespace zor::render {

namespace {

// The list number parameter, truncated, saturating at the ends of the int range.
int list_number() {
    core::count_check(1);
    core::value_params(1);
    long n = core::trunc_to_long(core::state().rd.params[1]);
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
}

// The GL name of list n. A negative number (reported already when the script goes on)
// maps to 0, the name GL refuses, rather than wrapping round to a real list.
GLuint gl_name(int n) {
    return n < 0 ? 0 : static_cast<GLuint>(n) + 1;
}

bool list_exists(int n) {
    return n >= 0 && display().window_open && glIsList(gl_name(n));
}

// Whether list `from`, replayed, would reach list `to` through the recorded calls.
bool reaches(int from, int to) {
    std::set<int> seen;
    std::vector<int> todo{from};
    const auto& calls = lists().calls;
    while (!todo.empty()) {
        int at = todo.back();
        todo.pop_back();
        if (at == to) return true;
        if (!seen.insert(at).second) continue;
        auto it = calls.find(at);
        if (it != calls.end()) todo.insert(todo.end(), it->second.begin(), it->second.end());
    }
    return false;
}

void cmd_begin_list() {
    int n = list_number();
    Lists& l = lists();
    bool was_recording = l.recording;
    if (was_recording) {
        core::recoverable("Error: You must call END_LIST before creating a new list.\n");
    }
    if (n < 0)
        core::recoverable(
            "Error: Invalid number. The BEGIN_LIST command supports only positive parameters.\n");
    if (was_recording) {
        // GL refuses a second list while one is open; the open one keeps recording and
        // list n, if it exists, is left as it was.
        if (display().window_open) glNewList(gl_name(n), GL_COMPILE);
        return;
    }
    l.recording = true;
    l.recording_number = n;
    if (n >= 0) l.calls.erase(n);
    if (!display().window_open) return;
    if (list_exists(n)) glDeleteLists(gl_name(n), 1);
    glNewList(gl_name(n), GL_COMPILE);
}

// The uploads made while recording, in their order, leaving the bound texture and the
// unpack alignment as they were.
void run_waiting_uploads() {
    auto waiting = std::move(lists().after_recording);
    lists().after_recording.clear();
    if (waiting.empty()) return;
    GLint bound = 0, alignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    for (auto& upload : waiting) upload.second();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

void cmd_end_list() {
    core::count_check(0);
    Lists& l = lists();
    l.recording = false;
    l.recording_number = -1;
    if (display().window_open) {
        glEndList();
        run_waiting_uploads();
    }
}

void cmd_call_list() {
    int n = list_number();
    if (n < 0)
        core::recoverable(
            "Error: Invalid number. The CALL_LIST command supports only positive parameters.\n");
    else if (!list_exists(n))
        core::recoverable("Error: List %d is empty.\n", n);
    Lists& l = lists();
    bool record_call = true;
    if (l.recording && l.recording_number >= 0 && n >= 0) {
        if (reaches(n, l.recording_number))
            record_call = false;
        else
            l.calls[l.recording_number].insert(n);
    }
    if (!display().window_open) {
        reset_object_transform();
        return;
    }
    glPushMatrix();
    apply_object_transform();
    if (record_call) glCallList(gl_name(n));
    reset_object_transform();
    glPopMatrix();
}

void cmd_delete_list() {
    int n = list_number();
    if (n < 0)
        core::recoverable(
            "Error: Invalid number. The DELETE_LIST command supports only positive parameters.\n");
    else if (!list_exists(n))
        core::recoverable("Error: List %d is empty.\n", n);
    if (n >= 0) lists().calls.erase(n);
    if (display().window_open) glDeleteLists(gl_name(n), 1);
}

const core::CommandDef kDefs[] = {
    {"BEGIN_LIST", cmd_begin_list},
    {"END_LIST", cmd_end_list},
    {"CALL_LIST", cmd_call_list},
    {"DELETE_LIST", cmd_delete_list},
};

}  // namespace

bool recording_gl_list() {
    return lists().recording && display().window_open;
}

void outside_list(unsigned texture, std::function<void()> upload) {
    if (recording_gl_list())
        lists().after_recording.emplace_back(texture, std::move(upload));
    else
        upload();
}

void upload_rgba(unsigned texture, int internal_format, int w, int h, const void* texels) {
    auto upload = [texture, internal_format, w, h](const void* data) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, internal_format, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    };
    if (!recording_gl_list()) {
        upload(texels);
        return;
    }
    std::shared_ptr<std::vector<uint8_t>> copy;
    if (texels && w > 0 && h > 0) {
        const auto* bytes = static_cast<const uint8_t*>(texels);
        copy = std::make_shared<std::vector<uint8_t>>(
            bytes, bytes + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    }
    outside_list(texture, [upload, copy] { upload(copy ? copy->data() : nullptr); });
}

void forget_upload(unsigned texture) {
    auto& waiting = lists().after_recording;
    for (auto it = waiting.begin(); it != waiting.end();)
        it = it->first == texture ? waiting.erase(it) : it + 1;
}

const core::CommandTable kListCommands = core::table_of(kDefs);

}  // namespace zor::render
