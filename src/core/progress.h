// The progress store: the player's currencies and scores as class-wide values, each change
// stored at once and announced by a class-wide event.
#pragma once

#include "platform/base/event.h"
#include "platform/scene/callbacks.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"

enum class LoadAt { Awak = 0, Start = 1 };  // Awak: on creation; Start: on the first frame
PF_ENUM(LoadAt, {"Awak", 0}, {"Start", 1})

class Progress : public pf::Component {
public:
    static constexpr int kMaxCurrency = 999999999;

    static inline pf::Ref<Progress> init;
    static inline int Score = 0;          // this run only
    static inline int BestScore = 0;      // stored under "BesctScore"
    static inline int Money = 0;          // 0..kMaxCurrency, stored under "Money"
    static inline int LevelMoney = 0;     // earned in this level, not yet collected
    static inline int AddedScore = 0;     // the last AddScore amount
    static inline int AddedMoney = 0;     // the last AddMoney amount, may be negative
    static inline int Diamonds = 0;       // 0..kMaxCurrency, stored under "Diamonds"
    static inline int AddedDiamonds = 0;  // the last AddDiamonds amount
    static inline int Keys = 0;           // not clamped, stored under "Keys"
    static inline int addedKeys = 0;      // the last AddKey amount
    static inline int MoneyOverAll = 0;   // every positive money amount ever added

    static inline pf::Event onScore, onMoney, onDiamond, onKey, onKeyAdded, onLoadData,
        onLevelMoney;

    LoadAt loadAt = LoadAt::Awak;
    bool enableMoneyProgress = false;  // derive the money level from MoneyOverAll
    int LevelEach_Money = 50;          // money per money level
    int Level = 0;                     // money level last computed
    int CurrentLevel = 0;              // money level last announced in the log
    pf::CallbackList collectEvent;     // invoked when level money is collected

    static void AddMoney(int Value);
    static void AddDiamonds(int Value);
    static void AddKey(int Value);
    static void AddScore(int Value);
    static void AddLevelMoney(int Value);
    static void Collect();  // level money into money

    void Load();  // reads the stored values; raises onLoadData first
    void internalOnAddMoney();
    void CallEvent();

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnDestroy() override;

    static void Describe(pf::Describer<Progress>& d);
};
