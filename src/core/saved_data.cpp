// Suffixes are generated once, on creation, from the object's name: two objects of the same
// name share their stored values. The data view reads each key with the type its record
// names and shows "Null" for a key that is not stored.
#include "core/saved_data.h"

#include <charconv>

#include "core/progress.h"
#include "platform/base/input.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/scene/scene_object.h"

namespace {

// What a record shows when its key is not stored. A stored string that is itself "Null" looks the
// same in the view.
constexpr const char* kMissing = "Null";

// Tests for the key before reading, so a missing number shows as "Null" and not as some number.
// Booloean records leave before that test and keep the Value they already hold, stored or not.
std::string ShownValue(const Data& record) {
    pf::StoredSettings& prefs = pf::Prefs();
    if (record.dataType == DataType::Booloean) return record.Value;  // not read back
    if (!prefs.HasKey(record.Name)) return kMissing;
    switch (record.dataType) {
        case DataType::Intiger:
            return std::to_string(prefs.GetInt(record.Name));
        case DataType::Float:
            return FloatText(prefs.GetFloat(record.Name));
        default:
            return prefs.GetString(record.Name);
    }
}

}  // namespace

// Called without a precision, to_chars writes the shortest digits that read back exactly. It adds
// no terminator, so the string is cut at result.ptr. No float needs 32 characters in this form, so
// the error code is not looked at.
std::string FloatText(float v) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

// ---- SaveKeysManager ----

void SaveKeysManager::OnCreate() {
    // The list comes first because SetKey picks from Keys. A CurrentSaveKey that is already set is
    // kept, whatever CurrentKeyIndex says.
    SetKeysList();
    if (CurrentSaveKey.empty()) SetKey(CurrentKeyIndex);
}

void SaveKeysManager::SetKeysList() {
    // Makes the list reach CurrentKeyIndex. With KeysCount 0 and CurrentKeyIndex 3, KeysCount
    // becomes 4 and the loop, which includes its upper bound, adds five keys, 0 to 4.
    if (KeysCount < CurrentKeyIndex) KeysCount = CurrentKeyIndex + 1;
    for (int i = 0; i <= KeysCount; ++i) Keys.push_back(Owner().Name() + std::to_string(i));
}

void SaveKeysManager::SetKey(int KeyIndex) {
    if (KeyIndex < 0 || size_t(KeyIndex) >= Keys.size()) {
        pf::Log("SaveKeysManager " + Owner().Name() + ": no key at index " +
                std::to_string(KeyIndex));
        return;
    }
    CurrentSaveKey = Keys[size_t(KeyIndex)];
}

void SaveKeysManager::Describe(pf::Describer<SaveKeysManager>& d) {
    d.PF_FIELD(CurrentSaveKey)
        .PF_FIELD(KeysCount)
        .PF_FIELD(Keys)
        .PF_FIELD(CurrentKeyIndex)
        .Op("SetKeysList", &SaveKeysManager::SetKeysList)
        .Op("SetKey", &SaveKeysManager::SetKey);
}
PF_REGISTER(SaveKeysManager);

// ---- DataSystem ----

void Data::Describe(pf::Describer<Data>& d) { d.PF_FIELD(dataType).PF_FIELD(Name).PF_FIELD(Value); }

// Refreshes only the shown text; nothing is written to the stored settings.
void DataSystem::LoadAll() {
    for (Data& record : SavedData) record.Value = ShownValue(record);
}

void DataSystem::ClearData(int Index) {
    if (Index < 0 || size_t(Index) >= SavedData.size()) {
        pf::Log("DataSystem: no record at index " + std::to_string(Index));
        return;
    }
    pf::Prefs().DeleteKey(SavedData[size_t(Index)].Name);
    // All records are read again, since several may name the deleted key.
    LoadAll();
}

void DataSystem::DeletEverything() {
    pf::Prefs().DeleteAll();
    // Records then show "Null", except Booloean ones, whose Value stays as it was.
    LoadAll();
}

void DataSystem::OnFrame() {
    if (pf::Inputs().GetKeyDown(pf::KeyCode::A)) Progress::AddMoney(5);
}

void DataSystem::Describe(pf::Describer<DataSystem>& d) {
    d.PF_FIELD(SavedData)
        .Op("LoadAll", &DataSystem::LoadAll)
        .Op("ClearData", &DataSystem::ClearData)
        .Op("DeletEverything", &DataSystem::DeletEverything);
}
PF_REGISTER(DataSystem);
