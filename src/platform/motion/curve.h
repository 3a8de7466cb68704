// Curves and colour gradients: data that designers shape in scene files and code samples
// over time (a scale pop, a fade, a colour ramp). Evaluation allocates nothing.
//
// A curve is a list of keys (time, value, in-tangent, out-tangent) in time order, smooth
// (cubic Hermite through the keys with the tangents as slopes) or linear; outside the keys it
// holds the first or last value. Keys written without tangents get automatic ones: the slope
// between the neighbours for inner keys, flat at the ends. Scene files write
//   {"mode": "smooth", "keys": [[0, 0], [0.5, 1.2, 0, 0], [1, 1]]}   (or "linear")
// or just the list of keys, which is smooth.
//
// A gradient blends colour keys (time, [r, g, b]) and alpha keys (time, a) separately and
// linearly, each held constant outside its keys; without alpha keys it is opaque:
//   {"colors": [[0, [1, 0, 0]], [1, [0, 0, 1]]], "alphas": [[0, 1], [1, 0]]}
#pragma once

#include <vector>

#include "platform/base/math.h"
#include "platform/scene/describer.h"

namespace pf {

struct Keyframe {
    float time = 0;  // seconds, or whatever the curve's user samples it by
    float value = 0;
    float inTangent = 0;   // slope arriving at the key
    float outTangent = 0;  // slope leaving the key
};

class Curve {
public:
    enum class Mode { Smooth, Linear };
    struct Point {
        float time, value;
    };

    Curve() = default;
    // Keys as given (tangents included); they must be in time order.
    Curve(std::vector<Keyframe> keys, Mode mode);
    // Keys through the points with automatic tangents.
    static Curve Smooth(const std::vector<Point>& points);
    static Curve Linear(const std::vector<Point>& points);

    // 0 without keys; the first or last value outside them.
    float Evaluate(float t) const;
    const std::vector<Keyframe>& Keys() const { return keys_; }
    Mode GetMode() const { return mode_; }
    bool Empty() const { return keys_.empty(); }

    // Sets the tangents of the keys whose `automatic` flag is set (one flag per key).
    void AutoTangents(const std::vector<bool>& automatic);

private:
    std::vector<Keyframe> keys_;
    Mode mode_ = Mode::Smooth;
};

class Gradient {
public:
    struct ColorKey {
        float time;
        Color color;  // alpha ignored
    };
    struct AlphaKey {
        float time;
        float alpha;
    };

    Gradient() = default;  // white
    Gradient(std::vector<ColorKey> colors, std::vector<AlphaKey> alphas);

    Color Evaluate(float t) const;
    const std::vector<ColorKey>& Colors() const { return colors_; }
    const std::vector<AlphaKey>& Alphas() const { return alphas_; }

private:
    std::vector<ColorKey> colors_;
    std::vector<AlphaKey> alphas_;
};

template <>
struct FieldCodec<Curve> : PlainCodec<Curve> {
    static void Load(Curve& v, const Json& j, LoadContext& ctx);
    static Json Dump(const Curve& v, const DumpContext& ctx);
};

template <>
struct FieldCodec<Gradient> : PlainCodec<Gradient> {
    static void Load(Gradient& v, const Json& j, LoadContext& ctx);
    static Json Dump(const Gradient& v, const DumpContext& ctx);
};

}  // namespace pf
