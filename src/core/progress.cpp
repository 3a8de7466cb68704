// The progress store. Every change goes through one class-wide operation that clamps,
// writes the stored value at once and raises its event, in that order, so a listener always
// reads the value that is already stored.
//
// Sums are formed in 64 bits: money and diamonds clamp to 0..999999999 whatever amount is
// passed, and the unclamped values (keys, score, level money, the running money total)
// stop at the ends of the int range instead of wrapping round.
#include "core/progress.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

#include "feedback/audio_system.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/summary.h"

namespace {

int ClampCurrency(int64_t value) {
    return int(std::clamp<int64_t>(value, 0, Progress::kMaxCurrency));
}

int SaturatingAdd(int a, int b) {
    return int(std::clamp<int64_t>(int64_t(a) + b, INT_MIN, INT_MAX));
}

}  // namespace

void Progress::AddMoney(int Value) {
    AddedMoney = Value;
    Money = ClampCurrency(int64_t(Money) + Value);
    pf::Prefs().SetInt("Money", Money);
    if (Value > 0) {
        MoneyOverAll = SaturatingAdd(MoneyOverAll, Value);
        pf::Prefs().SetInt("MoneyOverAll", MoneyOverAll);
    }
    onMoney.Raise();
}

void Progress::AddDiamonds(int Value) {
    Diamonds = ClampCurrency(int64_t(Diamonds) + Value);
    AddedDiamonds = Value;
    pf::Prefs().SetInt("Diamonds", Diamonds);
    onDiamond.Raise();
}

void Progress::AddKey(int Value) {
    Keys = SaturatingAdd(Keys, Value);
    addedKeys = Value;
    // The pitch climbs by a tenth per key and wraps every ten keys.
    const float pitch = 0.8f + float(std::fmod(double(Keys), 10.0)) / 10.0f;
    if (AudioSystem* audio = AudioSystem::init.Get()) {
        audio->PlaySound(std::string("Key"), 0.5f, pitch);
    } else {
        pf::Log("No AudioSystem: sound not played");
    }
    pf::Prefs().SetInt("Keys", Keys);
    onKey.Raise();
    if (Value > 0) onKeyAdded.Raise();
}

void Progress::AddScore(int Value) {
    AddedScore = Value;
    Score = SaturatingAdd(Score, Value);
    if (Score > BestScore) {
        BestScore = Score;
        pf::Prefs().SetInt("BesctScore", BestScore);
    }
    onScore.Raise();
}

void Progress::AddLevelMoney(int Value) {
    LevelMoney = SaturatingAdd(LevelMoney, Value);
    onLevelMoney.Raise();
}

void Progress::Collect() {
    AddMoney(LevelMoney);
    LevelMoney = 0;
    if (Progress* store = init.Get()) store->CallEvent();
}

void Progress::Load() {
    onLoadData.Raise();
    // Stored values are read within the ranges the operations keep; keys have none.
    pf::StoredSettings& prefs = pf::Prefs();
    BestScore = prefs.GetClampedInt("BesctScore", 0, INT_MAX);
    Money = prefs.GetClampedInt("Money", 0, kMaxCurrency);
    Diamonds = prefs.GetClampedInt("Diamonds", 0, kMaxCurrency);
    Keys = prefs.GetInt("Keys", 0);
    MoneyOverAll = prefs.GetClampedInt("MoneyOverAll", 0, INT_MAX);
    internalOnAddMoney();
}

void Progress::internalOnAddMoney() {
    if (!enableMoneyProgress) return;
    Level = LevelEach_Money == 0 ? 0 : int(int64_t(MoneyOverAll) / LevelEach_Money);
    if (Level != CurrentLevel) {
        pf::Log("Level " + std::to_string(Level) + " Started");
        CurrentLevel = Level;
    }
}

void Progress::CallEvent() { collectEvent.Invoke(); }

void Progress::OnCreate() {
    init = this;
    if (loadAt == LoadAt::Awak) Load();
}

void Progress::OnFirstFrame() {
    if (loadAt == LoadAt::Start) Load();
    // Kept while disabled, as the money level follows every change; left on destruction.
    pf::Ref<Progress> self(this);
    onMoney.Subscribe(this, [self] {
        if (Progress* p = self.Get()) p->internalOnAddMoney();
    });
}

void Progress::OnDestroy() { onMoney.Unsubscribe(this); }

void Progress::Describe(pf::Describer<Progress>& d) {
    d.PF_FIELD(loadAt)
        .PF_FIELD(enableMoneyProgress)
        .PF_FIELD(LevelEach_Money)
        .PF_FIELD(Level)
        .PF_FIELD(CurrentLevel)
        .PF_FIELD(collectEvent)
        .Op("AddMoney", &Progress::AddMoney)
        .Op("AddDiamonds", &Progress::AddDiamonds)
        .Op("AddKey", &Progress::AddKey)
        .Op("AddScore", &Progress::AddScore)
        .Op("AddLevelMoney", &Progress::AddLevelMoney)
        .Op("Collect", &Progress::Collect)
        .Op("Load", &Progress::Load)
        .Op("internalOnAddMoney", &Progress::internalOnAddMoney)
        .Op("CallEvent", &Progress::CallEvent)
        .Static("init", &Progress::init)
        .Static("Score", &Progress::Score)
        .Static("BestScore", &Progress::BestScore)
        .Static("Money", &Progress::Money)
        .Static("LevelMoney", &Progress::LevelMoney)
        .Static("AddedScore", &Progress::AddedScore)
        .Static("AddedMoney", &Progress::AddedMoney)
        .Static("Diamonds", &Progress::Diamonds)
        .Static("AddedDiamonds", &Progress::AddedDiamonds)
        .Static("Keys", &Progress::Keys)
        .Static("addedKeys", &Progress::addedKeys)
        .Static("MoneyOverAll", &Progress::MoneyOverAll)
        .StaticEvent("onScore", &Progress::onScore)
        .StaticEvent("onMoney", &Progress::onMoney)
        .StaticEvent("onDiamond", &Progress::onDiamond)
        .StaticEvent("onKey", &Progress::onKey)
        .StaticEvent("onKeyAdded", &Progress::onKeyAdded)
        .StaticEvent("onLoadData", &Progress::onLoadData)
        .StaticEvent("onLevelMoney", &Progress::onLevelMoney);
}

PF_REGISTER(Progress);

static void MoneyLines(const pf::Scene&, std::ostream& out) {
    pf::SummaryLabel(out, "money")
        << Progress::Money << " (" << Progress::MoneyOverAll << " earned in all)\n";
}
PF_SUMMARY(100, MoneyLines);
