// Callback lists: entries bound from scene data with each argument kind, operations of
// several parameters and of one name, object targets (SetActive and messages), targets that
// are gone, code entries, load-time checks, and targets remapped inside template copies.
#include "platform/scene/callbacks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"
#include "platform/scene/state_dump.h"

namespace {

// Operations and code entries append here, and the tests compare the whole vector, so a call that
// is missing, extra or out of order fails alike. SetUp empties it before each test, and a test
// with a second phase clears it again itself.
std::vector<std::string> gCalls;

// The names registered below let scene data give a Side as "Right" or as its number. The tests use
// both spellings, and the dump writes the number back.
enum class Side { Left = 0, Right = 1 };
PF_ENUM(Side, {"Left", 0}, {"Right", 1})

std::string Text(float f) { return std::to_string(f).substr(0, 4); }

// Target whose operations write down their arguments as received, so a wrong conversion or a
// wrongly chosen overload shows in the text of gCalls. The parameter types cover plain values, an
// enum, a vector, a color, an object pointer and a component pointer.
class CbTarget : public pf::Component {
public:
    void Hit() { Note("Hit"); }
    void Add(int n) { Note("Add " + std::to_string(n)); }
    // std::to_string prints six decimals, so the JSON integer 2 shows as "2.000000", which proves
    // it arrived as a float.
    void Scale(float f) { Note("Scale " + std::to_string(f)); }
    void Say(const std::string& s) { Note("Say " + s); }
    // A null "arg" is a legal value for an object parameter and arrives as a null pointer, hence
    // the check before Name().
    void Follow(pf::SceneObject* o) { Note("Follow " + (o ? o->Name() : "null")); }
    // Of the vector just y is logged: "Money", [0, 2, 0] and Right give "Place Money 2.00 right".
    void Place(const std::string& tag, pf::Vector3 at, Side side) {
        Note("Place " + tag + " " + Text(at.y) + (side == Side::Right ? " right" : " left"));
    }
    // The "#" tells this overload from the one taking a name: index 2 logs "Play #2", while the
    // name "Key" logs "Play Key".
    void Play(int index, float volume, float pitch) {
        Note("Play #" + std::to_string(index) + " " + Text(volume) + " " + Text(pitch));
    }
    void Play(const std::string& name, float volume, float pitch) {
        Note("Play " + name + " " + Text(volume) + " " + Text(pitch));
    }
    void Play(const std::string& name) { Note("Play " + name); }
    // Takes a component, yet scene data may link just the object: "@Door" is bound to the CbTarget
    // on Door. Green alone is logged, so [1, 0.5, 0] gives 0.50 and "#ffffff" gives 1.00.
    void Pair(CbTarget* other, pf::Color tint) {
        Note("Pair " + (other ? other->Owner().Name() : "null") + " " + Text(tint.g));
    }
    void Tint(pf::Color tint) { Note("Tint " + Text(tint.g)); }
    // A static operation has no owner to ask, so it bypasses Note and its log line carries no
    // object name, even though the entry still names a target.
    static void Count(int n) { gCalls.push_back("Count " + std::to_string(n)); }
    // The prefix is the object's own name and not its path, so an Inner inside a template copy
    // logs as "Inner.".
    void Note(const std::string& what) { gCalls.push_back(Owner().Name() + "." + what); }
    // Binds the names used by "call" to functions. Play is registered three times under one name,
    // and the casts are needed because the address of an overloaded function is ambiguous. The
    // load error for a bad Play call lists the forms in this same order.
    static void Describe(pf::Describer<CbTarget>& d) {
        using ByIndex = void (CbTarget::*)(int, float, float);
        using ByName = void (CbTarget::*)(const std::string&, float, float);
        using NameOnly = void (CbTarget::*)(const std::string&);
        d.Op("Hit", &CbTarget::Hit)
            .Op("Add", &CbTarget::Add)
            .Op("Scale", &CbTarget::Scale)
            .Op("Say", &CbTarget::Say)
            .Op("Follow", &CbTarget::Follow)
            .Op("Place", &CbTarget::Place)
            .Op("Play", static_cast<ByIndex>(&CbTarget::Play))
            .Op("Play", static_cast<ByName>(&CbTarget::Play))
            .Op("Play", static_cast<NameOnly>(&CbTarget::Play))
            .Op("Pair", &CbTarget::Pair)
            .Op("Tint", &CbTarget::Tint)
            .Op("Count", &CbTarget::Count);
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

    // Takes the objects as a comma-separated list without the brackets, which are added here. It
    // returns void because ASSERT_TRUE can be used only in a void function.
    void Load(const std::string& objects, const std::string& templates = "[]") {
        std::string error;
        ASSERT_TRUE(scene.LoadJson(
            R"({"format": 1, "templates": )" + templates + R"(, "objects": [)" + objects + "]}",
            "cb.json", &error))
            << error;
    }

    // Returns a reference into the live component, so entries a test adds or clears change the
    // scene's own list. The path must lead to an object with a CbButton, since neither lookup is
    // checked.
    pf::CallbackList& ClickOf(const char* path) {
        return scene.Find(path)->GetComponent<CbButton>()->onClick;
    }

    pf::Scene scene;
};

// Ends in a comma so that a test can append its own object. Door becomes objects[0], Gun1
// objects[1] and the appended object objects[2], and the error paths and the dump lookup below
// depend on those positions.
const char* const kTargets = R"(
  {"name": "Door", "components": [{"type": "CbTarget"}]},
  {"name": "Gun1", "components": [{"type": "CbTarget"}]},)";

TEST_F(CallbackListTest, EntriesCallInOrderWithTheirArguments) {
    // "@Gun1:CbTarget" names a component and binds to its operation, while a bare "@Door" names
    // the object, so the call goes out as a message to its components. SetActive is an exception,
    // acting on the object itself.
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
    // The "Nobody" entry is counted too: a message that no component answers is accepted at load
    // and does nothing when invoked.
    EXPECT_EQ(list.Count(), 9u);
    list.Invoke();
    // Nine entries give seven lines, because "Nobody" reaches no operation and SetActive writes
    // nothing to gCalls.
    const std::vector<std::string> expected = {
        "Gun1.Hit",         "Gun1.Add 3",       "Gun1.Scale 2.000000", "Gun1.Say hi",
        "Gun1.Follow Door", "Gun1.Follow null", "Door.Add 4"};
    EXPECT_EQ(gCalls, expected);
    EXPECT_FALSE(scene.Find("Door")->ActiveSelf());

    // A destroyed target is skipped; code entries run in their place in the order. Messages
    // reach an inactive object's components too.
    gCalls.clear();
    scene.Destroy(scene.Find("Gun1"));
    // A frame passes between Destroy and the next Invoke, so this covers a target that has been
    // gone since an earlier frame.
    scene.Frame(1.0f / 60);
    list.Add([] { gCalls.push_back("code"); });
    // Comes after the loaded entry that sets Door inactive. Door ending up active therefore shows
    // that the entries ran in list order.
    list.Add(scene.Find("Door"), "SetActive", true);
    list.Invoke();
    // The six Gun1 entries are skipped. Door is still inactive from the first Invoke when "Add 4"
    // reaches it.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"Door.Add 4", "code"}));
    EXPECT_TRUE(scene.Find("Door")->ActiveSelf());
    // Entries with a dead target are skipped but stay in the list: nine loaded plus two added from
    // code.
    EXPECT_EQ(list.Count(), 11u);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(CallbackListTest, SeveralArgumentsChooseAmongOperationsOfOneName) {
    // The overload is chosen by the number and kinds of the arguments: [2, 0.5, 1] takes the index
    // form and ["Key", 0.5, 1.5] the name form. A single argument may be written as "arg" or as a
    // list of one, so "Tap" and ["Pop"] reach the same operation.
    Load(std::string(kTargets) + R"(
      {"name": "Panel", "components": [{"type": "CbButton", "onClick": [
        {"target": "@Gun1:CbTarget", "call": "Place", "args": ["Money", [0, 2, 0], "Right"]},
        {"target": "@Gun1:CbTarget", "call": "Place", "args": ["Money", [0, 3, 0], 0]},
        {"target": "@Gun1:CbTarget", "call": "Play", "args": [2, 0.5, 1]},
        {"target": "@Gun1:CbTarget", "call": "Play", "args": ["Key", 0.5, 1.5]},
        {"target": "@Gun1:CbTarget", "call": "Play", "arg": "Tap"},
        {"target": "@Gun1:CbTarget", "call": "Pair", "args": ["@Door", [1, 0.5, 0]]},
        {"target": "@Gun1:CbTarget", "call": "Pair", "args": [null, "#ffffff"]},
        {"target": "@Gun1:CbTarget", "call": "Count", "arg": 7},
        {"target": "@Door", "call": "Play", "args": ["Pop"]},
        {"target": "@Door", "call": "Tint", "arg": "#00ff00"}]}]})");
    ClickOf("Panel").Invoke();
    const std::vector<std::string> expected = {"Gun1.Place Money 2.00 right",
                                               "Gun1.Place Money 3.00 left",
                                               "Gun1.Play #2 0.50 1.00",
                                               "Gun1.Play Key 0.50 1.50",
                                               "Gun1.Play Tap",
                                               "Gun1.Pair Door 0.50",
                                               "Gun1.Pair null 1.00",
                                               "Count 7",
                                               "Door.Play Pop",
                                               "Door.Tint 1.00"};
    EXPECT_EQ(gCalls, expected);

    // The dump writes what was bound, in the form a scene file reads back.
    nlohmann::json dumped = pf::DumpState(scene);
    const nlohmann::json& list = dumped["objects"][2]["components"][0]["onClick"];
    // The enum was loaded as "Right" and comes back as its number 1, which the loader accepts as
    // well.
    EXPECT_EQ(list[0]["args"], nlohmann::json::parse(R"(["Money", [0, 2, 0], 1])"));
    EXPECT_EQ(list[4]["arg"], "Tap");
    // The file said "@Door", but what was bound is the component that Pair takes, so the dumped
    // link names the type too.
    EXPECT_EQ(list[5]["args"][0], "@Door:CbTarget");
    EXPECT_EQ(list[6]["args"][0], nullptr);

    // Messages and code calls with an argument that fits no operation log and call nothing.
    gCalls.clear();
    scene.Find("Gun1")->SendMessage("Play", std::string("Hit"));
    // No Play takes a lone integer, since the index form needs three arguments, so this call must
    // add nothing to gCalls.
    scene.Find("Gun1")->SendMessage("Play", 3);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"Gun1.Play Hit"}));
}

// Invoke works through the entries present when it began. "second" still runs after being cleared,
// and "added" has to wait for the next Invoke.
TEST_F(CallbackListTest, AnEntryMayChangeItsListDuringInvoke) {
    pf::CallbackList list;
    list.Add([&] {
        gCalls.push_back("first");
        // This removes the entry that is running, and the next line still uses its captured
        // reference. Invoke must therefore keep the callable alive until it returns.
        list.Clear();
        list.Add([] { gCalls.push_back("added"); });
    });
    list.Add([] { gCalls.push_back("second"); });
    list.Invoke();
    // The list now holds just the entry added during the first Invoke, so one more line appears.
    list.Invoke();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"first", "second", "added"}));
}

TEST_F(CallbackListTest, LoadChecksOperationsAndArguments) {
    struct Case {
        const char* entry;
        std::string message;
    };
    // The path ends in onClick[0] because each case loads a button with a single entry.
    const std::string at = "cb.json: objects[2].components[0] (CbButton).onClick[0]";
    // Unknown operations, unknown keys and missing arguments are reported at the entry, while a
    // value of the wrong kind adds ".arg", ".args[i]" or ".target". A target link that finds
    // nothing is reported at the entry, but a target that is no string at ".target". Add refuses
    // 1.5, although a float parameter accepts an integer.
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
        {R"({"target": "@Gun1", "call": "Hit", "argz": 1})", at + ": unknown key \"argz\""},
        {R"({"target": "@Gun1", "call": "Hit", "args": 1})",
         at + ".args: expected a list of arguments, got an integer"},
        {R"({"target": "@Gun1:CbTarget", "call": "Add", "arg": 1, "args": [1]})",
         at + ": give \"arg\" or \"args\", not both"},
        {R"({"target": "@Gun1:CbTarget", "call": "Play", "args": ["Key", "loud", 1]})",
         at + ".args[1]: Play takes a number, got a string"},
        {R"({"target": "@Gun1:CbTarget", "call": "Play", "args": ["Key", 1]})",
         at + ": Play takes \"args\" (an integer, a number, a number) or \"args\" (a string, "
              "a number, a number) or a string \"arg\""},
        {R"({"target": "@Gun1:CbTarget", "call": "Place", "args": ["Money", [0, 1], 0]})",
         at + ".args[1]: expected [x, y, z], got [0,1]"},
        {R"({"target": "@Gun1:CbTarget", "call": "Place", "args": ["Money", [0, 1, 0], "Up"]})",
         at + ".args[2]: expected one of Left, Right or a number, got \"Up\""},
        {R"({"target": "@Gun1:CbTarget", "call": "Pair", "args": ["@Door/Nobody", [1, 1, 1]]})",
         at + ".args[0]: link \"@Door/Nobody\" finds no object"},
        {R"({"target": "@Door", "call": "Place", "args": ["Money", [0, 1, 0], 0]})",
         at + ": a message to an object carries at most one argument; name a component "
              "(\"@path:Type\") to call Place with several"},
        {R"({"call": "Hit"})", at + ": missing \"target\""},
        {R"({"target": 5, "call": "Hit"})", at + ".target: expected a link string, got an integer"},
    };
    // The cases share one scene, so a load that fails must leave it fit for another load with its
    // own message.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(scene.LoadJson(R"({"format": 1, "objects": [)" + std::string(kTargets) +
                                        R"({"name": "P", "components": [{"type": "CbButton",
                                              "onClick": [)" +
                                        c.entry + "]}]}]}",
                                    "cb.json", &error))
            << c.entry;
        // The whole text is compared, so a change to the wording or the path of a load error has
        // to be made here as well.
        EXPECT_EQ(error, c.message);
    }
}

// The component a bound Pair entry passes.
CbTarget* PairedWith(const pf::CallbackList::Entry& entry) {
    // Component links are held in a shared box, unlike object links, which sit directly in the
    // argument variant. std::get throws if the first argument is of another kind.
    const auto& box = std::get<std::shared_ptr<pf::ArgValue>>(entry.args[0]);
    // The cast is unchecked, so this may be used only on an entry whose first argument was bound
    // as a CbTarget link, as Pair's is.
    return static_cast<const pf::BoxedArg<pf::Ref<CbTarget>>&>(*box).value.Get();
}

TEST_F(CallbackListTest, TemplateCopiesCallTheirOwnParts) {
    // "@./Inner" is relative to the template's root and must follow each copy, whereas "@Gun1"
    // lies outside the template and must stay the same. The entries cover a component target, an
    // object target, an object argument and a boxed component argument.
    const char* const templates = R"([{"name": "Panel", "components": [{"type": "CbButton",
        "onClick": [{"target": "@./Inner:CbTarget", "call": "Follow", "arg": "@./Inner"},
                    {"target": "@Gun1:CbTarget", "call": "Pair", "args": ["@./Inner", [0, 0, 0]]},
                    {"target": "@Gun1:CbTarget", "call": "Hit"},
                    {"target": "@./Inner", "call": "SetActive", "arg": false}]}],
        "children": [{"name": "Inner", "components": [{"type": "CbTarget"}]}]}])";
    Load(std::string(kTargets) + R"({"from": "$Panel", "name": "Loaded"})", templates);
    ClickOf("Loaded").Invoke();
    // The fourth entry, SetActive, leaves no line here and is checked through Inner's active state
    // instead.
    EXPECT_EQ(gCalls,
              (std::vector<std::string>{"Inner.Follow Inner", "Gun1.Pair Inner 0.00", "Gun1.Hit"}));
    EXPECT_FALSE(scene.Find("Loaded/Inner")->ActiveSelf());

    // Copies from code this time, where the "Loaded" copy was made by the loader, so remapping is
    // checked on both ways of making a copy.
    pf::SceneObject* made = scene.Instantiate(*scene.FindTemplate("Panel"));
    // The rename has to come before ClickOf("Made"), which finds the copy by this name.
    made->SetName("Made");
    pf::SceneObject* inner = made->Find("Inner");
    const auto& entries = ClickOf("Made").Entries();
    EXPECT_EQ(entries[0].target.Get(), inner->GetComponent<CbTarget>());
    // Follow takes an object, so its link is read straight from the variant without a box.
    EXPECT_EQ(std::get<pf::Ref<pf::SceneObject>>(entries[0].args[0]).Get(), inner);
    EXPECT_EQ(PairedWith(entries[1]), inner->GetComponent<CbTarget>());
    EXPECT_EQ(entries[2].target.Get(), scene.Find("Gun1")->GetComponent<CbTarget>());
    // This entry named no component type, so its target is the Inner object itself and not its
    // CbTarget.
    EXPECT_EQ(entries[3].target.Get(), inner);
    // The template's own list still points into the template.
    pf::SceneObject* original = scene.FindTemplate("Panel");
    const auto& own = original->GetComponent<CbButton>()->onClick.Entries();
    EXPECT_EQ(own[3].target.Get(), original->Find("Inner"));
    EXPECT_EQ(PairedWith(own[1]), original->Find("Inner")->GetComponent<CbTarget>());
}

}  // namespace
