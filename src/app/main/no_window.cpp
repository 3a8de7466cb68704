// Builds without the window front-end: there is never a window to open.
#include <ostream>

#include "app/window_entry.h"

namespace app {

bool WindowAvailable(std::string* why) {
    *why = "this build has no window front-end";
    return false;
}

int RunWindow(const Options&, std::ostream&, std::ostream& err) {
    err << "this build has no window front-end\n";
    return 1;
}

}  // namespace app
