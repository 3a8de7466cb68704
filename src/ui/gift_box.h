// The gift box: a presentation in which a box opens and reveals a prize (a copy of any
// template) on a stand, centred and scaled, with a light, confetti and a title, until the
// player collects or dismisses it; the answer goes back as a message by name.
//
// GiftScript runs the presentation and is reached through its global instance slot.
// ShowGiftSystem places the gift-box template under the camera rig's camera at the start, so
// the presentation travels with the view, presents its prize and passes the answers on from
// the scene's buttons; as the receiver of the answer it logs it and calls its lists.
#pragma once

#include <string>

#include "platform/render/animator.h"
#include "platform/render/widgets.h"
#include "platform/scene/callbacks.h"
#include "platform/scene/component.h"
#include "platform/scene/routine.h"

namespace pf {
class TweenAnimation;
}

class GiftScript : public pf::Component {
public:
    static inline pf::Ref<GiftScript> init;

    pf::Ref<pf::SceneObject> MainPrizeHolder;     // root of the presentation
    pf::Ref<pf::SceneObject> ObjectHolder;        // the stand the prize copy goes under
    pf::Ref<pf::SceneObject> Prize_Light_Effect;  // shown behind the prize
    pf::Ref<pf::Animator> BoxAnimator;            // the box; trigger "Play" opens it
    pf::Ref<pf::SceneObject> Canv;                // buttons and title
    pf::Ref<pf::TextLabel> Title;
    pf::Ref<pf::ParticleEffect> Confitty;  // played when the prize appears
    float BoxAnimationTime = 2;            // seconds from the trigger to the prize
    bool AutoClose = false;                // hide the presentation on creation
    bool UseFixScale = false;              // scale prizes by ScaleAdjustment, not the caller's
    float ScaleAdjustment = 1;
    pf::Ref<pf::TweenAnimation> MainAnimation;  // the show animation, played back on closing

    // Opens the presentation with a copy of the Prize template; a second call replaces the
    // prize and starts again.
    void ShowGift(pf::SceneObject* Prize, std::string CallBackMessage, std::string title,
                  float AdjustScale);
    // Sends the stored message with the answer to this object, then closes.
    void Collect(bool Collected);

    void OnCreate() override;

    static void Describe(pf::Describer<GiftScript>& d);

private:
    pf::Routine Reveal(pf::Ref<pf::SceneObject> Prize, float time, float AdjustScale);
    void PlacePrize(const pf::SceneObject& Prize, float AdjustScale);
    pf::Routine Close();

    std::string callBackMessage_;
    pf::RoutineHandle reveal_, close_;
};

struct PrizeSystem {
    bool UseGift = false;              // place GiftBox under the camera at the start
    pf::Ref<pf::SceneObject> GiftBox;  // the gift-box template
    pf::Ref<pf::SceneObject> PrizeGo;  // the prize template ShowPrize presents

    static void Describe(pf::Describer<PrizeSystem>& d);
};

class ShowGiftSystem : public pf::Component {
public:
    PrizeSystem prizeSystem;
    std::string CallBackMessage = "ShowedPrizeOpened";  // what ShowPrize asks the answer as
    std::string Title;                                  // what ShowPrize shows over the prize
    float AdjustScale = 1;                              // ShowPrize's prize scale
    pf::CallbackList OnOpened, OnDismissed;             // the two answers, as a receiver

    // Presents PrizeGo through GiftScript.init.
    void ShowPrize();
    // Answers the presentation running in GiftScript.init (the buttons call this).
    void Collect(bool Collected);
    // A receiver of the answer: logs it and calls OnOpened or OnDismissed.
    void ShowedPrizeOpened(bool Opened);

    void OnFirstFrame() override;

    static void Describe(pf::Describer<ShowGiftSystem>& d);

private:
    GiftScript* Gift(const char* call) const;
};
