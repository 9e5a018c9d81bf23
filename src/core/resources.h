// The meeting point between variable slots and the subsystems that own resources:
// releasing a slot's resource and whether the display is set up.
#pragma once

namespace zor::core {

// Releases resource number `number` of a resource kind through its subsystem.
void release_resource(int kind, int number);

// True once SET_DISPLAY has opened the window (IMG, MOVIE and FONT need it).
bool display_is_set();

}  // namespace zor::core
