// Callback lists: entries bound from scene data with each argument kind, object targets
// (SetActive and messages), targets that are gone, code entries, load-time checks, and
// targets remapped inside template copies.
#include "platform/scene/callbacks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"

namespace {

std::vector<std::string> gCalls;

class CbTarget : public pf::Component {
public:
    void Hit() { Note("Hit"); }
    void Add(int n) { Note("Add " + std::to_string(n)); }
    void Scale(float f) { Note("Scale " + std::to_string(f)); }
    void Say(const std::string& s) { Note("Say " + s); }
    void Follow(pf::SceneObject* o) { Note("Follow " + (o ? o->Name() : "null")); }
    void Note(const std::string& what) { gCalls.push_back(Owner().Name() + "." + what); }
    static void Describe(pf::Describer<CbTarget>& d) {
        d.Op("Hit", &CbTarget::Hit)
            .Op("Add", &CbTarget::Add)
            .Op("Scale", &CbTarget::Scale)
            .Op("Say", &CbTarget::Say)
            .Op("Follow", &CbTarget::Follow);
    }
};
PF_REGISTER(CbTarget);

class CbButton : public pf::Component {
public:
    pf::CallbackList onClick;
    static void Describe(pf::Describer<CbButton>& d) { d.PF_FIELD(onClick); }
};
PF_REGISTER(CbButton);

class CallbackListTest : public ::testing::Test {
protected:
    void SetUp() override { gCalls.clear(); }

    void Load(const std::string& objects, const std::string& templates = "[]") {
        std::string error;
        ASSERT_TRUE(scene.LoadJson(
            R"({"format": 1, "templates": )" + templates + R"(, "objects": [)" + objects + "]}",
            "cb.json", &error))
            << error;
    }

    pf::CallbackList& ClickOf(const char* path) {
        return scene.Find(path)->GetComponent<CbButton>()->onClick;
    }

    pf::Scene scene;
};

const char* const kTargets = R"(
  {"name": "Door", "components": [{"type": "CbTarget"}]},
  {"name": "Gun1", "components": [{"type": "CbTarget"}]},)";

TEST_F(CallbackListTest, EntriesCallInOrderWithTheirArguments) {
    Load(std::string(kTargets) + R"(
      {"name": "Panel", "components": [{"type": "CbButton", "onClick": [
        {"target": "@Gun1:CbTarget", "call": "Hit"},
        {"target": "@Gun1:CbTarget", "call": "Add", "arg": 3},
        {"target": "@Gun1:CbTarget", "call": "Scale", "arg": 2},
        {"target": "@Gun1:CbTarget", "call": "Say", "arg": "hi"},
        {"target": "@Gun1:CbTarget", "call": "Follow", "arg": "@Door"},
        {"target": "@Gun1:CbTarget", "call": "Follow", "arg": null},
        {"target": "@Door", "call": "Add", "arg": 4},
        {"target": "@Door", "call": "Nobody"},
        {"target": "@Door", "call": "SetActive", "arg": false}]}]})");
    pf::CallbackList& list = ClickOf("Panel");
    EXPECT_EQ(list.Count(), 9u);
    list.Invoke();
    const std::vector<std::string> expected = {
        "Gun1.Hit",         "Gun1.Add 3",       "Gun1.Scale 2.000000", "Gun1.Say hi",
        "Gun1.Follow Door", "Gun1.Follow null", "Door.Add 4"};
    EXPECT_EQ(gCalls, expected);
    EXPECT_FALSE(scene.Find("Door")->ActiveSelf());

    // A destroyed target is skipped; code entries run in their place in the order. Messages
    // reach an inactive object's components too.
    gCalls.clear();
    scene.Destroy(scene.Find("Gun1"));
    scene.Frame(1.0f / 60);
    list.Add([] { gCalls.push_back("code"); });
    list.Add(scene.Find("Door"), "SetActive", true);
    list.Invoke();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"Door.Add 4", "code"}));
    EXPECT_TRUE(scene.Find("Door")->ActiveSelf());
    EXPECT_EQ(list.Count(), 11u);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(CallbackListTest, AnEntryMayChangeItsListDuringInvoke) {
    pf::CallbackList list;
    list.Add([&] {
        gCalls.push_back("first");
        list.Clear();
        list.Add([] { gCalls.push_back("added"); });
    });
    list.Add([] { gCalls.push_back("second"); });
    list.Invoke();
    list.Invoke();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"first", "second", "added"}));
}

TEST_F(CallbackListTest, LoadChecksOperationsAndArguments) {
    struct Case {
        const char* entry;
        std::string message;
    };
    const std::string at = "cb.json: objects[2].components[0] (CbButton).onClick[0]";
    const Case cases[] = {
        {R"({"target": "@Gun1:CbTarget", "call": "Foo"})",
         at + ": unknown operation \"Foo\" on CbTarget"},
        {R"({"target": "@Gun1:CbTarget", "call": "Add", "arg": "3"})",
         at + ".arg: Add takes an integer, got a string"},
        {R"({"target": "@Gun1:CbTarget", "call": "Add"})", at + ": Add takes an integer \"arg\""},
        {R"({"target": "@Gun1:CbTarget", "call": "Hit", "arg": 1})",
         at + ": Hit takes no argument"},
        {R"({"target": "@Gun1:CbTarget", "call": "Follow", "arg": "@Nobody"})",
         at + ".arg: link \"@Nobody\" finds no object"},
        {R"({"target": "@Door", "call": "SetActive", "arg": "yes"})",
         at + ".arg: SetActive takes a bool, got a string"},
        {R"({"target": "@Door", "call": "Add", "arg": 1.5})",
         at + ".arg: Add takes an integer, got a number"},
        {R"({"target": "@Gunn:CbTarget", "call": "Hit"})",
         at + ": link \"@Gunn:CbTarget\" finds no object"},
        {R"({"target": "@Gun1", "call": "Hit", "args": 1})", at + ": unknown key \"args\""},
        {R"({"call": "Hit"})", at + ": missing \"target\""},
        {R"({"target": 5, "call": "Hit"})", at + ".target: expected a link string, got an integer"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(scene.LoadJson(R"({"format": 1, "objects": [)" + std::string(kTargets) +
                                        R"({"name": "P", "components": [{"type": "CbButton",
                                              "onClick": [)" +
                                        c.entry + "]}]}]}",
                                    "cb.json", &error))
            << c.entry;
        EXPECT_EQ(error, c.message);
    }
}

TEST_F(CallbackListTest, TemplateCopiesCallTheirOwnParts) {
    const char* const templates = R"([{"name": "Panel", "components": [{"type": "CbButton",
        "onClick": [{"target": "@./Inner:CbTarget", "call": "Follow", "arg": "@./Inner"},
                    {"target": "@Gun1:CbTarget", "call": "Hit"},
                    {"target": "@./Inner", "call": "SetActive", "arg": false}]}],
        "children": [{"name": "Inner", "components": [{"type": "CbTarget"}]}]}])";
    Load(std::string(kTargets) + R"({"from": "$Panel", "name": "Loaded"})", templates);
    ClickOf("Loaded").Invoke();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"Inner.Follow Inner", "Gun1.Hit"}));
    EXPECT_FALSE(scene.Find("Loaded/Inner")->ActiveSelf());

    pf::SceneObject* made = scene.Instantiate(*scene.FindTemplate("Panel"));
    made->SetName("Made");
    pf::SceneObject* inner = made->Find("Inner");
    const auto& entries = ClickOf("Made").Entries();
    EXPECT_EQ(entries[0].target.Get(), inner->GetComponent<CbTarget>());
    EXPECT_EQ(std::get<pf::Ref<pf::SceneObject>>(entries[0].arg).Get(), inner);
    EXPECT_EQ(entries[1].target.Get(), scene.Find("Gun1")->GetComponent<CbTarget>());
    EXPECT_EQ(entries[2].target.Get(), inner);
    // The template's own list still points into the template.
    pf::SceneObject* original = scene.FindTemplate("Panel");
    EXPECT_EQ(original->GetComponent<CbButton>()->onClick.Entries()[2].target.Get(),
              original->Find("Inner"));
}

}  // namespace
