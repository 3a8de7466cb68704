// TypeOf<T>(): the one description of a type, built on first use from T::Describe when the
// type has one. The Describer's member templates are defined in field_codecs.h, which only the
// source files that write a Describe include.
//
// Headers need only this one: it names the codec template that a header specialises for a
// type of its own (declaring Load and Dump, defined in its source file), and describes
// enumerations. The JSON library itself stays in the source files.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <type_traits>

#include "platform/scene/component.h"
#include "platform/scene/type_info.h"

namespace pf {

template <class... Args>
class EventOf;
using Event = EventOf<>;

using Json = nlohmann::json;

// The codec of a field type: Load from scene JSON, Dump, Copy and Remap for template copies.
// The kinds every scene may use are in field_codecs.h.
template <class T, class = void>
struct FieldCodec;

// Copy and remap of a type without links.
template <class T>
struct PlainCodec {
    static void Copy(T& dst, const T& src) { dst = src; }
    static void Remap(T&, const RemapTable&) {}
};

struct EnumEntry {
    const char* name;
    int value;
};
// Describes an enumeration for scene files: PF_ENUM(ReactionTime, {"BeforeCollect", 0}, ...)
// next to the enum, in the same namespace.
#define PF_ENUM(E, ...)                                              \
    inline std::span<const ::pf::EnumEntry> DescribeEnum(E) {        \
        static constexpr ::pf::EnumEntry kEntries[] = {__VA_ARGS__}; \
        return kEntries;                                             \
    }

template <class T>
class Describer {
public:
    using Type = T;

    explicit Describer(TypeInfo& info) : info_(info) {}

    // A described field: scene files set it, dumps show it, template copies copy it.
    template <class M>
    Describer& Field(const char* name, M T::*member);
    // A public operation that callback lists, buttons and messages may call, with any
    // number of parameters of the kinds a field may have (bool, int, float, string, scene
    // object or component, vectors, colours, enumerations, records). Operations may share a
    // name: a call takes the first whose parameters accept its arguments. A class-wide
    // function is called through any instance. The return value is ignored.
    template <class R, class... A>
    Describer& Op(const char* name, R (T::*fn)(A...));
    template <class R, class... A>
    Describer& Op(const char* name, R (*fn)(A...));
    // A class-wide value shown under "static" in dumps and reset between tests.
    template <class V>
    Describer& Static(const char* name, V* value);
    // A class-wide event: it loses its subscribers when statics are reset.
    template <class... Args>
    Describer& StaticEvent(const char* name, EventOf<Args...>* event);
    // Fields and operations of a described base class.
    template <class B>
    Describer& Base();

    TypeInfo& Info() { return info_; }

private:
    TypeInfo& info_;
};

template <class T>
concept SelfDescribing = requires(Describer<T>& d) {
    T::Describe(d);
};

template <class T>
const TypeInfo& TypeOf() {
    static TypeInfo* info = [] {
        auto* t = new TypeInfo();
        t->name_ = ShortTypeName(typeid(T));
        if constexpr (std::is_base_of_v<Component, T>) {
            t->hookMask_ = HookMaskOf<T>();
            t->isInstance_ = [](const Component& c) {
                if constexpr (std::is_same_v<T, Component>) {
                    return true;  // a link to a component of any type
                } else {
                    return dynamic_cast<const T*>(&c) != nullptr;
                }
            };
            if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
                t->create_ = []() -> std::unique_ptr<Component> { return std::make_unique<T>(); };
            }
        }
        if constexpr (SelfDescribing<T>) {
            Describer<T> d(*t);
            T::Describe(d);
        }
        return t;
    }();
    return *info;
}

}  // namespace pf

// A described field whose scene name is its member's name, written inside
// `static void Describe(pf::Describer<T>& d)`: d.PF_FIELD(MovementSpeed).PF_FIELD(Model).
// A field whose scene name differs uses the explicit form, d.Field("name", &T::member).
#define PF_FIELD(member) Field(#member, &std::remove_reference_t<decltype(d)>::Type::member)

// Makes a described type loadable by name from scene files. Put it in the type's source file.
#define PF_CONCAT_INNER(a, b) a##b
#define PF_CONCAT(a, b) PF_CONCAT_INNER(a, b)
#define PF_REGISTER(...)                                                   \
    [[maybe_unused]] static const bool PF_CONCAT(pfRegistered, __LINE__) = \
        (::pf::RegisterType(::pf::TypeOf<__VA_ARGS__>()), true)
