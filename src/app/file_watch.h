// Notices that a file changed, by its modification time and size, for the window's reload of
// its scene file. A file that is missing for a moment (an editor saving by rename) counts as
// a change once it is back.
#pragma once

#include <cstdint>
#include <filesystem>

namespace app {

class FileWatch {
public:
    explicit FileWatch(std::filesystem::path path);
    // True once for each change since the last call (or since the watch began).
    bool Changed();

private:
    struct Stamp {
        std::filesystem::file_time_type time{};
        std::uintmax_t size = 0;
        bool exists = false;
        bool operator==(const Stamp&) const = default;
    };
    Stamp Now() const;

    std::filesystem::path path_;
    Stamp seen_;
};

}  // namespace app
