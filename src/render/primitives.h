// The built-in shapes: 3D solids and surfaces with their facing passes, texture
// coordinates and the pending object transform; 2D points, lines, rectangles and
// circles; and picking, which renders each part of a shape once more in GL selection
// mode and keeps the selection id of the nearest hit.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

#include <array>

#include "core/commands.h"

namespace zor::render {

// Slices, sides and cells are capped so that a huge subdivision level or size draws in
// bounded time; below the caps the geometry is exactly as asked.
constexpr int kMaxSlices = 1024;
constexpr double kMaxGridCells = 1024.0;

// The shapes' run-time state; member initializers are the start-up values.
struct ShapeState {
    int subdivision = 20;

    bool selection_armed = false;
    bool pick_condition = false;
    int pick_x = 0;
    int pick_y = 0;
    float selection_w = 1.0f;
    float selection_h = 1.0f;
    int selection_id = 0;
    double best_depth = 1000.0;
    // The selection result, held by kind and slot (and element for a MATRIX) so that a
    // variable that has gone since the start is recognised rather than written through.
    int result_kind = 0;
    int result_index = -1;
    long result_element = -1;
    std::array<GLuint, 512> select_buffer{};

    GLUquadric* quadric = nullptr;  // made at the first curved shape, kept for the run
};

ShapeState& shape_state();
void reset_shapes();

// Runs the picking pass for one part when a selection is armed and picks: the part is
// drawn by draw(context) in selection mode. Meshes and text planes pick the same way.
void pick_part(void (*draw)(const void* context), const void* context);

// Whether a shape drawn now takes part in picking.
bool picking();

extern const core::CommandTable kShapeCommands;
extern const core::CommandTable kPickingCommands;

}  // namespace zor::render
