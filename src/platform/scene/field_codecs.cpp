// Shared parts of the field codecs: kind checks with readable messages, records as JSON
// objects with strict keys, and links written as unique scene paths.
#include "platform/scene/field_codecs.h"

#include <cfloat>
#include <climits>
#include <cmath>

#include "platform/base/log.h"
#include "platform/scene/scene.h"

namespace pf {

namespace detail {

const char* JsonKindName(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a bool";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "an integer";
        case Json::value_t::number_float:
            return "a number";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "a list";
        case Json::value_t::object:
            return "an object";
        default:
            return "something else";
    }
}

// Callers such as LoadInt read the value straight after this check, so Fail must throw or end the
// program. An implementation that returned would be undefined behaviour at the unreachable marker.
void Expected(LoadContext& ctx, const char* what, const Json& got) {
    ctx.Fail(std::string("expected ") + what + ", got " + JsonKindName(got));
    __builtin_unreachable();
}

int LoadInt(const Json& j, LoadContext& ctx) {
    if (!j.is_number_integer()) Expected(ctx, "an integer", j);
    // The two storage kinds are tested apart because an unsigned value read as int64_t could wrap:
    // 18446744073709551615 would become -1 and pass.
    const bool fits = j.is_number_unsigned()
                          ? j.get<uint64_t>() <= uint64_t(INT_MAX)
                          : j.get<int64_t>() >= INT_MIN && j.get<int64_t>() <= INT_MAX;
    if (!fits) ctx.Fail("expected an integer from -2147483648 to 2147483647, got " + j.dump());
    return j.get<int>();
}

float LoadFloat(const Json& j, LoadContext& ctx) {
    if (!j.is_number()) Expected(ctx, "a number", j);
    // Checked as a double, before narrowing, so 1e39 is refused instead of becoming an infinity.
    // The negated comparison also refuses NaN, which compares false with everything.
    if (!(std::fabs(j.get<double>()) <= FLT_MAX)) {
        ctx.Fail("expected a number within the float range (3.4e38 either way), got " + j.dump());
    }
    return j.get<float>();
}

// The caller provides room for n floats; the vector codecs pass the address of x and rely on the
// components lying next to each other.
void LoadFloats(const Json& j, LoadContext& ctx, float* out, size_t n, const char* what) {
    if (!j.is_array() || j.size() != n) {
        ctx.Fail(std::string("expected ") + what + ", got " + j.dump());
    }
    for (size_t i = 0; i < n; ++i) {
        if (!j[i].is_number()) ctx.Fail(std::string("expected ") + what + ", got " + j.dump());
        out[i] = LoadFloat(j[i], ctx);
    }
}

std::string WithArticle(const std::string& noun) {
    bool vowel =
        !noun.empty() && std::string_view("aeiouAEIOU").find(noun[0]) != std::string_view::npos;
    return (vowel ? "an " : "a ") + noun;
}

}  // namespace detail

void FieldCodec<Color>::Load(Color& v, const Json& j, LoadContext& ctx) {
    // [r, g, b], [r, g, b, a] (0..1) or "#rrggbb" / "#rrggbbaa".
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        // Only a full set of hex digits gets through, so std::stoi below cannot throw. Any other
        // string falls to the Fail at the end.
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#' &&
            s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
            // Two hex digits become 0..1: "#ff8000" gives 255/255 = 1, 128/255 = about 0.502 and
            // 0, with alpha 1.
            auto byte = [&](size_t at) {
                return float(std::stoi(s.substr(at, 2), nullptr, 16)) / 255;
            };
            v = {byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.0f};
            return;
        }
    } else if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        // Starting from ones leaves alpha at 1 when the list has three entries.
        float c[4] = {1, 1, 1, 1};
        detail::LoadFloats(j, ctx, c, j.size(), "a colour [r, g, b] or [r, g, b, a]");
        v = {c[0], c[1], c[2], c[3]};
        return;
    }
    ctx.Fail("expected a colour [r, g, b, a] or \"#rrggbb\", got " + j.dump());
}

// Fields without a key keep the value the owner already had. The owner must be of the type
// described, since each field casts the bare pointer back.
void LoadDescribed(const TypeInfo& type, void* owner, const Json& j, LoadContext& ctx) {
    for (const auto& [key, value] : j.items()) {
        const FieldInfo* f = type.FindField(key);
        // Looked up before the key joins the path, so the error names the enclosing object.
        if (!f) ctx.Fail("unknown field " + Quoted(key));
        PathScope scope(ctx, "." + key);
        f->Load(owner, value, ctx);
    }
}

Json DumpDescribed(const TypeInfo& type, const void* owner, const DumpContext& ctx) {
    Json out = Json::object();
    for (const auto& f : type.Fields()) f->Dump(owner, ctx, out);
    return out;
}

// Needs a non-null object; the Ref codec writes null itself before calling this.
std::string DumpContext::LinkTo(const SceneObject* o) const {
    return (o->IsTemplate() ? "$" : "@") + PathOf(*o);
}

std::string DumpContext::LinkTo(const Component* c) const {
    return LinkTo(&c->Owner()) + ":" + c->Type().Name();
}

// Built by appending: GCC 12 warns falsely on the operator+ chain.
std::string Indexed(const char* name, size_t i) {
    std::string s = name;
    s += '[';
    s += std::to_string(i);
    s += ']';
    return s;
}

}  // namespace pf
