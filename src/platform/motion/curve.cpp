// Curve and gradient evaluation and their scene-file codecs.
//
// Evaluation finds the segment by binary search over key times and interpolates inside it;
// outside the keys the end values hold. Loading checks that keys are in time order (equal
// times make a step), so evaluation never meets a segment of negative length.
#include "platform/motion/curve.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/scene/field_codecs.h"

namespace pf {

namespace {

// The segment around t: the last key at or before t and the one after, with t between
// them; false when t lies outside the keys (then `*hold` is the end key's index).
template <class Key>
bool FindSegment(const std::vector<Key>& keys, float t, size_t* a, size_t* b, size_t* hold) {
    // Reads the first and last key, so the list must not be empty; both callers test that first.
    // At exactly the first key's time this branch answers, so of several keys sharing that time
    // the first one's value counts.
    if (t <= keys.front().time) {
        *hold = 0;
        return false;
    }
    if (t >= keys.back().time) {
        *hold = keys.size() - 1;
        return false;
    }
    // Finds the first key strictly later than t, so among keys with equal times the last one
    // starts the segment. With key times 0, 0.5, 0.5, 1 and t = 0.5, b is 3 and a is 2: the step
    // has already happened, and the segment's length is 0.5, not 0, which keeps the callers'
    // division by it valid.
    auto it = std::upper_bound(keys.begin(), keys.end(), t,
                               [](float time, const Key& k) { return time < k.time; });
    *b = size_t(it - keys.begin());
    *a = *b - 1;
    return true;
}

// Shared by both gradient tracks: `get` picks the blended value out of a key, and `lerp` mixes two
// such values with s running from 0 at key a towards 1 at key b. The keys must not be empty.
template <class Key, class Lerp, class Get>
auto SampleLinear(const std::vector<Key>& keys, float t, Get get, Lerp lerp) {
    size_t a = 0, b = 0, hold = 0;
    if (!FindSegment(keys, t, &a, &b, &hold)) return get(keys[hold]);
    float s = (t - keys[a].time) / (keys[b].time - keys[a].time);
    return lerp(get(keys[a]), get(keys[b]), s);
}

// The first key has nothing before it, so index 0 is exempt and the 0 that callers pass as its
// `previous` is only a filler; a first key at time -2 is accepted.
void CheckOrder(float time, float previous, size_t index, LoadContext& ctx) {
    if (index > 0 && time < previous) {
        ctx.Fail("keys out of time order: " + Json(time).dump() + " after " +
                 Json(previous).dump());
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Curve

Curve::Curve(std::vector<Keyframe> keys, Mode mode) : keys_(std::move(keys)), mode_(mode) {}

// Every key is flagged automatic, so the zero tangents set here are placeholders. Nothing checks
// the order of the points: they must come sorted by time.
static Curve FromPoints(const std::vector<Curve::Point>& points, Curve::Mode mode) {
    std::vector<Keyframe> keys;
    keys.reserve(points.size());
    for (const Curve::Point& p : points) keys.push_back({p.time, p.value, 0, 0});
    Curve curve(std::move(keys), mode);
    curve.AutoTangents(std::vector<bool>(points.size(), true));
    return curve;
}

Curve Curve::Smooth(const std::vector<Point>& points) { return FromPoints(points, Mode::Smooth); }

Curve Curve::Linear(const std::vector<Point>& points) { return FromPoints(points, Mode::Linear); }

// Keys whose flag is clear keep the tangents they have, as do keys beyond the end of a shorter
// flag list. Only times and values are read, never other tangents, so the order of the loop does
// not matter.
void Curve::AutoTangents(const std::vector<bool>& automatic) {
    const size_t n = keys_.size();
    for (size_t i = 0; i < n && i < automatic.size(); ++i) {
        if (!automatic[i]) continue;
        float slope = 0;
        // The slope ignores the key's own value: for keys (0, 0), (1, 2), (3, 3) the middle one
        // gets (3 - 0) / (3 - 0) = 1. When both neighbours share one time there is no slope to
        // take, and it stays flat.
        if (i > 0 && i + 1 < n) {
            float dt = keys_[i + 1].time - keys_[i - 1].time;
            if (dt > 0) slope = (keys_[i + 1].value - keys_[i - 1].value) / dt;
        }
        keys_[i].inTangent = keys_[i].outTangent = slope;
    }
}

float Curve::Evaluate(float t) const {
    if (keys_.empty()) return 0;
    size_t a = 0, b = 0, hold = 0;
    if (!FindSegment(keys_, t, &a, &b, &hold)) return keys_[hold].value;
    const Keyframe& k0 = keys_[a];
    const Keyframe& k1 = keys_[b];
    const float dt = k1.time - k0.time;
    const float s = (t - k0.time) / dt;
    if (mode_ == Mode::Linear) return k0.value + (k1.value - k0.value) * s;
    const float s2 = s * s, s3 = s2 * s;
    // Tangents are slopes per unit of time while s runs 0 to 1 over the segment, hence the factor
    // dt on both; without it a curve's shape would change with key spacing. With flat tangents and
    // values 0 and 1, s = 0.25 gives 3 * 0.0625 - 2 * 0.015625 = 0.15625.
    return (2 * s3 - 3 * s2 + 1) * k0.value + (s3 - 2 * s2 + s) * dt * k0.outTangent +
           (-2 * s3 + 3 * s2) * k1.value + (s3 - s2) * dt * k1.inTangent;
}

void FieldCodec<Curve>::Load(Curve& v, const Json& j, LoadContext& ctx) {
    Curve::Mode mode = Curve::Mode::Smooth;
    const Json* keys = &j;
    if (j.is_object()) {
        for (const auto& [key, value] : j.items()) {
            if (key != "mode" && key != "keys") ctx.Fail("unknown key " + Quoted(key));
        }
        if (j.contains("mode")) {
            PathScope at(ctx, ".mode");
            const Json& m = j["mode"];
            if (m == "linear") {
                mode = Curve::Mode::Linear;
            } else if (m != "smooth") {
                ctx.Fail("expected \"smooth\" or \"linear\", got " + m.dump());
            }
        }
        if (!j.contains("keys")) ctx.Fail("missing \"keys\"");
        keys = &j["keys"];
    } else if (!j.is_array()) {
        detail::Expected(ctx, "a curve {\"mode\", \"keys\"} or a list of keys", j);
    }
    // A bare list has its keys directly under the field, so it adds nothing to the path.
    PathScope at(ctx, j.is_object() ? ".keys" : "");
    if (!keys->is_array()) detail::Expected(ctx, "a list of keys", *keys);
    std::vector<Keyframe> frames;
    std::vector<bool> automatic;
    for (size_t i = 0; i < keys->size(); ++i) {
        PathScope scope(ctx, Indexed("", i));
        const Json& k = (*keys)[i];
        const bool ok =
            k.is_array() && (k.size() == 2 || k.size() == 4) &&
            std::all_of(k.begin(), k.end(), [](const Json& n) { return n.is_number(); });
        if (!ok) {
            ctx.Fail("expected a key [time, value] or [time, value, inTangent, outTangent], got " +
                     k.dump());
        }
        Keyframe f{detail::LoadFloat(k[0], ctx), detail::LoadFloat(k[1], ctx), 0, 0};
        if (k.size() == 4) {
            f.inTangent = detail::LoadFloat(k[2], ctx);
            f.outTangent = detail::LoadFloat(k[3], ctx);
        }
        CheckOrder(f.time, frames.empty() ? 0 : frames.back().time, i, ctx);
        frames.push_back(f);
        // Two numbers mean automatic tangents, four mean tangents to keep; one list may mix both
        // kinds.
        automatic.push_back(k.size() == 2);
    }
    v = Curve(std::move(frames), mode);
    // Runs only once all keys are in, because an inner key's slope needs the key after it.
    v.AutoTangents(automatic);
}

// Smooth keys are written with all four numbers, so tangents that were automatic come back from a
// saved file as fixed ones. Linear keys leave theirs out, since evaluation in that mode never uses
// them.
Json FieldCodec<Curve>::Dump(const Curve& v, const DumpContext&) {
    const bool linear = v.GetMode() == Curve::Mode::Linear;
    Json keys = Json::array();
    for (const Keyframe& k : v.Keys()) {
        keys.push_back(linear ? Json::array({k.time, k.value})
                              : Json::array({k.time, k.value, k.inTangent, k.outTangent}));
    }
    return {{"mode", linear ? "linear" : "smooth"}, {"keys", std::move(keys)}};
}

// ---------------------------------------------------------------------------------------
// Gradient

Gradient::Gradient(std::vector<ColorKey> colors, std::vector<AlphaKey> alphas)
    : colors_(std::move(colors)), alphas_(std::move(alphas)) {}

Color Gradient::Evaluate(float t) const {
    Color c = Color::White();
    if (!colors_.empty()) {
        c = SampleLinear(
            colors_, t, [](const ColorKey& k) { return k.color; },
            [](const Color& a, const Color& b, float s) { return Lerp(a, b, s); });
    }
    // Overwrites whatever alpha the colour keys carried, so opacity comes from the alpha keys
    // alone.
    c.a = 1;
    if (!alphas_.empty()) {
        c.a = SampleLinear(
            alphas_, t, [](const AlphaKey& k) { return k.alpha; },
            [](float a, float b, float s) { return a + (b - a) * s; });
    }
    return c;
}

// Either list may be missing: it then stays empty, and evaluation falls back to white or to
// opaque.
void FieldCodec<Gradient>::Load(Gradient& v, const Json& j, LoadContext& ctx) {
    if (!j.is_object()) detail::Expected(ctx, "a gradient {\"colors\", \"alphas\"}", j);
    std::vector<Gradient::ColorKey> colors;
    std::vector<Gradient::AlphaKey> alphas;
    for (const auto& [key, list] : j.items()) {
        if (key != "colors" && key != "alphas") ctx.Fail("unknown key " + Quoted(key));
        PathScope at(ctx, "." + key);
        if (!list.is_array()) detail::Expected(ctx, "a list of keys", list);
        const bool isColor = key == "colors";
        for (size_t i = 0; i < list.size(); ++i) {
            PathScope scope(ctx, Indexed("", i));
            const Json& k = list[i];
            // Only the time of a colour key is checked here; its second element is left to the
            // colour codec below.
            if (!k.is_array() || k.size() != 2 || !k[0].is_number() ||
                (!isColor && !k[1].is_number())) {
                ctx.Fail(std::string("expected a key ") +
                         (isColor ? "[time, [r, g, b]]" : "[time, alpha]") + ", got " + k.dump());
            }
            const float time = detail::LoadFloat(k[0], ctx);
            if (isColor) {
                // Each list is checked against its own last key, so colour and alpha times need
                // not line up.
                CheckOrder(time, colors.empty() ? 0 : colors.back().time, i, ctx);
                Color c;
                FieldCodec<Color>::Load(c, k[1], ctx);
                colors.push_back({time, c});
            } else {
                CheckOrder(time, alphas.empty() ? 0 : alphas.back().time, i, ctx);
                alphas.push_back({time, detail::LoadFloat(k[1], ctx)});
            }
        }
    }
    v = Gradient(std::move(colors), std::move(alphas));
}

Json FieldCodec<Gradient>::Dump(const Gradient& v, const DumpContext&) {
    Json colors = Json::array(), alphas = Json::array();
    for (const auto& k : v.Colors()) {
        colors.push_back(Json::array({k.time, Json::array({k.color.r, k.color.g, k.color.b})}));
    }
    for (const auto& k : v.Alphas()) alphas.push_back(Json::array({k.time, k.alpha}));
    // Each inner pair starts with a string, which makes the JSON library build an object here
    // rather than an array. Empty lists are written too, and load back as empty.
    return {{"colors", std::move(colors)}, {"alphas", std::move(alphas)}};
}

}  // namespace pf
