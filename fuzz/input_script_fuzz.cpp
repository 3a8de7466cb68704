// Coverage-guided fuzzing of headless input scripts: any input either parses or is refused
// with one message naming the file, and a parsed script then feeds its events over time
// without crashing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/input.h"
#include "platform/base/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto script = pf::InputScript::Parse(std::string(reinterpret_cast<const char*>(data), size),
                                         "fuzz.json", &error);
    if (!script) {
        if (error.rfind("fuzz.json", 0) != 0) __builtin_trap();  // a refusal must name the file
        return 0;
    }
    pf::Input input;
    for (int frame = 0; frame < 200 && !script->Finished(); ++frame) {
        input.BeginFrame();
        script->Feed(input, frame * 0.05);
    }
    input.BeginFrame();
    script->Feed(input, 1e300);
    return 0;
}
