// A stat a frame, through the error_code forms, so a missing file neither throws nor
// allocates.
#include "app/file_watch.h"

namespace app {

FileWatch::FileWatch(std::filesystem::path path) : path_(std::move(path)), seen_(Now()) {}

FileWatch::Stamp FileWatch::Now() const {
    std::error_code ec;
    Stamp s;
    s.time = std::filesystem::last_write_time(path_, ec);
    if (ec) return {};
    s.size = std::filesystem::file_size(path_, ec);
    s.exists = !ec;
    return s;
}

bool FileWatch::Changed() {
    const Stamp now = Now();
    if (now == seen_) return false;
    seen_ = now;
    return now.exists;
}

}  // namespace app
