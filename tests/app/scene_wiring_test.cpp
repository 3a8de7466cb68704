// The game's components as a level designer wires them: every operation they offer to
// callback lists and buttons binds from a scene file with its arguments, and a button that
// calls the progress store, the sound player, the pooler, a number label and the camera rig
// with several arguments changes what it should; the shipped HUD's comment texts grow in
// and shrink away from their full size.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "../support/fresh_state.h"
#include "camera/camera_rig.h"
#include "core/progress.h"
#include "feedback/audio_system.h"
#include "platform/audio/audio_source.h"
#include "platform/render/widgets.h"
#include "platform/scene/scene.h"
#include "ui/currency_counters.h"

namespace {

// The pieces of one callback entry. The last one is raw JSON including its key, pasted unchanged
// into the scene text, so it must be a valid member without a leading comma.
struct Binding {
    const char* type;
    const char* call;
    const char* args;  // the entry's "arg" or "args", or empty
};

// One of each, written as a designer would; the targets stay inactive, so nothing runs.
const Binding kBindings[] = {
    {"GameManager", "MainMenu", ""},
    {"GameManager", "StartGame", ""},
    {"GameManager", "BeginPlaying", ""},
    {"GameManager", "Win", ""},
    {"GameManager", "Lose", ""},
    {"GameManager", "Resume", ""},
    {"GameManager", "NextLevel", ""},
    {"GameManager", "Back", ""},
    {"GameManager", "PlaySound", R"("args": [1, 0.5, 1.2])"},
    {"GameManager", "PlaySound", R"("args": ["Key", 0.5, 1.2])"},
    {"GameManager", "PlaySound", R"("arg": "Key")"},
    {"GameManager", "Vibrate", R"("arg": 4)"},
    {"Progress", "AddMoney", R"("arg": 5)"},
    {"Progress", "AddDiamonds", R"("arg": -2)"},
    {"Progress", "AddKey", R"("arg": 1)"},
    {"Progress", "AddScore", R"("arg": 10)"},
    {"Progress", "AddLevelMoney", R"("arg": 3)"},
    {"Progress", "Collect", ""},
    {"Progress", "Load", ""},
    {"Progress", "internalOnAddMoney", ""},
    {"Progress", "CallEvent", ""},
    {"ObjectPooler", "Instantiat", R"("args": ["Money", [0, 1, 0]])"},
    {"ObjectPooler", "Instantiat", R"("args": ["Money", [0, 1, 0], [0, 90, 0]])"},
    {"ObjectPooler", "Instantiat", R"("args": ["Money", [0, 1, 0], "@Parts"])"},
    {"ObjectPooler", "Instantiat", R"("args": ["Money", "@Parts"])"},
    {"ObjectPooler", "Instantiat", R"("args": ["Money", [0, 1, 0], [0, 90, 0], "@Parts"])"},
    {"ObjectPooler", "InstantiatUI", R"("args": ["MoneyUI", [0, 1, 0]])"},
    {"ObjectPooler", "InstantiatLike", R"("args": ["Money", "@Parts"])"},
    {"ObjectPooler", "InstantiatAt", R"("args": ["Money", "@Parts", [0, 0.7, 0]])"},
    {"PlayerManager", "dead", ""},
    {"PlayerManager", "OnJump", R"("arg": [0, 5, 0])"},
    {"PlayerManager", "OnLand", R"("arg": [0, -5, 0])"},
    {"PlayerManager", "MainControl", ""},
    {"ElementScript", "SetState", R"("arg": 1)"},
    {"ElementScript", "Spawn", R"("args": ["@Parts/DropArea", 2])"},
    {"ElementScript", "Stack", ""},
    {"ElementScript", "Drop", ""},
    {"ElementScript", "Animate", R"("arg": "@Parts")"},
    {"DynamicCollection", "AddBricks", R"("arg": "@Parts")"},
    {"DynamicCollection", "DropTo", R"("arg": "@Parts/DropArea")"},
    {"DynamicCollection", "EmediatDropTo", R"("args": ["@Parts", "@Parts/DropArea"])"},
    {"DynamicCollection", "CheckForReaction", R"("arg": "AfterCollect")"},
    {"DynamicCollection", "PlaySound", R"("arg": "Pop")"},
    {"DynamicCollection", "PlayEffect", R"("arg": "Hit")"},
    {"DynamicCollection", "ShowTweenMessage", R"("arg": "MAX")"},
    {"DropArea", "DropElement", R"("args": ["@Parts", null])"},
    {"DropArea", "DropElement", R"("args": ["@Parts", {"MaxStack": 4}])"},
    {"DropArea", "FakeDrop", R"("arg": "@Parts")"},
    {"DropArea", "UpdatePositions", ""},
    {"DropArea", "SpawnElement", R"("args": [false, true])"},
    {"DropArea", "AutoSpawnUpdate", ""},
    {"DropArea", "AskForSpawning", R"("arg": "@Parts")"},
    {"DropArea", "EndAutoSpawning", ""},
    {"DropArea", "RemoveElement", R"("args": ["@Parts", 0])"},
    {"DropArea", "RemoveFirstElement", ""},
    {"DropArea", "ClearAll", ""},
    {"DropArea", "ForgetStored", ""},
    {"PlayerCollecter", "CheckForDropping", R"("arg": "@Parts")"},
    {"PlayerCollecter", "CheckForAutoSpown", R"("arg": "@Parts")"},
    {"PlayerCollecter", "CheckForPaying", R"("arg": "@Parts")"},
    {"PlayerCollecter", "Dropping", ""},
    {"PlayerCollecter", "AutoSpawn", ""},
    {"PlayerCollecter", "Paying", ""},
    {"PlayerCollecter", "EndDropping", ""},
    {"PlayerCollecter", "EndSpawning", ""},
    {"PlayerCollecter", "EndPaying", ""},
    {"BuildScript", "Pay", R"("args": [1, true])"},
    {"BuildScript", "Pay", R"("arg": "@Parts")"},
    {"BuildScript", "DoPay", R"("arg": 2)"},
    {"BuildScript", "ShowPay", R"("arg": 10)"},
    {"BuildScript", "Build", ""},
    {"BuildScript", "Upgrade", ""},
    {"BuildScript", "OnBuild", ""},
    {"BuildScript", "CheckForMaxUpgrade", ""},
    {"BuildScript", "ForgetStored", ""},
    {"CollectMoneyArea", "SpawnMoney", R"("args": [true, true])"},
    {"CollectMoneyArea", "SpawnMoneyGo", R"("args": [false, true])"},
    {"CollectMoneyArea", "RemoveMoney", R"("args": ["@Parts", 1])"},
    {"CollectMoneyArea", "ClearAll", ""},
    {"CollectMoneyArea", "ForgetStored", ""},
    {"CollectMoneyArea", "SetNewPos", ""},
    {"MoneyAnimationScript", "StartAnimation",
     R"("args": ["@Parts", [0, 1, 0], true, false, true, true, 0.2, false])"},
    {"MoneyAnimationScript", "SpawnAnimation", ""},
    {"Score_MoneyUI", "SetUiValues", ""},
    {"Score_MoneyUI", "SetScore", ""},
    {"Score_MoneyUI", "SetMoney", ""},
    {"Score_MoneyUI", "SetLevelMoney", ""},
    {"Score_MoneyUI", "SetDiamond", ""},
    {"Score_MoneyUI", "SetKeys", ""},
    {"ShowScore", "SetNumber", R"("arg": 5)"},
    {"ShowScore", "SetNumber", R"("args": [5, "#ff0000"])"},
    {"CameraManager", "SetCamera", R"("args": ["@Parts", "@Parts"])"},
    {"CameraManager", "SetCamera", R"("args": [null, "@Parts", 2.5])"},
    {"CameraManager", "SetCameraDistance", R"("arg": 12)"},
    {"CameraManager", "SetCameraFollowType", R"("arg": "LateFrame")"},
    {"CameraManager", "CameraControl", ""},
    {"CameraShake", "Shake", ""},
    {"CameraShake", "StartShake", R"("arg": {})"},
    {"CameraShake", "StartStrongerShake", R"("arg": {"strength": 0.1})"},
    {"AudioSystem", "PlaySound", R"("args": [0, 0.5, 1.2])"},
    {"AudioSystem", "PlaySound", R"("args": ["Key", 0.5, 1.2])"},
    {"AudioSystem", "PlaySound", R"("arg": "Key")"},
    {"LevelSystemManager", "SetLevel", R"("arg": 2)"},
    {"LevelSystemManager", "Win", ""},
    {"LevelSystemManager", "Lose", ""},
    {"LevelSystemManager", "MainMenu", ""},
    {"LevelSystemManager", "NextLevel", ""},
    {"LevelSystemManager", "Load", ""},
    {"LevelProgressUI", "MainMenu", ""},
    {"LevelScript", "TaskDone", R"("args": ["CollectMoney", "@Parts"])"},
    {"LevelScript", "SetTask", ""},
    {"LevelScript", "ShowObjects", ""},
    {"LevelScript", "CompletTutorial", ""},
    {"LevelScript", "ReachGoal", ""},
    {"UIMainScript", "MainMenu", ""},
    {"UIMainScript", "StartGame", ""},
    {"UIMainScript", "Win", ""},
    {"UIMainScript", "Lose", ""},
    {"UIMainScript", "ShowWin", ""},
    {"UIMainScript", "ShowLose", ""},
    {"UIMainScript", "Resum", ""},
    {"UIMainScript", "ShowJoystic", ""},
    {"UIMainScript", "HideJoystic", ""},
    {"IndependentButton", "OnClick", ""},
    {"WinLoseEffects", "Win", ""},
    {"WinLoseEffects", "Lose", ""},
    {"DybanicTextScaler", "UpdateScale", ""},
};

// Turns the table into one scene: an inactive Parts object with a child for each component type,
// and a button whose click list has one entry per row. Loading that scene does the binding. The
// entries are then compared with the table by index, so the rows and the list must keep the same
// order.
TEST(SceneWiring, EveryOperationOfferedToListsBindsWithItsArguments) {
    FreshProcessState();
    std::string parts, entries;
    for (const Binding& b : kBindings) {
        // Adds a child only for the first row of a type, so the three PlaySound rows of
        // GameManager share one object. The quotes are part of the search so that a type whose
        // name is contained in a longer one would still get its own child.
        if (parts.find("\"" + std::string(b.type) + "\"") == std::string::npos) {
            // A component with a "type" field of its own names its type under "component".
            const std::string t = b.type;
            const bool typed =
                t == "Score_MoneyUI" || t == "UIMainScript" || t == "IndependentButton";
            const char* key = typed ? "component" : "type";
            parts += std::string(parts.empty() ? "" : ",") + R"({"name": ")" + b.type +
                     R"(", "components": [{")" + key + R"(": ")" + b.type + R"("}]})";
        }
        // The row for AddMoney becomes an entry with target @Parts/Progress:Progress, call
        // AddMoney and arg 5. The part before the colon is the object's path and the part after it
        // the component on it. A row without arguments adds no comma, which would make the JSON
        // invalid.
        entries += std::string(entries.empty() ? "" : ",") + R"({"target": "@Parts/)" + b.type +
                   ":" + b.type + R"(", "call": ")" + b.call + "\"" +
                   (*b.args ? std::string(", ") + b.args : "") + "}";
    }
    // The children sit under Parts because the entries address them by paths that begin there.
    // Arguments such as @Parts/DropArea also rely on this, and that child exists only because the
    // table has rows for DropArea.
    const std::string json =
        R"({"format": 1, "objects": [{"name": "Parts", "active": false, "children": [)" + parts +
        R"(]}, {"name": "Panel", "components": [{"type": "Button", "onClick": [)" + entries +
        "]}]}]}";
    pf::Scene scene;
    std::string error;
    // Stops here with the loader's own message, since the checks below need the loaded button.
    ASSERT_TRUE(scene.LoadJson(json, "wiring.json", &error)) << error;
    const auto& bound = scene.Find("Panel")->GetComponent<pf::Button>()->onClick.Entries();
    // Guards the pairing by index below: with one entry missing, the rows after it would be
    // compared with the wrong operation, and the last index would run past one of the two lists.
    ASSERT_EQ(bound.size(), std::size(kBindings));
    for (size_t i = 0; i < bound.size(); ++i) {
        // The lookup gets the arguments as well as the name, because several rows share a name and
        // differ only in what they pass. Instantiat, for example, appears with a position, a
        // rotation, a parent and mixtures of them. The arguments are the ones stored by the
        // loader, not the text in the table.
        const pf::OperationInfo* op =
            pf::FindType(kBindings[i].type)->FindOperation(bound[i].call, bound[i].args);
        ASSERT_NE(op, nullptr) << kBindings[i].call;
        // Checks the stored arguments against the operation found, so a row whose name exists but
        // whose values do not fit is reported with its type and call.
        EXPECT_TRUE(op->Accepts(bound[i].args)) << kBindings[i].type << "." << kBindings[i].call;
    }
}

// One click runs nine entries against five components, and the checks read the results from where
// the game keeps them: static counters, the preferences, the audio source, the label and the rig's
// settings.
TEST(SceneWiring, AButtonCallsTheStoreTheSoundPlayerAndTheRigWithTheirArguments) {
    // The counters are static and outlive a scene, and the sums below are exact, so they have to
    // start from zero here.
    FreshProcessState();
    // The order of the entries matters for the money: Collect has to come after AddLevelMoney, or
    // the 12 would still be level money at the end. The sound is called as "key" although its
    // entry is named "Key", so the lookup must ignore case. The null given to SetCamera checks
    // that an empty reference can be passed in front of a filled one.
    const char* const json = R"({"format": 1, "objects": [
      {"name": "Progress", "components": [{"type": "Progress"}]},
      {"name": "Audio", "components": [{"type": "AudioSystem", "SrsCount": 1,
        "Audios": [{"Name": "Key", "Clip": "Key", "Volume": 1, "Pitch": 1}]}]},
      {"name": "Rig", "components": [{"type": "CameraManager"}]},
      {"name": "Look"},
      {"name": "Label", "components": [{"type": "TextLabel"},
                                       {"type": "ShowScore", "_Text": "@Label"}]},
      {"name": "Panel", "components": [{"type": "Button", "onClick": [
        {"target": "@Progress:Progress", "call": "AddMoney", "arg": 30},
        {"target": "@Progress:Progress", "call": "AddDiamonds", "arg": 4},
        {"target": "@Progress:Progress", "call": "AddKey", "arg": 2},
        {"target": "@Progress:Progress", "call": "AddScore", "arg": 7},
        {"target": "@Progress:Progress", "call": "AddLevelMoney", "arg": 12},
        {"target": "@Progress:Progress", "call": "Collect"},
        {"target": "@Audio:AudioSystem", "call": "PlaySound", "args": ["key", 0.25, 1.5]},
        {"target": "@Label:ShowScore", "call": "SetNumber", "args": [8, [0, 1, 0]]},
        {"target": "@Rig:CameraManager", "call": "SetCamera", "args": [null, "@Look", 2.5]}
      ]}]}]})";
    pf::Scene scene;
    std::string error;
    ASSERT_TRUE(scene.LoadJson(json, "wiring.json", &error)) << error;
    // Runs one frame first, so the click meets components that have been through a frame as they
    // would in play.
    scene.Frame(1.0f / 60);
    scene.Find("Panel")->GetComponent<pf::Button>()->Click();

    // 30 from AddMoney plus the 12 of level money that Collect moves over; the level money is
    // therefore back at 0.
    EXPECT_EQ(Progress::Money, 42);
    EXPECT_EQ(Progress::LevelMoney, 0);
    EXPECT_EQ(Progress::Diamonds, 4);
    EXPECT_EQ(Progress::Keys, 2);
    EXPECT_EQ(Progress::Score, 7);
    // Reads the stored value rather than the static counter. The fallback of 0 makes a missing key
    // fail the check.
    EXPECT_EQ(pf::Prefs().GetInt("Money", 0), 42);

    // The key sound played first, at its own pitch; the bound call then replayed it with the
    // written volume and pitch on the one pooled source.
    pf::AudioSource* source = AudioSystem::init->AudioSrs[0].Get();
    EXPECT_TRUE(source->IsPlaying());
    // The sound's own entry has volume 1 and pitch 1, so 0.25 and 1.5 can only have come from the
    // arguments of the call.
    EXPECT_FLOAT_EQ(source->volume, 0.25f);
    EXPECT_FLOAT_EQ(source->pitch, 1.5f);

    auto* label = scene.Find("Label")->GetComponent<pf::TextLabel>();
    // The number 8 alone is passed; the sign and the currency mark are added by the component.
    EXPECT_EQ(label->text, "+8$");
    // The color was written with three numbers, so the fourth, the alpha, has to be filled in as 1
    // for an opaque text.
    EXPECT_EQ(label->color, (pf::Color{0, 1, 0, 1}));

    const CamControl& rig = CameraManager::cm->camControl;
    // The object passed second becomes the followed one, and the null in first place does not
    // clear it.
    EXPECT_EQ(rig.CameraTarget.Get(), scene.Find("Look"));
    // The third argument, which the shorter form of SetCamera lacks, sets the follow speed.
    EXPECT_FLOAT_EQ(rig.CameraFollowSpeed, 2.5f);
}

// The object named `name` among `objects` and their children, depth first.
const nlohmann::json* FindNamed(const nlohmann::json& objects, const std::string& name) {
    for (const nlohmann::json& o : objects) {
        // The default keeps an object without a name from throwing; it simply compares as an empty
        // name. The object itself is tested before its children, so a parent wins over a child of
        // the same name.
        if (o.value("name", "") == name) return &o;
        if (!o.contains("children")) continue;
        // A match below this object ends the search before its later siblings are looked at. The
        // pointer leads into the JSON passed in and must not outlive it.
        if (const nlohmann::json* found = FindNamed(o["children"], name)) return found;
    }
    // Null also tells the caller one level up to go on with its next sibling.
    return nullptr;
}

// Each comment text carries two scale tweens: a grow-in from a fifth of its size and a
// shrink-out after a hold. The shrink must start from the full size, not from the size the
// grow-in starts at, and stay so when the text is shown again.
TEST(SceneWiring, TheHudsCommentTextsShrinkAwayFromTheirFullSize) {
    FreshProcessState();
    // Reads the level that ships rather than a copy in the test, so a change to the tweens in that
    // file is checked here.
    const nlohmann::json level =
        nlohmann::json::parse(std::ifstream(SOURCE_DIR "/scenes/defence.json"));
    const nlohmann::json* shipped = FindNamed(level["objects"], "Comments");
    ASSERT_NE(shipped, nullptr);
    // Works on a copy, because the parsed level is const and the components of the object are
    // replaced next.
    nlohmann::json comments = *shipped;
    comments["components"] = nlohmann::json::array();  // the texts alone, shown by hand
    // In this notation a list made up only of pairs that start with a string becomes an object,
    // and any other list an array. The additional braces around the HUD, its Canvas and the
    // comments are what make them arrays with one element; removing a pair changes the shape of
    // the scene.
    const nlohmann::json json = {
        {"format", 1},
        {"objects",
         {{{"name", "HUD"}, {"components", {{{"type", "Canvas"}}}}, {"children", {comments}}}}}};
    pf::Scene scene;
    std::string error;
    // Goes through text and the normal loader, so the tweens are set up just as they are when the
    // level itself is loaded.
    ASSERT_TRUE(scene.LoadJson(json.dump(), "comments.json", &error)) << error;
    constexpr float kFrame = 1.0f / 60;
    for (const char* path : {"HUD/Comments/Praise", "HUD/Comments/Wave"}) {
        pf::SceneObject* text = scene.Find(path);
        ASSERT_NE(text, nullptr) << path;
        // The second showing begins after the first has shrunk the text to nothing. It would fail
        // if a tween took the scale left over from last time as its full size.
        for (int shown = 0; shown < 2; ++shown) {
            text->SetActive(true);
            constexpr int kMoments[4] = {1, 90, 135, 180};  // frames: the first, 1.5, 2.25 and 3 s
            float at[4] = {};                               // the scale at those moments
            // The moments must be in rising order, as only the next one is compared. The index
            // reaches 4 at frame 180, which is also the last pass, so the array is not read beyond
            // its end.
            for (int frame = 1, next = 0; frame <= kMoments[3]; ++frame) {
                scene.Frame(kFrame);
                if (frame == kMoments[next]) at[next++] = text->LocalScale().x;
            }
            // The limit lies well above the starting fifth, because one frame of growing has
            // already been applied when the scale is read.
            EXPECT_LT(at[0], 0.6f) << path << " grows in";
            EXPECT_NEAR(at[1], 1, 1e-3f) << path << " holds";
            // This is the check that tells the two cases apart: a shrink that had taken the
            // grow-in's first size as its start would be near 0.2 here, not above 0.9.
            EXPECT_GT(at[2], 0.9f) << path << " starts shrinking from its full size";
            EXPECT_NEAR(at[3], 0, 1e-3f) << path << " is gone";
            // Hiding the text makes the SetActive(true) of the next round a real activation, which
            // is what starts the tweens again.
            text->SetActive(false);
        }
    }
}

}  // namespace
