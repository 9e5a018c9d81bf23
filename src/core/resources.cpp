// Resource release per kind. The image, mesh, font, sound, music and movie stores
// register here as they are built; until then no slot can own a resource of theirs.
#include "core/resources.h"

#include "core/state.h"

namespace zor::core {

void release_resource(int kind, int number) {
    switch (kind) {
        default:
            break;  // no store of this kind holds resources yet
    }
    (void)number;
}

bool display_is_set() { return state().run.display_set; }

}  // namespace zor::core
