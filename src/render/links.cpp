// The links of the image and picking commands to the movies and the input subsystem.
#include "render/links.h"

namespace zor::render {

namespace {
Links g_links;
}  // namespace

Links& links() {
    return g_links;
}

}  // namespace zor::render
