// PCG32 (O'Neill's "XSH RR" output on a 64-bit linear congruential state, fixed stream).
// Integer ranges use Lemire's multiply-and-reject, which is exactly uniform. Floats take
// the top 24 bits of a draw, so each of the 2^24 values in [0, 1] is a multiple of
// 1 / (2^24 - 1) and both ends occur. Points in the disc and the ball are drawn by
// rejection from the enclosing square and cube, which needs no trigonometry.
#include "platform/base/random.h"

namespace pf {
namespace {
constexpr uint64_t kMultiplier = 6364136223846793005ull;
constexpr uint64_t kIncrement = 1442695040888963407ull;  // odd: selects the stream
}  // namespace

void Random::Seed(uint64_t seed) {
    state_ = 0;
    Next();
    state_ += seed;
    Next();
}

uint32_t Random::Next() {
    uint64_t old = state_;
    state_ = old * kMultiplier + kIncrement;
    uint32_t xorShifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    uint32_t rot = static_cast<uint32_t>(old >> 59u);
    return (xorShifted >> rot) | (xorShifted << ((32u - rot) & 31u));
}

uint32_t Random::Below(uint32_t bound) {
    uint64_t m = uint64_t{Next()} * bound;
    uint32_t low = static_cast<uint32_t>(m);
    if (low < bound) {
        uint32_t threshold = (0u - bound) % bound;
        while (low < threshold) {
            m = uint64_t{Next()} * bound;
            low = static_cast<uint32_t>(m);
        }
    }
    return static_cast<uint32_t>(m >> 32);
}

int Random::Range(int a, int b) {
    if (a == b) return a;
    if (a < b) {
        auto span = static_cast<uint32_t>(int64_t{b} - a);
        return static_cast<int>(int64_t{a} + Below(span));
    }
    auto span = static_cast<uint32_t>(int64_t{a} - b);
    return static_cast<int>(int64_t{a} - Below(span));
}

// Division, unlike multiplying by a rounded reciprocal, maps the largest draw to exactly 1.
float Random::Value() { return static_cast<float>(Next() >> 8) / 16777215.0f; }

float Random::Range(float a, float b) {
    float t = Value();
    float v = a * (1.0f - t) + b * t;
    float lo = a < b ? a : b, hi = a < b ? b : a;
    return Clamp(v, lo, hi);
}

Vector2 Random::InsideUnitCircle() {
    for (;;) {
        Vector2 p{Signed(), Signed()};
        if (p.SqrLength() <= 1.0f) return p;
    }
}

Vector3 Random::InsideUnitSphere() {
    for (;;) {
        Vector3 p{Signed(), Signed(), Signed()};
        if (p.SqrLength() <= 1.0f) return p;
    }
}

Vector3 Random::OnUnitSphere() {
    for (;;) {
        Vector3 p{Signed(), Signed(), Signed()};
        float sq = p.SqrLength();
        // Points very near the centre have no reliable direction.
        if (sq <= 1.0f && sq > 1e-4f) return p / std::sqrt(sq);
    }
}

}  // namespace pf
