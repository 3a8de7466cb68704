// The run's two panels: the hint that waits for the first tap, and the panel a won run shows,
// with the level money it paid and a button that collects it and starts the next run (the
// scene loads afresh; the money kept survives the reload).
#pragma once

#include "platform/render/widgets.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"

class RunPanels : public pf::Component {
public:
    pf::Ref<pf::SceneObject> TapHint;  // hidden once the game starts
    pf::Ref<pf::SceneObject> Panel;    // shown when the win is shown
    pf::Ref<pf::TextLabel> MoneyText;  // "+" and the level money

    void NextRun();

    void OnEnable() override;
    void OnDisable() override;

    static void Describe(pf::Describer<RunPanels>& d);

private:
    void Show();
    void HideHint();
};
