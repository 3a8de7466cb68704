// Coverage-guided fuzzing of scene files: any input either loads or is refused with one
// message naming the file; none may crash, hang or leak. Loading runs the creation hooks of
// what it made, as a real load does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/scene/scene.h"
#include "platform/scene/type_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pf::ResetStatics();
    pf::SetPrefs(pf::StoredSettings::InMemory());
    pf::SetLogEcho(false);
    pf::ClearLog();
    std::string error;
    pf::Scene scene;
    if (!scene.LoadJson(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json",
                        &error) &&
        error.rfind("fuzz.json: ", 0) != 0) {
        __builtin_trap();  // a refusal must name the file
    }
    return 0;
}
