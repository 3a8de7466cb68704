// The registry of described types and the class-wide reset.
#include "platform/scene/type_info.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/base/log.h"
#include "platform/base/static_reset.h"
#include "platform/scene/component.h"

namespace pf {

const FieldInfo* TypeInfo::FindField(std::string_view name) const {
    for (const auto& f : fields_) {
        // The result points to a field owned by this TypeInfo, so it must not be deleted or kept
        // beyond it.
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

// Null means that no operation has the name at all. A non-null result may still refuse the
// arguments, so call it through Invoke, which checks them again and can then log the expected
// signature.
const OperationInfo* TypeInfo::FindOperation(std::string_view name,
                                             std::span<const CallArg> args) const {
    const OperationInfo* first = nullptr;
    for (const auto& op : operations_) {
        if (op.name != name) continue;
        if (op.Accepts(args)) return &op;
        if (!first) first = &op;
    }
    return first;
}

// Calling an empty create_ throws std::bad_function_call, so ask IsComponent first.
std::unique_ptr<Component> TypeInfo::Create() const { return create_(); }

bool TypeInfo::Is(const Component& c) const { return isInstance_ && isInstance_(c); }

// A function-local static is built on first use, so registration from another file's static
// initialiser finds a live map. std::less<> lets FindType search by string_view without building a
// string.
static std::map<std::string, const TypeInfo*, std::less<>>& Registry() {
    static std::map<std::string, const TypeInfo*, std::less<>> registry;
    return registry;
}

static std::vector<const TypeInfo*>& RegistryList() {
    static std::vector<const TypeInfo*> list;
    return list;
}

void RegisterType(const TypeInfo& type) {
    // The first type to register a name keeps it; a repeat leaves both map and list untouched, so
    // the two hold the same types. Only the address is stored, so the TypeInfo must outlive the
    // registry.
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
    // The demangled text is copied before its malloc'ed buffer is freed; on failure the mangled
    // name is used and free gets a null pointer.
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    // Drop namespaces, but not the "::" inside template arguments.
    size_t angle = name.find('<');
    // For "pf::Ref<pf::SceneObject>" the angle is at 7, so the search backwards finds the "::" at
    // 2 and leaves "Ref<pf::SceneObject>".
    size_t cut = name.rfind("::", angle == std::string::npos ? std::string::npos : angle);
    return cut == std::string::npos ? name : name.substr(cut + 2);
}

// The cast needs ArgKind's enumerators in the same order as CallArg's alternatives: float is index
// 3 and ArgKind::Float is 3. Change both together.
ArgKind KindOf(const CallArg& arg) { return ArgKind(arg.index()); }

const char* KindWithArticle(ArgKind kind) {
    switch (kind) {
        case ArgKind::None:
            return "no argument";
        case ArgKind::Bool:
            return "a bool";
        case ArgKind::Int:
            return "an integer";
        case ArgKind::Float:
            return "a number";
        case ArgKind::String:
            return "a string";
        case ArgKind::Object:
            return "an object link";
        case ArgKind::Value:
            return "a value";
    }
    return "";
}

bool ParamInfo::Accepts(const CallArg& arg) const {
    ArgKind got = KindOf(arg);
    if (got == ArgKind::Value) {
        const auto& box = std::get<std::shared_ptr<ArgValue>>(arg);
        // Boxed types must match exactly. A Value parameter needs valueType set, since it is
        // dereferenced here; the kind test before it shields the other kinds.
        return kind == ArgKind::Value && box && box->Type() == *valueType;
    }
    return got == kind || (kind == ArgKind::Float && got == ArgKind::Int);
}

bool OperationInfo::Accepts(std::span<const CallArg> args) const {
    if (args.size() != params.size()) return false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (!params[i].Accepts(args[i])) return false;
    }
    return true;
}

namespace {

std::string KindText(const CallArg& arg) {
    if (const auto* box = std::get_if<std::shared_ptr<ArgValue>>(&arg); box && *box) {
        return "a " + ShortTypeName((*box)->Type());
    }
    return KindWithArticle(KindOf(arg));
}

}  // namespace

void OperationInfo::Invoke(void* owner, std::span<const CallArg> args) const {
    if (Accepts(args)) {
        // Accepts lets an int through for a float parameter but converts nothing, so `call`
        // receives the int and has to widen it itself.
        call(owner, args);
        return;
    }
    std::string given;
    for (const CallArg& a : args) given += (given.empty() ? "" : ", ") + KindText(a);
    Log("Operation " + name + " takes " + Signature() + ", called with (" + given + ")");
}

std::string OperationInfo::Signature() const {
    std::string s = "(";
    // The string starts as "(", so a size above 1 means a parameter is already there and a comma
    // is due; no parameters give "()".
    for (const ParamInfo& p : params) s += (s.size() > 1 ? ", " : "") + p.what;
    return s + ")";
}

}  // namespace pf
