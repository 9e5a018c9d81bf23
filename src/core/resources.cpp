// Resource release per kind: each store (images, meshes, fonts, sounds, music,
// movies) is reached through the hook its subsystem connected.
#include "core/resources.h"

#include "core/hooks.h"
#include "core/state.h"

namespace zor::core {

void release_resource(int kind, int number) {
    if (kind < 0 || kind >= kKindCount) return;
    if (auto release = hooks().release_resource[kind]) release(number);
}

bool display_is_set() { return state().run.display_set; }

}  // namespace zor::core
