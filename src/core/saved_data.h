// Saved-data records: the per-object suffix that keeps the stored keys of several copies of
// one kind of component apart, and a designer's view of chosen stored settings.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/field_codecs.h"

// The shortest text that reads back as the same float ("2.5", "3"), as stored floats and
// logged amounts are shown.
std::string FloatText(float v);

class SaveKeysManager : public pf::Component {
public:
    std::string CurrentSaveKey;  // appended by the owner to its stored keys
    int KeysCount = 0;           // highest index of the generated keys
    std::vector<std::string> Keys;
    int CurrentKeyIndex = 0;  // the entry of Keys taken when CurrentSaveKey is empty

    // Appends the object's name followed by 0 .. KeysCount to Keys.
    void SetKeysList();
    // An index outside Keys is logged and changes nothing.
    void SetKey(int KeyIndex);

    void OnCreate() override;
    static void Describe(pf::Describer<SaveKeysManager>& d);
};

enum class DataType { String = 0, Intiger = 1, Float = 2, Booloean = 3 };
PF_ENUM(DataType, {"String", 0}, {"Intiger", 1}, {"Float", 2}, {"Booloean", 3})

struct Data {
    DataType dataType = DataType::String;
    std::string Name;   // the stored-settings key
    std::string Value;  // as shown; "Null" when the key is missing

    static void Describe(pf::Describer<Data>& d);
};

class DataSystem : public pf::Component {
public:
    std::vector<Data> SavedData;

    void LoadAll();
    // An index outside SavedData is logged and deletes nothing.
    void ClearData(int Index);
    void DeletEverything();

    void OnFirstFrame() override { LoadAll(); }
    void OnFrame() override;  // the A debug key adds 5 money
    static void Describe(pf::Describer<DataSystem>& d);
};
