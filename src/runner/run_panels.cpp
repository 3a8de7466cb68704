// The run's panels follow the game's state through its class-wide events, so a panel of a
// scene without a finish never shows; pressing its button twice collects the money once, since the
// first press empties the level money.
#include "runner/run_panels.h"

#include <string>

#include "core/game_manager.h"
#include "core/progress.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"

void RunPanels::OnEnable() {
    GameManager::onStartTheGame.Subscribe(this, [this] { HideHint(); });
    GameManager::onshowWin.Subscribe(this, [this] { Show(); });
}

void RunPanels::OnDisable() {
    GameManager::onStartTheGame.Unsubscribe(this);
    GameManager::onshowWin.Unsubscribe(this);
}

void RunPanels::HideHint() {
    if (TapHint) TapHint->SetActive(false);
}

void RunPanels::Show() {
    if (MoneyText) MoneyText->SetText("+" + std::to_string(Progress::LevelMoney));
    if (Panel) Panel->SetActive(true);
}

void RunPanels::NextRun() {
    Progress::Collect();
    GetScene().RequestReload();
}

void RunPanels::Describe(pf::Describer<RunPanels>& d) {
    d.PF_FIELD(TapHint).PF_FIELD(Panel).PF_FIELD(MoneyText).Op("NextRun", &RunPanels::NextRun);
}

PF_REGISTER(RunPanels);
