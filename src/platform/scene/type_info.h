// Type descriptions: every component type and plain settings record describes itself once
// (name, fields with their kinds and defaults, public operations, class-wide values), and the
// one description serves loading scene files, copying templates, dumping state and binding
// callback lists.
//
// A type describes itself with a static member `static void Describe(pf::Describer<T>& d)`
// (see field_codecs.h) and is made loadable by name with PF_REGISTER(T) in its source file. A
// type without Describe still gets a description with its name and no fields, so small
// components in tests need nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <variant>
#include <vector>

#include "platform/scene/object.h"

namespace pf {

class Component;
class SceneObject;
class LoadContext;
class DumpContext;
class RemapTable;

// An argument of a kind the call argument does not hold itself (vectors, colours,
// enumerations by name, component links, records): a value loaded, dumped, copied and remapped
// by its field codec (BoxedArg in field_codecs.h).
class ArgValue {
public:
    virtual ~ArgValue() = default;
    virtual const std::type_info& Type() const = 0;
    virtual std::shared_ptr<ArgValue> Clone() const = 0;
    virtual void Remap(const RemapTable& table) = 0;
    virtual void Dump(const DumpContext& ctx, nlohmann::json& out) const = 0;
};

// One argument of a bound operation or a named message.
using CallArg = std::variant<std::monostate, bool, int, float, std::string, Ref<SceneObject>,
                             std::shared_ptr<ArgValue>>;
enum class ArgKind : uint8_t { None, Bool, Int, Float, String, Object, Value };
ArgKind KindOf(const CallArg& arg);
const char* KindWithArticle(ArgKind kind);  // "an integer", "an object link", "no argument"

class FieldInfo {
public:
    explicit FieldInfo(std::string name) : name_(std::move(name)) {}
    virtual ~FieldInfo() = default;
    const std::string& Name() const { return name_; }
    virtual void Load(void* owner, const nlohmann::json& value, LoadContext& ctx) const = 0;
    virtual void Dump(const void* owner, const DumpContext& ctx, nlohmann::json& out) const = 0;
    virtual void Copy(void* dst, const void* src) const = 0;
    virtual void Remap(void* owner, const RemapTable& table) const = 0;

private:
    std::string name_;
};

// One parameter of a described operation.
struct ParamInfo {
    ArgKind kind = ArgKind::None;
    std::string what;                           // as messages name it: "an integer", "a Vector3"
    const std::type_info* valueType = nullptr;  // the boxed type of an ArgKind::Value
    // Loads the argument from scene data where a check of the JSON kind is not enough
    // (boxed values, enumerations by name). `out` stays in place until links resolve.
    void (*load)(const nlohmann::json& j, LoadContext& ctx, CallArg& out) = nullptr;

    bool Accepts(const CallArg& arg) const;  // an int feeds a float
};

class OperationInfo {
public:
    std::string name;
    std::vector<ParamInfo> params;
    // Calls the operation; the arguments must be accepted (see Invoke).
    std::function<void(void* owner, std::span<const CallArg> args)> call;

    bool Accepts(std::span<const CallArg> args) const;
    // Calls it when it accepts the arguments, and otherwise logs the mismatch.
    void Invoke(void* owner, std::span<const CallArg> args) const;
    std::string Signature() const;  // "(a string, a number, a number)"
};

struct StaticInfo {
    std::string name;
    std::function<void(const DumpContext&, nlohmann::json&)> dump;  // null for events
    std::function<void()> reset;                                    // back to the default
};

class TypeInfo {
public:
    const std::string& Name() const { return name_; }
    bool IsComponent() const { return static_cast<bool>(create_); }
    const std::vector<std::unique_ptr<FieldInfo>>& Fields() const { return fields_; }
    const std::vector<StaticInfo>& Statics() const { return statics_; }
    const FieldInfo* FindField(std::string_view name) const;
    const std::vector<OperationInfo>& Operations() const { return operations_; }
    const OperationInfo* FindOperation(std::string_view name) const;  // the first of that name
    // The first overload of that name that accepts the arguments, else the first of that name.
    const OperationInfo* FindOperation(std::string_view name, std::span<const CallArg> args) const;
    uint32_t HookMask() const { return hookMask_; }
    // Makes a component of this type with its constructor defaults (components only).
    std::unique_ptr<Component> Create() const;
    bool Is(const Component& c) const;  // c is of this type or derived from it

private:
    template <class T>
    friend class Describer;
    template <class T>
    friend const TypeInfo& TypeOf();
    std::string name_;
    std::vector<std::unique_ptr<FieldInfo>> fields_;
    std::vector<OperationInfo> operations_;
    std::vector<StaticInfo> statics_;
    std::function<std::unique_ptr<Component>()> create_;
    std::function<bool(const Component&)> isInstance_;
    uint32_t hookMask_ = 0;
};

// The registry of loadable types, by name.
void RegisterType(const TypeInfo& type);
const TypeInfo* FindType(std::string_view name);
const std::vector<const TypeInfo*>& RegisteredTypes();  // in name order

// Class-wide state: every registered type's statics go back to their defaults (events lose
// their subscribers) and the resets added with AddStaticReset run, so a test starts from a
// clean process state.
void ResetStatics();

// "pf::RigidBody" -> "RigidBody", "(anonymous namespace)::Probe" -> "Probe".
std::string ShortTypeName(const std::type_info& type);

}  // namespace pf
