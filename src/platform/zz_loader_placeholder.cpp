// Temporary weak definitions until the scene loader lands; the real ones override them.
#include "platform/scene.h"
namespace pf {
__attribute__((weak)) bool Scene::LoadFile(const std::string& path, std::string* error) {
    *error = path + ": scene loading is not built yet";
    return false;
}
__attribute__((weak)) bool Scene::LoadJson(const std::string&, const std::string& f, std::string* error) {
    *error = f + ": scene loading is not built yet";
    return false;
}
}  // namespace pf
