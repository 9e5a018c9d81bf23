// Test-only drawing commands, added to the command table of the test process, that
// draw through the display interface the way the shape commands do:
//   <TEST_RECT x, y, w, h>  a filled rectangle in the 2D drawing mode (working units,
//                           top-left origin), in the current colour
//   <TEST_SKIP_FRAME>       the frame-drawn flag off, as pacing does for a skipped frame
//   <TEST_QUAD size>        a square of that size in the XY plane facing +Z, centred
//                           on the pending object transform, which it then resets
#pragma once

namespace zor::test {

void install_drawing_commands();

}  // namespace zor::test
