// Curves and gradients: values inside and outside the keys, smooth against linear, tangents
// given and automatic, steps, and the scene-file forms with their errors.
#include "platform/motion/curve.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"

namespace {

// A component with one field of each type, described by name so that a scene file can fill them;
// the registration below makes the type known under "CvHolder".
class CvHolder : public pf::Component {
public:
    pf::Curve curve;
    pf::Gradient gradient;
    static void Describe(pf::Describer<CvHolder>& d) { d.PF_FIELD(curve).PF_FIELD(gradient); }
};
PF_REGISTER(CvHolder);

TEST(Curve, LinearAndSmoothBetweenAndOutsideTheKeys) {
    // Between keys the value follows the segment's own length: at time 2 it is 10 + (2 - 1) / (3 -
    // 1) * 20 = 20. Outside the keys the nearest end value holds, and a curve without keys gives
    // 0.
    pf::Curve linear = pf::Curve::Linear({{0, 0}, {1, 10}, {3, 30}});
    EXPECT_FLOAT_EQ(linear.Evaluate(-1), 0);
    EXPECT_FLOAT_EQ(linear.Evaluate(0.25f), 2.5f);
    EXPECT_FLOAT_EQ(linear.Evaluate(2), 20);
    EXPECT_FLOAT_EQ(linear.Evaluate(9), 30);
    EXPECT_FLOAT_EQ(pf::Curve().Evaluate(0.5f), 0);

    // Two keys with automatic tangents: flat ends, an ease in and out.
    pf::Curve ease = pf::Curve::Smooth({{0, 0}, {1, 1}});
    // With flat ends the curve is 3t² - 2t³: at 0.25 that is 0.1875 - 0.03125 = 0.15625.
    EXPECT_FLOAT_EQ(ease.Evaluate(0.25f), 0.15625f);
    EXPECT_FLOAT_EQ(ease.Evaluate(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(ease.Evaluate(0.75f), 0.84375f);

    // Tangents given as the slope of the line make the line itself; an inner automatic key
    // takes the slope between its neighbours.
    pf::Curve line({{0, 0, 1, 1}, {2, 2, 1, 1}}, pf::Curve::Mode::Smooth);
    EXPECT_FLOAT_EQ(line.Evaluate(0.5f), 0.5f);
    pf::Curve ramp = pf::Curve::Smooth({{0, 0}, {1, 1}, {2, 2}});
    EXPECT_FLOAT_EQ(ramp.Keys()[1].inTangent, 1);
    // Near but not exact: the last key's automatic tangent is flat, which bends this segment to
    // about 1.109 at time 1.1.
    EXPECT_NEAR(ramp.Evaluate(1.1f), 1.1f, 0.01f);

    // Equal times make a step that takes the later key's value at the step.
    pf::Curve step = pf::Curve::Linear({{0, 0}, {1, 0}, {1, 5}, {2, 5}});
    EXPECT_FLOAT_EQ(step.Evaluate(0.999f), 0);
    EXPECT_FLOAT_EQ(step.Evaluate(1), 5);
}

TEST(Gradient, BlendsColourAndAlphaSeparately) {
    // The two lists have their own times. Alpha stays 1 up to 0.5 and then falls to 0 at 1, so it
    // is 0.5 at 0.75, while the colour blends over the whole range.
    pf::Gradient g({{0, pf::Color::Red()}, {1, pf::Color::Blue()}}, {{0.5f, 1}, {1, 0}});
    pf::Color mid = g.Evaluate(0.5f);
    EXPECT_FLOAT_EQ(mid.r, 0.5f);
    EXPECT_FLOAT_EQ(mid.b, 0.5f);
    EXPECT_FLOAT_EQ(mid.a, 1);
    EXPECT_FLOAT_EQ(g.Evaluate(0.75f).a, 0.5f);
    EXPECT_EQ(g.Evaluate(-1), pf::Color(1, 0, 0, 1));
    EXPECT_EQ(g.Evaluate(2), pf::Color(0, 0, 1, 0));
    EXPECT_EQ(pf::Gradient().Evaluate(0.3f), pf::Color::White());
}

// The text is pasted into the component object after its type, so it must be complete JSON members
// without a trailing comma.
std::string HolderScene(const std::string& fields) {
    return R"({"format": 1, "objects": [{"name": "H", "components": [{"type": "CvHolder", )" +
           fields + "}]}]}";
}

TEST(Curve, SceneFileFormsAndErrors) {
    pf::Scene scene;
    std::string error;
    ASSERT_TRUE(scene.LoadJson(HolderScene(R"("curve": {"mode": "linear", "keys": [[0, 1], [2, 3]]},
                       "gradient": {"colors": [[0, [1, 0, 0]], [1, "#0000ff"]], "alphas": [[0, 0.5]]})"),
                               "cv.json", &error))
        << error;
    auto* h = scene.Find("H")->GetComponent<CvHolder>();
    EXPECT_FLOAT_EQ(h->curve.Evaluate(1), 2);
    // A single alpha key applies at every time. The two colours also cover both notations, a
    // number list and a hex string.
    EXPECT_EQ(h->gradient.Evaluate(1), pf::Color(0, 0, 1, 0.5f));

    // A bare list of keys means a smooth curve, and keys with and without tangents may be mixed in
    // it.
    ASSERT_TRUE(scene.LoadJson(HolderScene(R"("curve": [[0, 0], [1, 1, 0, 0], [2, 0, -3, 5]])"),
                               "cv.json", &error))
        << error;
    // Looked up again because the scene was loaded anew, and the earlier pointer belongs to the
    // previous load.
    h = scene.Find("H")->GetComponent<CvHolder>();
    EXPECT_EQ(h->curve.GetMode(), pf::Curve::Mode::Smooth);
    EXPECT_FLOAT_EQ(h->curve.Keys()[2].inTangent, -3);
    EXPECT_FLOAT_EQ(h->curve.Evaluate(0.5f), 0.5f);

    // Every message starts with the file name and the path to the component; the cases add the
    // field and, for a key, its index counted from 0.
    const std::string at = "cv.json: objects[0].components[0] (CvHolder)";
    const std::pair<const char*, std::string> cases[] = {
        {R"("curve": [[0, 0], [1]])",
         at + ".curve[1]: expected a key [time, value] or [time, value, inTangent, outTangent], "
              "got [1]"},
        {R"("curve": [[1, 0], [0, 1]])", at + ".curve[1]: keys out of time order: 0.0 after 1.0"},
        {R"("curve": {"mode": "cubic", "keys": []})",
         at + ".curve.mode: expected \"smooth\" or \"linear\", got \"cubic\""},
        {R"("curve": {"keys": [], "loop": true})", at + ".curve: unknown key \"loop\""},
        {R"("curve": 3)",
         at + ".curve: expected a curve {\"mode\", \"keys\"} or a list of keys, got an integer"},
        {R"("gradient": {"colors": [[0, [1, 0]]]})",
         at + ".gradient.colors[0]: expected a colour [r, g, b, a] or \"#rrggbb\", got [1,0]"},
        {R"("gradient": {"alphas": [[0, "x"]]})",
         at + ".gradient.alphas[0]: expected a key [time, alpha], got [0,\"x\"]"},
    };
    for (const auto& [fields, message] : cases) {
        EXPECT_FALSE(scene.LoadJson(HolderScene(fields), "cv.json", &error)) << fields;
        // The whole text is compared and the string is shared by all cases, so each failed load
        // must replace the message before it.
        EXPECT_EQ(error, message);
    }
}

}  // namespace
