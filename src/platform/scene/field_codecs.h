// Writing type descriptions: the field codecs and the Describer's member templates.
//
// Include this in the source file that defines a type's Describe. Each C++ field type maps
// to a codec that loads it strictly from scene JSON (wrong kinds stop the load with the JSON
// path), dumps it, copies it and remaps its links for template copies. Supported: bool, int,
// float, std::string, Vector2, Vector3, Quaternion (Euler degrees), Color, enumerations
// (by name or number, see PF_ENUM), links (Ref<SceneObject> as "@path" or "$Template",
// Ref<T> to a component as "@path:Type" or "@path"), lists (std::vector, std::deque) and
// string-keyed maps (std::map, std::unordered_map) of any of these, nested records (types
// with their own Describe), optional values (null when empty), and the kinds other headers
// add by specialising FieldCodec (curves, gradients, callback lists).
#pragma once

#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/event.h"
#include "platform/scene/describer.h"
#include "platform/scene/remap.h"
#include "platform/scene/scene_object.h"

namespace pf {

// What a scene loader offers to codecs. Fail() never returns: it stops the load with one
// message naming the file, the JSON path and what was expected.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    [[noreturn]] virtual void Fail(const std::string& what) = 0;
    virtual void PushPath(const std::string& segment) = 0;  // ".Cost", "[2]"
    virtual void PopPath() = 0;
    // Resolves a link once every object exists: "@path", "@path:Type" or "$Template". The
    // callback receives the target or reports the mismatch itself through Fail.
    enum class LinkKind { Object, Component };
    virtual void DeferLink(const std::string& link, LinkKind kind,
                           std::function<void(Object* target)> assign) = 0;
};

// "name[i]": the path segment of a list entry, as load errors name it.
std::string Indexed(const char* name, size_t i);

class PathScope {
public:
    PathScope(LoadContext& ctx, const std::string& segment) : ctx_(ctx) { ctx.PushPath(segment); }
    ~PathScope() { ctx_.PopPath(); }

private:
    LoadContext& ctx_;
};

// What dumping needs: the unique path of an object, each found once per dump.
class DumpContext {
public:
    explicit DumpContext(const Scene& scene) : paths_(scene) {}
    const std::string& PathOf(const SceneObject& o) const { return paths_.Of(o); }
    std::string LinkTo(const SceneObject* o) const;
    std::string LinkTo(const Component* c) const;

private:
    mutable ScenePaths paths_;
};

namespace detail {
const char* JsonKindName(const Json& j);
[[noreturn]] void Expected(LoadContext& ctx, const char* what, const Json& got);
// A number that fits the type it is read into, or a load error: no value wraps, none
// turns into an infinity.
int LoadInt(const Json& j, LoadContext& ctx);
float LoadFloat(const Json& j, LoadContext& ctx);
void LoadFloats(const Json& j, LoadContext& ctx, float* out, size_t n, const char* what);
}  // namespace detail

template <>
struct FieldCodec<bool> : PlainCodec<bool> {
    static void Load(bool& v, const Json& j, LoadContext& ctx) {
        if (!j.is_boolean()) detail::Expected(ctx, "a bool", j);
        v = j.get<bool>();
    }
    static Json Dump(const bool& v, const DumpContext&) { return v; }
};

template <>
struct FieldCodec<int> : PlainCodec<int> {
    static void Load(int& v, const Json& j, LoadContext& ctx) { v = detail::LoadInt(j, ctx); }
    static Json Dump(const int& v, const DumpContext&) { return v; }
};

template <>
struct FieldCodec<float> : PlainCodec<float> {
    static void Load(float& v, const Json& j, LoadContext& ctx) { v = detail::LoadFloat(j, ctx); }
    static Json Dump(const float& v, const DumpContext&) { return v; }
};

template <>
struct FieldCodec<std::string> : PlainCodec<std::string> {
    static void Load(std::string& v, const Json& j, LoadContext& ctx) {
        if (!j.is_string()) detail::Expected(ctx, "a string", j);
        v = j.get<std::string>();
    }
    static Json Dump(const std::string& v, const DumpContext&) { return v; }
};

template <>
struct FieldCodec<Vector2> : PlainCodec<Vector2> {
    static void Load(Vector2& v, const Json& j, LoadContext& ctx) {
        detail::LoadFloats(j, ctx, &v.x, 2, "[x, y]");
    }
    static Json Dump(const Vector2& v, const DumpContext&) { return Json::array({v.x, v.y}); }
};

template <>
struct FieldCodec<Vector3> : PlainCodec<Vector3> {
    static void Load(Vector3& v, const Json& j, LoadContext& ctx) {
        detail::LoadFloats(j, ctx, &v.x, 3, "[x, y, z]");
    }
    static Json Dump(const Vector3& v, const DumpContext&) { return Json::array({v.x, v.y, v.z}); }
};

template <>
struct FieldCodec<Quaternion> : PlainCodec<Quaternion> {
    static void Load(Quaternion& v, const Json& j, LoadContext& ctx) {
        Vector3 e;
        detail::LoadFloats(j, ctx, &e.x, 3, "Euler angles [x, y, z] in degrees");
        v = Quaternion::Euler(e);
    }
    static Json Dump(const Quaternion& v, const DumpContext&) {
        Vector3 e = v.EulerAngles();
        return Json::array({e.x, e.y, e.z});
    }
};

template <>
struct FieldCodec<Color> : PlainCodec<Color> {
    static void Load(Color& v, const Json& j, LoadContext& ctx);
    static Json Dump(const Color& v, const DumpContext&) {
        return Json::array({v.r, v.g, v.b, v.a});
    }
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> : PlainCodec<E> {
    static void Load(E& v, const Json& j, LoadContext& ctx) {
        auto entries = DescribeEnum(E{});
        if (j.is_number_integer()) {
            v = E(detail::LoadInt(j, ctx));
            return;
        }
        if (j.is_string()) {
            for (const EnumEntry& e : entries) {
                if (j.get<std::string>() == e.name) {
                    v = E(e.value);
                    return;
                }
            }
        }
        std::string names;
        for (const EnumEntry& e : entries) names += std::string(names.empty() ? "" : ", ") + e.name;
        ctx.Fail("expected one of " + names + " or a number, got " + j.dump());
    }
    static Json Dump(const E& v, const DumpContext&) {
        for (const EnumEntry& e : DescribeEnum(E{})) {
            if (e.value == int(v)) return e.name;
        }
        return int(v);
    }
};

template <class T>
struct FieldCodec<Ref<T>> {
    static void Load(Ref<T>& v, const Json& j, LoadContext& ctx) {
        v = nullptr;
        if (j.is_null()) return;
        if (!j.is_string()) detail::Expected(ctx, "a link string or null", j);
        constexpr auto kind = std::is_same_v<T, SceneObject> ? LoadContext::LinkKind::Object
                                                             : LoadContext::LinkKind::Component;
        Ref<T>* slot = &v;
        ctx.DeferLink(j.get<std::string>(), kind, [slot, &ctx](Object* target) {
            if constexpr (std::is_same_v<T, SceneObject>) {
                *slot = static_cast<SceneObject*>(target);
            } else if (auto* o = dynamic_cast<SceneObject*>(target)) {
                T* c = o->GetComponent<T>();
                if (!c) ctx.Fail("the linked object has no " + TypeOf<T>().Name());
                *slot = c;
            } else {
                T* c = dynamic_cast<T*>(target);
                if (!c) ctx.Fail("the linked component is not a " + TypeOf<T>().Name());
                *slot = c;
            }
        });
    }
    static Json Dump(const Ref<T>& v, const DumpContext& ctx) {
        if (!v) return nullptr;
        return ctx.LinkTo(v.Get());
    }
    static void Copy(Ref<T>& dst, const Ref<T>& src) { dst = src; }
    static void Remap(Ref<T>& v, const RemapTable& table) {
        if (Object* copy = table.Find(v.Get())) v = static_cast<T*>(copy);
    }
};

// Lists (std::vector, std::deque), written as JSON arrays.
template <class L>
struct ListCodec {
    using T = typename L::value_type;
    static void Load(L& v, const Json& j, LoadContext& ctx) {
        if (!j.is_array()) detail::Expected(ctx, "a list", j);
        // Sized first: deferred links keep pointing at stable elements.
        v.clear();
        v.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            PathScope scope(ctx, Indexed("", i));
            FieldCodec<T>::Load(v[i], j[i], ctx);
        }
    }
    static Json Dump(const L& v, const DumpContext& ctx) {
        Json out = Json::array();
        for (const T& e : v) out.push_back(FieldCodec<T>::Dump(e, ctx));
        return out;
    }
    static void Copy(L& dst, const L& src) {
        dst.resize(src.size());
        for (size_t i = 0; i < src.size(); ++i) FieldCodec<T>::Copy(dst[i], src[i]);
    }
    static void Remap(L& v, const RemapTable& table) {
        for (T& e : v) FieldCodec<T>::Remap(e, table);
    }
};

template <class T>
struct FieldCodec<std::vector<T>> : ListCodec<std::vector<T>> {};
template <class T>
struct FieldCodec<std::deque<T>> : ListCodec<std::deque<T>> {};

// Lists of flags: std::vector<bool> hands out proxies, so the generic list codec cannot
// bind its elements; this one copies them one by one.
template <>
struct FieldCodec<std::vector<bool>> : PlainCodec<std::vector<bool>> {
    static void Load(std::vector<bool>& v, const Json& j, LoadContext& ctx) {
        if (!j.is_array()) detail::Expected(ctx, "a list", j);
        v.assign(j.size(), false);
        for (size_t i = 0; i < j.size(); ++i) {
            PathScope scope(ctx, Indexed("", i));
            bool flag = false;
            FieldCodec<bool>::Load(flag, j[i], ctx);
            v[i] = flag;
        }
    }
    static Json Dump(const std::vector<bool>& v, const DumpContext&) {
        Json out = Json::array();
        for (bool flag : v) out.push_back(flag);
        return out;
    }
};

// Maps by string key (std::map, std::unordered_map), written as JSON objects:
// {"AmmoArea": "Ammo"}.
template <class M>
struct MapCodec {
    using V = typename M::mapped_type;
    static void Load(M& v, const Json& j, LoadContext& ctx) {
        if (!j.is_object()) detail::Expected(ctx, "an object", j);
        // Map nodes stay where they are, so deferred links may point into them.
        v.clear();
        for (auto it = j.begin(); it != j.end(); ++it) {
            PathScope scope(ctx, "." + it.key());
            FieldCodec<V>::Load(v[it.key()], it.value(), ctx);
        }
    }
    static Json Dump(const M& v, const DumpContext& ctx) {
        Json out = Json::object();
        for (const auto& [key, value] : v) out[key] = FieldCodec<V>::Dump(value, ctx);
        return out;
    }
    static void Copy(M& dst, const M& src) {
        dst.clear();
        for (const auto& [key, value] : src) FieldCodec<V>::Copy(dst[key], value);
    }
    static void Remap(M& v, const RemapTable& table) {
        for (auto& [key, value] : v) FieldCodec<V>::Remap(value, table);
    }
};

template <class V>
struct FieldCodec<std::map<std::string, V>> : MapCodec<std::map<std::string, V>> {};
template <class V>
struct FieldCodec<std::unordered_map<std::string, V>>
    : MapCodec<std::unordered_map<std::string, V>> {};

// An optional value: null when empty (an empty value is also what null loads).
template <class T>
struct FieldCodec<std::optional<T>> {
    static void Load(std::optional<T>& v, const Json& j, LoadContext& ctx) {
        if (j.is_null()) {
            v.reset();
            return;
        }
        if (!v) v.emplace();
        FieldCodec<T>::Load(*v, j, ctx);
    }
    static Json Dump(const std::optional<T>& v, const DumpContext& ctx) {
        return v ? FieldCodec<T>::Dump(*v, ctx) : Json(nullptr);
    }
    static void Copy(std::optional<T>& dst, const std::optional<T>& src) {
        if (!src) {
            dst.reset();
            return;
        }
        if (!dst) dst.emplace();
        FieldCodec<T>::Copy(*dst, *src);
    }
    static void Remap(std::optional<T>& v, const RemapTable& table) {
        if (v) FieldCodec<T>::Remap(*v, table);
    }
};

// Loads a JSON object into a described record or component: every key must be a field.
void LoadDescribed(const TypeInfo& type, void* owner, const Json& j, LoadContext& ctx);
Json DumpDescribed(const TypeInfo& type, const void* owner, const DumpContext& ctx);

template <class R>
requires(SelfDescribing<R> && !std::is_base_of_v<Component, R>) struct FieldCodec<R> {
    static void Load(R& v, const Json& j, LoadContext& ctx) {
        if (!j.is_object()) detail::Expected(ctx, "an object", j);
        LoadDescribed(TypeOf<R>(), &v, j, ctx);
    }
    static Json Dump(const R& v, const DumpContext& ctx) {
        return DumpDescribed(TypeOf<R>(), &v, ctx);
    }
    static void Copy(R& dst, const R& src) {
        for (const auto& f : TypeOf<R>().Fields()) f->Copy(&dst, &src);
    }
    static void Remap(R& v, const RemapTable& table) {
        for (const auto& f : TypeOf<R>().Fields()) f->Remap(&v, table);
    }
};

// ---------------------------------------------------------------------------------------
// Describer members

template <class Owner, class M>
class MemberField final : public FieldInfo {
public:
    MemberField(const char* name, M Owner::*member) : FieldInfo(name), member_(member) {}
    void Load(void* owner, const Json& value, LoadContext& ctx) const override {
        FieldCodec<M>::Load(static_cast<Owner*>(owner)->*member_, value, ctx);
    }
    void Dump(const void* owner, const DumpContext& ctx, Json& out) const override {
        out[Name()] = FieldCodec<M>::Dump(static_cast<const Owner*>(owner)->*member_, ctx);
    }
    void Copy(void* dst, const void* src) const override {
        FieldCodec<M>::Copy(static_cast<Owner*>(dst)->*member_,
                            static_cast<const Owner*>(src)->*member_);
    }
    void Remap(void* owner, const RemapTable& table) const override {
        FieldCodec<M>::Remap(static_cast<Owner*>(owner)->*member_, table);
    }

private:
    M Owner::*member_;
};

// An operation's argument of a kind the call argument does not hold, kept by its codec.
template <class A>
class BoxedArg final : public ArgValue {
public:
    A value{};
    const std::type_info& Type() const override { return typeid(A); }
    std::shared_ptr<ArgValue> Clone() const override {
        auto copy = std::make_shared<BoxedArg>();
        FieldCodec<A>::Copy(copy->value, value);
        return copy;
    }
    void Remap(const RemapTable& table) override { FieldCodec<A>::Remap(value, table); }
    void Dump(const DumpContext& ctx, Json& out) const override {
        out = FieldCodec<A>::Dump(value, ctx);
    }
};

namespace detail {
std::string WithArticle(const std::string& noun);  // "an enumeration", "a Vector3"

// How a parameter type travels in a call argument. Kinds the variant holds convert directly;
// every other type with a field codec travels boxed (the primary template). Names come from
// ShortTypeName, not TypeOf: an operation may take its own type, still being described.
template <class A, class = void>
struct ArgTraits {
    static constexpr ArgKind kKind = ArgKind::Value;
    using Value = A;
    using Box = BoxedArg<A>;
    static std::string What() {
        if constexpr (SelfDescribing<A>) return WithArticle(ShortTypeName(typeid(A)) + " record");
        return WithArticle(ShortTypeName(typeid(A)));
    }
    static const A& From(const CallArg& a) {
        return static_cast<const Box&>(*std::get<std::shared_ptr<ArgValue>>(a)).value;
    }
    static void Load(const Json& j, LoadContext& ctx, CallArg& out) {
        auto box = std::make_shared<Box>();
        out = box;
        FieldCodec<A>::Load(box->value, j, ctx);
    }
};
template <>
struct ArgTraits<bool> {
    static constexpr ArgKind kKind = ArgKind::Bool;
    static bool From(const CallArg& a) { return std::get<bool>(a); }
};
template <>
struct ArgTraits<int> {
    static constexpr ArgKind kKind = ArgKind::Int;
    static int From(const CallArg& a) { return std::get<int>(a); }
};
template <>
struct ArgTraits<float> {
    static constexpr ArgKind kKind = ArgKind::Float;
    static float From(const CallArg& a) {
        return std::holds_alternative<int>(a) ? float(std::get<int>(a)) : std::get<float>(a);
    }
};
template <>
struct ArgTraits<std::string> {
    static constexpr ArgKind kKind = ArgKind::String;
    static const std::string& From(const CallArg& a) { return std::get<std::string>(a); }
};
template <>
struct ArgTraits<std::string_view> {
    static constexpr ArgKind kKind = ArgKind::String;
    static std::string_view From(const CallArg& a) { return std::get<std::string>(a); }
};
template <>
struct ArgTraits<SceneObject*> {
    static constexpr ArgKind kKind = ArgKind::Object;
    static SceneObject* From(const CallArg& a) { return std::get<Ref<SceneObject>>(a).Get(); }
};
template <>
struct ArgTraits<Ref<SceneObject>> {
    static constexpr ArgKind kKind = ArgKind::Object;
    static Ref<SceneObject> From(const CallArg& a) { return std::get<Ref<SceneObject>>(a); }
};
// Enumerations travel as their number; scene files may name them.
template <class E>
struct ArgTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    static constexpr ArgKind kKind = ArgKind::Int;
    static std::string What() { return WithArticle(ShortTypeName(typeid(E))); }
    static E From(const CallArg& a) { return E(std::get<int>(a)); }
    static void Load(const Json& j, LoadContext& ctx, CallArg& out) {
        E e{};
        FieldCodec<E>::Load(e, j, ctx);
        out = int(e);
    }
};
// A component travels as a link to it; a record pointer as the record or null.
template <class C>
struct ArgTraits<C*, std::enable_if_t<std::is_base_of_v<Component, C>>> : ArgTraits<Ref<C>> {
    static std::string What() { return WithArticle(ShortTypeName(typeid(C)) + " link"); }
    static C* From(const CallArg& a) { return ArgTraits<Ref<C>>::From(a).Get(); }
};
template <class R>
struct ArgTraits<const R*, std::enable_if_t<SelfDescribing<R> && !std::is_base_of_v<Component, R>>>
    : ArgTraits<std::optional<R>> {
    static std::string What() { return WithArticle(ShortTypeName(typeid(R)) + " record or null"); }
    static const R* From(const CallArg& a) {
        const auto& v = ArgTraits<std::optional<R>>::From(a);
        return v ? &*v : nullptr;
    }
};

template <class P>
using ArgOf = std::remove_cvref_t<P>;

template <class A>
ParamInfo ParamOf() {
    using Traits = ArgTraits<A>;
    ParamInfo p;
    p.kind = Traits::kKind;
    if constexpr (requires { Traits::What(); }) {
        p.what = Traits::What();
    } else {
        p.what = KindWithArticle(p.kind);
    }
    if constexpr (requires { typename Traits::Value; })
        p.valueType = &typeid(typename Traits::Value);
    if constexpr (requires(const Json& j, LoadContext& c, CallArg& o) { Traits::Load(j, c, o); }) {
        p.load = &Traits::Load;
    }
    return p;
}

// Each argument is converted into a value of its own first, so that a parameter taken by
// non-const reference gets a copy it may change.
template <class... P, class Fn>
OperationInfo MakeOperation(const char* name, Fn fn) {
    OperationInfo op;
    op.name = name;
    op.params = {ParamOf<ArgOf<P>>()...};
    op.call = [fn](void* owner, std::span<const CallArg> args) {
        [&]<size_t... I>(std::index_sequence<I...>) {
            std::tuple<std::decay_t<decltype(ArgTraits<ArgOf<P>>::From(args[I]))>...> values{
                ArgTraits<ArgOf<P>>::From(args[I])...};
            fn(owner, std::get<I>(values)...);
        }
        (std::index_sequence_for<P...>{});
    };
    return op;
}
}  // namespace detail

template <class T>
template <class M>
Describer<T>& Describer<T>::Field(const char* name, M T::*member) {
    info_.fields_.push_back(std::make_unique<MemberField<T, M>>(name, member));
    return *this;
}

template <class T>
template <class R, class... A>
Describer<T>& Describer<T>::Op(const char* name, R (T::*fn)(A...)) {
    info_.operations_.push_back(detail::MakeOperation<A...>(
        name, [fn](void* owner, auto&... args) { (static_cast<T*>(owner)->*fn)(args...); }));
    return *this;
}

template <class T>
template <class R, class... A>
Describer<T>& Describer<T>::Op(const char* name, R (*fn)(A...)) {
    info_.operations_.push_back(
        detail::MakeOperation<A...>(name, [fn](void*, auto&... args) { fn(args...); }));
    return *this;
}

template <class T>
template <class V>
Describer<T>& Describer<T>::Static(const char* name, V* value) {
    StaticInfo s;
    s.name = name;
    V initial{};
    FieldCodec<V>::Copy(initial, *value);
    s.dump = [value, n = std::string(name)](const DumpContext& ctx, Json& out) {
        out[n] = FieldCodec<V>::Dump(*value, ctx);
    };
    s.reset = [value, initial] { FieldCodec<V>::Copy(*value, initial); };
    info_.statics_.push_back(std::move(s));
    return *this;
}

template <class T>
template <class... Args>
Describer<T>& Describer<T>::StaticEvent(const char* name, EventOf<Args...>* event) {
    info_.statics_.push_back({name, nullptr, [event] { event->Clear(); }});
    return *this;
}

template <class T>
template <class B>
Describer<T>& Describer<T>::Base() {
    static_assert(std::is_base_of_v<B, T>);
    Describer<B> base(info_);
    B::Describe(base);
    return *this;
}

}  // namespace pf
