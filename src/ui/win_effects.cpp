// Win and lose effects and the end-of-level buttons. A button's fixed action runs first and
// its own list after it, so a list that closes the screen sees the action done.
//
// A text box counts characters, not bytes: a label in any script widens by its letters.
#include "ui/win_effects.h"

#include <string>

#include "core/game_manager.h"
#include "core/progress.h"
#include "platform/base/log.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"

namespace {

constexpr float kScaleDelay = 0.1f;  // seconds from the first frame to the text box's size

// UTF-8 continuation bytes are 10xxxxxx; every other byte starts a character.
size_t CharacterCount(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

// ---- IndependentButton

void IndependentButton::OnClick() {
    switch (type) {
        case ButtonType::AppRestart:
            GetScene().RequestReload();
            break;
        case ButtonType::NextLevel:
            if (GameManager* game = GameManager::inst.Get()) {
                game->NextLevel();
            } else {
                pf::Log("No GameManager: no next level");
            }
            break;
        case ButtonType::Collect:
            Progress::Collect();
            break;
        case ButtonType::None:
            break;
    }
    OnClickAction.Invoke();
}

void IndependentButton::Describe(pf::Describer<IndependentButton>& d) {
    d.PF_FIELD(type).PF_FIELD(OnClickAction).Op("OnClick", &IndependentButton::OnClick);
}

PF_REGISTER(IndependentButton);

// ---- WinLoseEffects

void WinLoseEffects::Win() {
    if (pf::SceneObject* confetti = Confetti.Get()) {
        confetti->SetActive(false);
        confetti->SetActive(true);
    }
}

void WinLoseEffects::Lose() { pf::Log("Lose"); }

void WinLoseEffects::OnEnable() {
    GameManager::onWin.Subscribe(this, [this] { Win(); });
    GameManager::onLose.Subscribe(this, [this] { Lose(); });
}

void WinLoseEffects::OnDisable() {
    GameManager::onWin.Unsubscribe(this);
    GameManager::onLose.Unsubscribe(this);
}

void WinLoseEffects::OnFirstFrame() {
    if (Confetti) Confetti->SetActive(false);
}

void WinLoseEffects::Describe(pf::Describer<WinLoseEffects>& d) {
    d.PF_FIELD(Confetti).Op("Win", &WinLoseEffects::Win).Op("Lose", &WinLoseEffects::Lose);
}

PF_REGISTER(WinLoseEffects);

// ---- DybanicTextScaler

void DybanicTextScaler::OnFirstFrame() {
    _Text = GetComponent<pf::TextLabel>();
    Rect = GetComponent<pf::Widget>();
    if (const pf::Widget* rect = Rect.Get()) {
        InitWidth = rect->size.x;
        InitHeight = rect->size.y;
    }
    StartRoutine(ScaleLater());
}

pf::Routine DybanicTextScaler::ScaleLater() {
    co_await pf::WaitSeconds{kScaleDelay};
    UpdateScale();
}

void DybanicTextScaler::UpdateScale() {
    pf::Widget* rect = Rect.Get();
    const pf::TextLabel* text = _Text.Get();
    if (!rect || !text) return;
    rect->size = {InitWidth * float(CharacterCount(text->text)), InitHeight};
}

void DybanicTextScaler::Describe(pf::Describer<DybanicTextScaler>& d) {
    d.PF_FIELD(_Text)
        .PF_FIELD(Rect)
        .PF_FIELD(InitWidth)
        .PF_FIELD(InitHeight)
        .Op("UpdateScale", &DybanicTextScaler::UpdateScale);
}

PF_REGISTER(DybanicTextScaler);
