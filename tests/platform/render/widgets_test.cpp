// Widgets: screen and world placement, the canvas walk, button clicks from code and from
// the pointer, slider values and the joystick from the fed direction and from drags.
#include "platform/render/widgets.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/render/animator.h"

namespace {

// Drives canvases, widgets and the input they react to through a real scene, using scripted
// pointer steps in place of a device. A test queues steps, the scene's input feed takes one per
// frame, and the widgets respond during that same frame, so results can be read as soon as Frame
// returns. Other tests skip the pointer and call a widget directly or feed the joystick a
// direction. The last group loads widgets from JSON text and checks both the resulting fields and
// the errors for bad values.
constexpr float kFrame = 1.0f / 60;

class WidgetsTest : public ::testing::Test {
protected:
    // Input, log and screen size are shared by all tests in the process, so each test starts by
    // resetting them. The default screen size matters here, since many positions are given in
    // pixels.
    void SetUp() override {
        pf::SetLogEcho(false);
        pf::ClearLog();
        pf::Inputs().Reset();
        pf::Screen::SetSize(pf::Screen::kDefaultWidth, pf::Screen::kDefaultHeight);
        // Pointer steps queued by a test, one per frame.
        scene.SetInputFeed([this](pf::Input& in, double) {
            // Frames without a queued step leave the pointer as it was, so a press stays held
            // until some step releases it.
            if (pointerSteps.empty()) return;
            // The step runs while still in the queue and is erased afterwards; erasing it first
            // would destroy the function about to be called.
            pointerSteps.front()(in);
            pointerSteps.erase(pointerSteps.begin());
        });
    }
    // Some tests end with the pointer still down, and that press would otherwise carry over into
    // whatever runs next in the process.
    void TearDown() override { pf::Inputs().Reset(); }

    // The canvas sits on a root object of its own. Space and sort order are assigned after the
    // component is added, so they have to take effect whenever they are read.
    pf::Canvas* MakeCanvas(pf::CanvasSpace space, int sortOrder = 0) {
        auto* c = scene.CreateObject("Canvas")->AddComponent<pf::Canvas>();
        c->space = space;
        c->sortOrder = sortOrder;
        return c;
    }
    // The position is in world coordinates even when a parent is given, which under a screen
    // canvas means pixels from the bottom left corner. A null parent makes a root object without a
    // canvas, which is enough for the slider and joystick tests.
    template <class W>
    W* MakeWidget(const std::string& name, pf::SceneObject* parent, pf::Vector3 at,
                  pf::Vector2 size) {
        pf::SceneObject* o = scene.CreateObject(name, parent);
        o->SetPosition(at);
        W* w = o->AddComponent<W>();
        w->size = size;
        return w;
    }
    // Runs one frame per step; each step feeds the pointer before the frame's hooks.
    void RunPointer(std::vector<std::function<void(pf::Input&)>> steps) {
        // Replaces whatever was queued. On return the frame that used the last step has finished,
        // so its clicks have already been delivered.
        pointerSteps = std::move(steps);
        while (!pointerSteps.empty()) scene.Frame(kFrame);
    }
    // The position is captured by value because the step runs later, inside Frame, when the
    // caller's argument is gone.
    static std::function<void(pf::Input&)> Down(pf::Vector2 at) {
        return [at](pf::Input& in) { in.PointerPress(at); };
    }
    static std::function<void(pf::Input&)> Move(pf::Vector2 at) {
        return [at](pf::Input& in) { in.PointerMove(at); };
    }
    static std::function<void(pf::Input&)> Up() {
        return [](pf::Input& in) { in.PointerRelease(); };
    }

    pf::Scene scene;
    std::vector<std::function<void(pf::Input&)>> pointerSteps;
};

// ---- Placement ----------------------------------------------------------------------------

TEST_F(WidgetsTest, ScreenWidgetsArePlacedInPixelsAndWorldWidgetsInTheWorld) {
    pf::Canvas* screen = MakeCanvas(pf::CanvasSpace::Screen);
    auto* panel = MakeWidget<pf::Image>("Panel", &screen->Owner(), {100, 200, 0}, {50, 20});
    // A pivot of {0, 0} makes the object's position the lower left corner, so 50 by 20 pixels from
    // (100, 200) reach (150, 220).
    panel->pivot = {0, 0};
    pf::Rect r = panel->ScreenRect();
    EXPECT_EQ(r.min, (pf::Vector2{100, 200}));
    EXPECT_EQ(r.max, (pf::Vector2{150, 220}));
    EXPECT_TRUE(panel->Contains({149, 219}));
    EXPECT_FALSE(panel->Contains({151, 210}));

    // A child moved by code (or a tween) moves on screen; scale grows it about its pivot.
    auto* badge = MakeWidget<pf::TextLabel>("Badge", &panel->Owner(), {0, 0, 0}, {40, 10});
    // The local offset {10, 5} from the panel gives (110, 205). The badge keeps the default pivot
    // in its middle, so doubling the scale grows it evenly around that point to 80 by 20.
    badge->Owner().SetLocalPosition({10, 5, 0});
    badge->Owner().SetLocalScale({2, 2, 1});
    r = badge->ScreenRect();
    EXPECT_EQ(r.Center(), (pf::Vector2{110, 205}));
    EXPECT_EQ(r.Size(), (pf::Vector2{80, 20}));

    // The same widget under a world canvas lies in the world and takes no screen presses.
    pf::Canvas* world = MakeCanvas(pf::CanvasSpace::World);
    world->Owner().SetPosition({3, 2, 1});
    auto* tag = MakeWidget<pf::Image>("Tag", &world->Owner(), {3, 2, 1}, {2, 1});
    // Halves the 2 by 1 tag to 1 by 0.5 world units around {3, 2, 1}, so it spans 2.5 to 3.5 in x
    // and 1.75 to 2.25 in y. Corners 0 and 2 are the opposite ends of that span.
    tag->Owner().SetLocalScale({0.5f, 0.5f, 1});
    EXPECT_EQ(tag->GetCanvas(), world);
    pf::Vector3 corners[4];
    tag->WorldCorners(corners);
    EXPECT_EQ(corners[0], (pf::Vector3{2.5f, 1.75f, 1}));
    EXPECT_EQ(corners[2], (pf::Vector3{3.5f, 2.25f, 1}));
    // The numbers match the tag's own centre in the world, but Contains takes screen pixels and
    // must refuse a world widget.
    EXPECT_FALSE(tag->Contains({3, 2}));
}

TEST_F(WidgetsTest, AWidgetPlacedAtAWorldPointsScreenPositionSitsOverIt) {
    pf::SceneObject* eye = scene.CreateObject("Camera");
    eye->SetPosition({0, 10, -8});
    eye->SetEulerAngles({50, 0, 0});
    auto* camera = eye->AddComponent<pf::Camera>();
    pf::Canvas* hud = MakeCanvas(pf::CanvasSpace::Screen);
    auto* popup = MakeWidget<pf::TextLabel>("Popup", &hud->Owner(), {}, {100, 40});
    const pf::Vector3 coin{2, 0, 3};
    // The projected point can be used directly as a position, because x and y are pixels and the
    // depth in z does not affect the widget's screen rectangle.
    popup->Owner().SetPosition(camera->WorldToScreenPoint(coin));
    const pf::Ray ray = camera->ScreenPointToRay(popup->ScreenRect().Center());
    // Goes back from the popup's centre to the world and finds the spot on the ray nearest the
    // coin. The ray crosses the coin only if the popup is centred on it.
    const pf::Vector3 closest = ray.GetPoint(pf::Dot(coin - ray.origin, ray.direction));
    EXPECT_LT(pf::Distance(closest, coin), 1e-3f);
}

// Widgets come out depth first, each parent before its children, since that is the order for
// drawing them over each other. A nested canvas is walked on its own, so its widgets must not show
// up under the outer one too.
TEST_F(WidgetsTest, CanvasWalkIsHierarchyOrderAndLeavesNestedCanvasesAlone) {
    pf::Canvas* outer = MakeCanvas(pf::CanvasSpace::Screen, 0);
    auto* a = MakeWidget<pf::Image>("A", &outer->Owner(), {}, {1, 1});
    auto* b = MakeWidget<pf::Image>("B", &outer->Owner(), {}, {1, 1});
    auto* a1 = MakeWidget<pf::TextLabel>("A1", &a->Owner(), {}, {1, 1});
    pf::SceneObject* popup = scene.CreateObject("Popup", &outer->Owner());
    auto* nested = popup->AddComponent<pf::Canvas>();
    // Lower than the outer canvas, so sorting has to put the nested one first although it was made
    // later.
    nested->sortOrder = -1;
    auto* inNested = MakeWidget<pf::Button>("Ok", popup, {}, {1, 1});
    auto* hidden = MakeWidget<pf::Image>("Hidden", &outer->Owner(), {}, {1, 1});
    hidden->SetEnabled(false);
    // Enabled later but earlier in the hierarchy: still drawn in hierarchy order.
    a->Owner().SetActive(false);
    // Coming back puts A behind the others in any list kept by enable order, so a walk relying on
    // such a list would fail here.
    a->Owner().SetActive(true);

    pf::RenderWorld& world = scene.Service<pf::RenderWorld>();
    std::vector<pf::Widget*> got;
    world.CollectWidgets(*outer, got);
    // A1 was made after B but comes before it, being a child of A. The disabled image and the
    // nested button are left out.
    EXPECT_EQ(got, (std::vector<pf::Widget*>{a, a1, b}));
    // The same vector is passed again without clearing it, so the call has to replace the contents
    // and not append to them.
    world.CollectWidgets(*nested, got);
    EXPECT_EQ(got, (std::vector<pf::Widget*>{inNested}));
    std::vector<pf::Canvas*> canvases;
    world.SortedCanvases(canvases);
    EXPECT_EQ(canvases, (std::vector<pf::Canvas*>{nested, outer}));
}

// ---- Buttons ------------------------------------------------------------------------------

TEST_F(WidgetsTest, ClickInvokesTheListOnlyWhenInteractableAndLive) {
    // A click from code obeys the same conditions as one from the pointer: a button that is not
    // interactable, or whose object is inactive, ignores it.
    auto* button = MakeWidget<pf::Button>("Buy", &MakeCanvas(pf::CanvasSpace::Screen)->Owner(),
                                          {360, 100, 0}, {200, 80});
    int clicks = 0;
    button->onClick.Add([&] { ++clicks; });
    button->Click();
    EXPECT_EQ(clicks, 1);
    button->interactable = false;
    button->Click();
    // Turned back on so that the next click can be refused only because the object is inactive.
    button->interactable = true;
    button->Owner().SetActive(false);
    button->Click();
    EXPECT_EQ(clicks, 1);
}

// A click needs the press and the release on the same button. Top covers 310 to 410 in x and Under
// covers 210 to 510, so a press at 480 can reach only Under, while one at 360 lies inside both.
TEST_F(WidgetsTest, PointerPressAndReleaseInsideTheTopmostButtonClicksIt) {
    pf::Canvas* low = MakeCanvas(pf::CanvasSpace::Screen, 0);
    pf::Canvas* high = MakeCanvas(pf::CanvasSpace::Screen, 5);
    // Made first but on the higher canvas: it takes the press over the one beneath.
    auto* top = MakeWidget<pf::Button>("Top", &high->Owner(), {360, 640, 0}, {100, 100});
    auto* under = MakeWidget<pf::Button>("Under", &low->Owner(), {360, 640, 0}, {300, 300});
    std::vector<std::string> clicks;
    top->onClick.Add([&] { clicks.push_back("top"); });
    under->onClick.Add([&] { clicks.push_back("under"); });

    RunPointer({Down({360, 640}), Up()});
    RunPointer({Down({480, 640}), Move({470, 650}), Up()});   // outside Top, inside Under
    RunPointer({Down({360, 640}), Move({700, 1200}), Up()});  // slid off before release
    top->interactable = false;
    // A button that is not interactable does not block the press, which goes through to the one
    // beneath.
    RunPointer({Down({360, 640}), Up()});
    // The four gestures give top, under, nothing and under; the one that slid off adds no entry.
    EXPECT_EQ(clicks, (std::vector<std::string>{"top", "under", "under"}));
}

// ---- Slider -------------------------------------------------------------------------------

struct SliderCase {
    float min, max;
    bool whole;
    // The value passed to SetValue.
    float set;
    // Value is what the slider must store; normalized is its position between the bounds, from 0
    // to 1.
    float value, normalized;
};

// Whole numbers round halves up, so 4.5 becomes 5 and not the even 4. With bounds 10 to 0, setting
// 12 stores 10, which is the minimum end and therefore 0 normalised. Equal bounds leave no range
// to divide by, and the normalised value is 0.
TEST_F(WidgetsTest, SliderClampsAndRounds) {
    const SliderCase cases[] = {
        {0, 10, false, 4.5f, 4.5f, 0.45f},
        {0, 10, false, -3, 0, 0},
        {0, 10, false, 12, 10, 1},
        {0, 10, true, 4.5f, 5, 0.5f},
        {0, 10, true, 4.4f, 4, 0.4f},
        {0, 10, true, 10.4f, 10, 1},
        {10, 0, false, 12, 10, 0},  // reversed bounds still clamp
        {5, 5, false, 9, 5, 0},
    };
    auto* slider = MakeWidget<pf::Slider>("Bar", nullptr, {}, {300, 30});
    for (const SliderCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.min << ".." << c.max << " whole " << c.whole << " set " << c.set);
        slider->minValue = c.min;
        slider->maxValue = c.max;
        slider->wholeNumbers = c.whole;
        // Comes after the bounds and the rounding flag because the stored value is worked out from
        // them.
        slider->SetValue(c.set);
        EXPECT_FLOAT_EQ(slider->value, c.value);
        EXPECT_FLOAT_EQ(slider->NormalizedValue(), c.normalized);
    }
    // The last case left both bounds and the value at 5. Not-a-number fails every comparison and
    // so could slip through a clamp; it has to be caught separately, logged, and the old value
    // kept.
    slider->SetValue(std::nanf(""));
    EXPECT_FLOAT_EQ(slider->value, 5);
    EXPECT_TRUE(pf::LogContains("Slider on Bar: ignored a value that is not a number"));
}

// ---- Joystick -----------------------------------------------------------------------------

struct FedCase {
    // The direction given to the input, which may be longer than 1.
    pf::Vector2 fed;
    pf::Vector2 direction;
    bool moving;
};

// The fed direction is passed on unless it is longer than 1, in which case it keeps its angle: {3,
// 4} has length 5 and becomes {0.6, 0.8}. The dead zone affects only IsMoving; a tiny direction is
// still reported as it is.
TEST_F(WidgetsTest, JoystickFollowsTheFedDirection) {
    auto* stick = MakeWidget<pf::Joystick>("Stick", nullptr, {360, 300, 0}, {200, 200});
    // The active joystick registers itself in a static pointer, which has to be cleared on
    // deactivation or it would go on naming a stick that is out of use.
    EXPECT_EQ(pf::Joystick::instance, stick);
    const FedCase cases[] = {
        {{0, 1}, {0, 1}, true},
        {{0.3f, -0.4f}, {0.3f, -0.4f}, true},
        {{3, 4}, {0.6f, 0.8f}, true},       // cut to full deflection
        {{0.005f, 0}, {0.005f, 0}, false},  // inside the dead zone
        {{0, 0}, {0, 0}, false},
    };
    for (const FedCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "fed " << c.fed.x << "," << c.fed.y);
        pf::Inputs().SetJoystick(c.fed);
        // The stick picks up the fed direction during the frame, so setting it alone changes
        // nothing yet.
        scene.Frame(kFrame);
        EXPECT_NEAR(stick->Horizontal(), c.direction.x, 1e-6f);
        EXPECT_NEAR(stick->Vertical(), c.direction.y, 1e-6f);
        EXPECT_EQ(stick->IsMoving(), c.moving);
        // Feeding a direction does not move the stick's base; only a drag does.
        EXPECT_EQ(stick->Center(), (pf::Vector2{360, 300}));
    }
    stick->Owner().SetActive(false);
    EXPECT_EQ(pf::Joystick::instance, nullptr);
}

// The stick moves its centre to the press, so a drag can start far from where it rests. Deflection
// is the distance from that point divided by the radius, 100 pixels here: moving 50 to the right
// gives 0.5.
TEST_F(WidgetsTest, JoystickDragStartsWhereThePointerWentDown) {
    auto* stick = MakeWidget<pf::Joystick>("Stick", nullptr, {360, 300, 0}, {200, 200});
    pf::Canvas* hud = MakeCanvas(pf::CanvasSpace::Screen);
    auto* pause = MakeWidget<pf::Button>("Pause", &hud->Owner(), {680, 1240, 0}, {60, 60});
    // What the stick reports after one frame.
    struct Seen {
        pf::Vector2 direction, center, handle;
        bool moving;
    };
    std::vector<Seen> seen;
    auto probe = [&] {
        seen.push_back(
            {stick->Direction(), stick->Center(), stick->HandlePosition(), stick->IsMoving()});
    };
    // Queued by hand and not through RunPointer, because the stick must be read after every frame
    // and not just at the end.
    pointerSteps = {Down({500, 900}), Move({550, 900}), Move({500, 700}), Up()};
    while (!pointerSteps.empty()) {
        scene.Frame(kFrame);
        probe();
    }
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].direction, (pf::Vector2{0, 0}));
    EXPECT_TRUE(seen[0].moving);  // held, not yet deflected
    EXPECT_EQ(seen[0].center, (pf::Vector2{500, 900}));
    EXPECT_EQ(seen[1].direction, (pf::Vector2{0.5f, 0}));
    EXPECT_EQ(seen[1].handle, (pf::Vector2{550, 900}));
    EXPECT_EQ(seen[2].direction, (pf::Vector2{0, -1}));  // 200 pixels: cut to full deflection
    // The pointer is 200 pixels below the centre at y 900, but the handle stops at the radius, at
    // y 800.
    EXPECT_EQ(seen[2].handle, (pf::Vector2{500, 800}));
    EXPECT_EQ(seen[3].direction, (pf::Vector2{0, 0}));
    EXPECT_FALSE(seen[3].moving);
    EXPECT_EQ(seen[3].center, (pf::Vector2{360, 300}));  // back at rest

    // A press on a button is a click, not a drag.
    int pauses = 0;
    pause->onClick.Add([&] { ++pauses; });
    // The pointer leaves the button while still pressed. The press belongs to the button from the
    // start, so the stick must not take over the movement.
    pointerSteps = {Down({680, 1240}), Move({680, 1000})};
    while (!pointerSteps.empty()) scene.Frame(kFrame);
    EXPECT_FALSE(stick->IsDragging());
    EXPECT_EQ(stick->Direction(), (pf::Vector2{0, 0}));
    // The same press continues: going back onto the button before letting go still counts as a
    // click.
    RunPointer({Move({680, 1240}), Up()});
    EXPECT_EQ(pauses, 1);

    // Without followPointer only the fed direction counts.
    stick->followPointer = false;
    // Would be a deflection along x if the stick still followed the pointer.
    RunPointer({Down({100, 100}), Move({200, 100})});
    EXPECT_FALSE(stick->IsMoving());
}

// ---- Scene files --------------------------------------------------------------------------

TEST_F(WidgetsTest, EngineTypesLoadFromSceneFilesByName) {
    // Covers the component types by their names in the file, with enum values written as text. The
    // button's onClick entry names a target by object path and component, then the method and its
    // argument, so loading also has to connect the button to the slider.
    const char* json = R"({"format": 1, "objects": [
      {"name": "Camera", "position": [0, 10, -8], "rotation": [50, 0, 0],
       "components": [{"type": "Camera", "fieldOfView": 50, "orthographic": false}]},
      {"name": "Crate", "components": [
        {"type": "MeshRenderer", "shape": "Sphere", "color": [1, 0, 0], "size": [2, 2, 2]},
        {"type": "LineRenderer", "positions": [[0, 0, 0], [1, 0, 0]], "loop": true},
        {"type": "TrailRenderer", "time": 0.3},
        {"type": "ParticleEffect", "emissionRate": 5, "playOnEnable": false},
        {"type": "FaceCamera", "mode": "LookAt"},
        {"type": "Animator", "parameters": [{"name": "Run", "type": "Bool", "boolValue": true}]}]},
      {"name": "HUD", "components": [{"type": "Canvas", "space": "Screen", "sortOrder": 2}],
       "children": [
        {"name": "Bar", "position": [360, 1200, 0],
         "components": [{"type": "Slider", "maxValue": 10, "wholeNumbers": true, "size": [400, 40]}]},
        {"name": "Title", "components": [{"type": "TextLabel", "text": "Level 1", "alignment": "Left"},
                                         {"type": "Image", "fillMethod": "Radial360", "sprite": "rounded"}]},
        {"name": "Buy", "position": [360, 100, 0],
         "components": [{"type": "Button", "size": [200, 80],
                         "onClick": [{"target": "@HUD/Bar:Slider", "call": "SetValue", "arg": 3.4}]}]},
        {"name": "Panel", "components": [{"type": "RectSize", "pivot": [0, 1]}]},
        {"name": "Stick", "components": [{"type": "Joystick", "radius": 120}]}]}]})";
    std::string error;
    // An assertion, since the lookups below use their results without checking for null.
    ASSERT_TRUE(scene.LoadJson(json, "widgets.json", &error)) << error;
    auto* crate = scene.Find("Crate");
    // The file sets only the renderer's colour; the material must have taken it over during
    // loading.
    EXPECT_EQ(crate->GetComponent<pf::MeshRenderer>()->material.color, pf::Color::Red());
    EXPECT_EQ(crate->GetComponent<pf::MeshRenderer>()->shape, pf::PrimitiveShape::Sphere);
    EXPECT_TRUE(crate->GetComponent<pf::Animator>()->GetBool("Run"));
    EXPECT_EQ(pf::Camera::Main(), scene.Find("Camera")->GetComponent<pf::Camera>());
    EXPECT_EQ(scene.Find("HUD/Title")->GetComponent<pf::TextLabel>()->alignment,
              pf::TextAlignment::Left);
    EXPECT_FLOAT_EQ(pf::Joystick::instance->radius, 120);

    // Presses the middle of Buy, which runs the call stored in the file. SetValue gets 3.4 and the
    // bar, limited to whole numbers, keeps 3.
    RunPointer({Down({360, 100}), Up()});
    EXPECT_FLOAT_EQ(scene.Find("HUD/Bar")->GetComponent<pf::Slider>()->value, 3);

    // An unknown enum name makes the load fail, and the message lists the accepted names so the
    // file can be corrected.
    ASSERT_FALSE(scene.LoadJson(
        R"({"format": 1, "objects": [{"name": "C", "components": [{"type": "Canvas", "space": "Sky"}]}]})",
        "bad.json", &error));
    EXPECT_NE(error.find("expected one of Screen, World"), std::string::npos) << error;
}

// The window draws a sprite by name; a name it does not know would draw a plain rectangle
// unnoticed, so the load stops on it with the path and the names there are.
TEST_F(WidgetsTest, SpritesLoadByNameAndAnUnknownNameStopsTheLoad) {
    // The sprite argument is pasted in as raw JSON, so callers supply the quotes themselves. That
    // is what lets the bad cases pass a number.
    auto load = [this](const std::string& sprite, std::string* error) {
        const std::string json =
            R"({"format": 1, "objects": [{"name": "Icon", "components": [{"type": "Canvas"},
                {"type": "Image", "sprite": )" +
            sprite + "}]}]}";
        return scene.LoadJson(json, "icons.json", error);
    };
    const struct {
        const char* json;
        pf::Sprite sprite;
    } known[] = {{R"("")", pf::Sprite::Plain},
                 {R"("rounded")", pf::Sprite::Rounded},
                 {R"("circle")", pf::Sprite::Circle},
                 {R"("money")", pf::Sprite::Money},
                 {R"("heart")", pf::Sprite::Heart}};
    std::string error;
    for (const auto& k : known) {
        // Every load goes into the same scene, so the Icon found afterwards has to be the one just
        // loaded and not one from the round before.
        ASSERT_TRUE(load(k.json, &error)) << k.json << ": " << error;
        EXPECT_EQ(scene.Find("Icon")->GetComponent<pf::Image>()->sprite, k.sprite) << k.json;
    }
    // A near miss, a wrong capital and a value that is not text: names must match exactly,
    // including case.
    for (const char* bad : {R"("rounde")", R"("Circle")", "3"}) {
        ASSERT_FALSE(load(bad, &error)) << bad;
        // Indices count from 0, so components[1] is the Image that follows the Canvas.
        EXPECT_NE(error.find("icons.json: objects[0].components[1] (Image)"), std::string::npos)
            << error;
        EXPECT_NE(
            error.find("rounded, circle, money, coin, diamond, lock, gear, arrow, box, heart"),
            std::string::npos)
            << error;
    }
}

}  // namespace
