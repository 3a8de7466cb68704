// The registry of described types and the class-wide reset.
#include "platform/scene/type_info.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/base/static_reset.h"
#include "platform/scene/component.h"

namespace pf {

const FieldInfo* TypeInfo::FindField(std::string_view name) const {
    for (const auto& f : fields_) {
        if (f->Name() == name) return f.get();
    }
    return nullptr;
}

const OperationInfo* TypeInfo::FindOperation(std::string_view name) const {
    for (const auto& op : operations_) {
        if (op.name == name) return &op;
    }
    return nullptr;
}

std::unique_ptr<Component> TypeInfo::Create() const { return create_(); }

bool TypeInfo::Is(const Component& c) const { return isInstance_ && isInstance_(c); }

static std::map<std::string, const TypeInfo*, std::less<>>& Registry() {
    static std::map<std::string, const TypeInfo*, std::less<>> registry;
    return registry;
}

static std::vector<const TypeInfo*>& RegistryList() {
    static std::vector<const TypeInfo*> list;
    return list;
}

void RegisterType(const TypeInfo& type) {
    auto [it, inserted] = Registry().emplace(type.Name(), &type);
    if (!inserted) return;
    auto& list = RegistryList();
    list.insert(std::upper_bound(
                    list.begin(), list.end(), &type,
                    [](const TypeInfo* a, const TypeInfo* b) { return a->Name() < b->Name(); }),
                &type);
}

const TypeInfo* FindType(std::string_view name) {
    auto it = Registry().find(name);
    return it == Registry().end() ? nullptr : it->second;
}

const std::vector<const TypeInfo*>& RegisteredTypes() { return RegistryList(); }

void ResetStatics() {
    for (const TypeInfo* t : RegistryList()) {
        for (const StaticInfo& s : t->Statics()) s.reset();
    }
    RunStaticResets();
}

std::string ShortTypeName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    // Drop namespaces, but not the "::" inside template arguments.
    size_t angle = name.find('<');
    size_t cut = name.rfind("::", angle == std::string::npos ? std::string::npos : angle);
    return cut == std::string::npos ? name : name.substr(cut + 2);
}

ArgKind KindOf(const CallArg& arg) { return ArgKind(arg.index()); }

const char* ArgKindName(ArgKind kind) {
    static const char* const kNames[] = {"none", "bool", "int", "float", "string", "object"};
    return kNames[size_t(kind)];
}

}  // namespace pf
