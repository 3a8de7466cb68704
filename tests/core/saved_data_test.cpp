// Saved-data records: the suffixes a key manager generates from its object's name and the
// one it takes, and the data view's shown values after reads, deletions and a wipe.
#include "core/saved_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/fresh_state.h"
#include "core/progress.h"
#include "platform/base/settings.h"
#include "platform/scene/scene.h"

namespace {

// Fixture that gives a test fresh process state and a scene of its own. The tests build a
// component on an inactive object, fill in its fields and then activate the object, so activation
// works from the values under test.
class SavedDataTest : public ::testing::Test {
protected:
    void SetUp() override { FreshProcessState(); }

    template <class T>
    T* MakeInactive(const std::string& name) {
        // The object is switched off before the component is added, so the component is not
        // activated with default fields. The caller must set the fields first and then activate
        // the owner.
        pf::SceneObject* o = scene.CreateObject(name);
        o->SetActive(false);
        return o->AddComponent<T>();
    }

    pf::Scene scene;
};

TEST_F(SavedDataTest, KeyManagerGeneratesSuffixesFromTheObjectNameAndTakesOne) {
    struct Case {
        const char* object;
        int keysCount, keyIndex;
        std::vector<std::string> sceneKeys;
        std::string sceneKey;
        int wantCount;
        std::vector<std::string> wantKeys;
        std::string wantKey;
    };
    // The generated names run from 0 up to and including the count, so a count of 1 gives Bar0 and
    // Bar1. Index 3 lies beyond a count of 1, so the count rises to 4 and five names follow. Keys
    // from the scene stay in front, which is why index 0 takes Old.
    const Case cases[] = {
        {"Gun", 0, 0, {}, "", 0, {"Gun0"}, "Gun0"},  // as added at run time
        {"Station",
         1,
         3,
         {},
         "",
         4,
         {"Station0", "Station1", "Station2", "Station3", "Station4"},
         "Station3"},
        {"Bar", 1, 1, {}, "Mine", 1, {"Bar0", "Bar1"}, "Mine"},  // set in the scene: kept
        {"Bar", 1, 0, {"Old"}, "", 1, {"Old", "Bar0", "Bar1"}, "Old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.object) + " " + std::to_string(c.keyIndex));
        auto* keys = MakeInactive<SaveKeysManager>(c.object);
        keys->KeysCount = c.keysCount;
        keys->CurrentKeyIndex = c.keyIndex;
        keys->Keys = c.sceneKeys;
        keys->CurrentSaveKey = c.sceneKey;
        keys->Owner().SetActive(true);
        EXPECT_EQ(keys->KeysCount, c.wantCount);
        EXPECT_EQ(keys->Keys, c.wantKeys);
        EXPECT_EQ(keys->CurrentSaveKey, c.wantKey);
    }
}

TEST_F(SavedDataTest, KeyIndexOutsideTheListIsLoggedAndKeepsTheKey) {
    auto* keys = MakeInactive<SaveKeysManager>("Gun");
    keys->CurrentKeyIndex = -1;
    keys->Owner().SetActive(true);
    EXPECT_EQ(keys->CurrentSaveKey, "");
    EXPECT_TRUE(pf::LogContains("SaveKeysManager Gun: no key at index -1"));
    // The bad index stopped only the choice of a key: the list was still generated, so index 0 now
    // finds Gun0.
    keys->SetKey(0);
    // Index 5 is past the single entry, and the key chosen before must survive.
    keys->SetKey(5);
    EXPECT_EQ(keys->CurrentSaveKey, "Gun0");
}

TEST_F(SavedDataTest, DataViewShowsStoredValuesByTypeAndNullForMissingKeys) {
    pf::StoredSettings& prefs = pf::Prefs();
    prefs.SetInt("Money", 30);
    prefs.SetFloat("SliderValueBar0", 2.5f);
    prefs.SetString("Name", "Ann");
    auto* view = MakeInactive<DataSystem>("Data");
    // Level is never stored, so it shows Null. The last record names a key that exists, yet its
    // type is not read, so its text must stay through the reads, the deletion and the wipe.
    view->SavedData = {{DataType::Intiger, "Money", ""},
                       {DataType::Float, "SliderValueBar0", ""},
                       {DataType::String, "Name", ""},
                       {DataType::Intiger, "Level", ""},
                       {DataType::Booloean, "Money", "as set"}};
    view->Owner().SetActive(true);
    scene.Frame(1.0f / 60);
    auto shown = [&] {
        std::vector<std::string> out;
        for (const Data& d : view->SavedData) out.push_back(d.Value);
        return out;
    };
    EXPECT_EQ(shown(), (std::vector<std::string>{"30", "2.5", "Ann", "Null", "as set"}));

    // Set by hand so that the check below can tell the stored value from the one in memory:
    // ClearData deletes only the former.
    Progress::Money = 30;
    view->ClearData(0);
    EXPECT_EQ(shown(), (std::vector<std::string>{"Null", "2.5", "Ann", "Null", "as set"}));
    EXPECT_EQ(Progress::Money, 30);  // until the store loads again

    view->ClearData(9);
    EXPECT_TRUE(pf::LogContains("DataSystem: no record at index 9"));
    view->DeletEverything();
    EXPECT_EQ(shown(), (std::vector<std::string>{"Null", "Null", "Null", "Null", "as set"}));
    EXPECT_TRUE(prefs.All().empty());
}

}  // namespace
