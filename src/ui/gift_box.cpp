// The gift box.
//
// The presentation goes hidden -> box opening (BoxAnimationTime seconds) -> prize shown
// (buttons visible) -> closing (0.5 seconds) -> hidden. Only one sequence runs at a time: a
// new ShowGift stops the reveal or the closing under way, and an answer given while the box
// is still opening stops the reveal, so a closed presentation never shows its buttons again.
//
// The prize copy stands on the stand's origin, frozen if it has a body; when it or a child
// has a mesh renderer (its own first), it is lifted or lowered so that the centre of that
// renderer's bounds sits at the stand's height, and only then scaled.
#include "ui/gift_box.h"

#include <cctype>
#include <cstdio>

#include "camera/camera_rig.h"
#include "platform/base/log.h"
#include "platform/motion/tween.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"

namespace {

constexpr float kPrizeShownFor = 0.25f;  // seconds from the prize's reveal to hiding the box
constexpr float kClosingTime = 0.5f;     // seconds from the answer to hiding the presentation
constexpr int kFreezeAll = 63;           // every position and rotation axis

std::string UpperCase(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string VectorText(pf::Vector3 v) {
    char text[64];
    std::snprintf(text, sizeof text, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
    return text;
}

void SetActive(const pf::Ref<pf::SceneObject>& o, bool active) {
    if (o) o->SetActive(active);
}

}  // namespace

// ---- GiftScript ------------------------------------------------------------------------

void GiftScript::OnCreate() {
    init = this;
    if (AutoClose) SetActive(MainPrizeHolder, false);
}

void GiftScript::ShowGift(pf::SceneObject* Prize, std::string CallBackMessage, std::string title,
                          float AdjustScale) {
    StopRoutine(reveal_);
    StopRoutine(close_);
    if (!Prize) pf::Log("GiftScript on " + Owner().Name() + ": ShowGift has no prize to show");
    SetActive(Canv, false);
    SetActive(Prize_Light_Effect, false);
    if (BoxAnimator) BoxAnimator->Owner().SetActive(true);
    SetActive(MainPrizeHolder, true);
    if (BoxAnimator) BoxAnimator->SetTrigger("Play");
    if (Title) Title->SetText(UpperCase(title));
    reveal_ = StartRoutine(Reveal(Prize, BoxAnimationTime, AdjustScale));
    callBackMessage_ = std::move(CallBackMessage);
}

pf::Routine GiftScript::Reveal(pf::Ref<pf::SceneObject> Prize, float time, float AdjustScale) {
    co_await pf::WaitSeconds{time};
    if (pf::SceneObject* prize = Prize.Get()) PlacePrize(*prize, AdjustScale);
    SetActive(Prize_Light_Effect, true);
    if (Confitty) Confitty->Play();
    SetActive(Canv, true);
    co_await pf::WaitSeconds{kPrizeShownFor};
    if (BoxAnimator) BoxAnimator->Owner().SetActive(false);
}

void GiftScript::PlacePrize(const pf::SceneObject& Prize, float AdjustScale) {
    pf::SceneObject* stand = ObjectHolder.Get();
    if (!stand) return;
    if (stand->ChildCount() > 0) stand->Child(0)->Destroy();
    pf::SceneObject* copy = Owner().GetScene().Instantiate(Prize, stand);
    if (auto* body = copy->GetComponent<pf::RigidBody>()) {
        body->SetConstraints(kFreezeAll);
        body->useGravity = false;
        body->SetKinematic(true);
    }
    copy->SetLocalPosition(pf::Vector3::Zero());
    copy->SetLocalRotation(pf::Quaternion::Identity());
    if (auto* shape = copy->GetComponentInChildren<pf::MeshRenderer>()) {
        const pf::Vector3 dist = copy->Position() - shape->WorldBounds().center;
        copy->SetPosition(copy->Position() + dist);
        pf::Log("dist si " + VectorText(dist));
        copy->SetLocalPosition({0, copy->LocalPosition().y, 0});
    }
    copy->SetLocalScale(copy->LocalScale() * (UseFixScale ? ScaleAdjustment : AdjustScale));
}

void GiftScript::Collect(bool Collected) {
    StopRoutine(reveal_);
    Owner().SendMessage(callBackMessage_, Collected);
    SetActive(Canv, false);
    SetActive(Prize_Light_Effect, false);
    if (MainAnimation) MainAnimation->DoPlayBackwards();
    StopRoutine(close_);
    close_ = StartRoutine(Close());
}

pf::Routine GiftScript::Close() {
    co_await pf::WaitSeconds{kClosingTime};
    SetActive(MainPrizeHolder, false);
}

void GiftScript::Describe(pf::Describer<GiftScript>& d) {
    d.PF_FIELD(MainPrizeHolder)
        .PF_FIELD(ObjectHolder)
        .PF_FIELD(Prize_Light_Effect)
        .PF_FIELD(BoxAnimator)
        .PF_FIELD(Canv)
        .PF_FIELD(Title)
        .PF_FIELD(Confitty)
        .PF_FIELD(BoxAnimationTime)
        .PF_FIELD(AutoClose)
        .PF_FIELD(UseFixScale)
        .PF_FIELD(ScaleAdjustment)
        .PF_FIELD(MainAnimation)
        .Op("Collect", &GiftScript::Collect)
        .Static("init", &GiftScript::init);
}

PF_REGISTER(GiftScript);

// ---- ShowGiftSystem --------------------------------------------------------------------

void PrizeSystem::Describe(pf::Describer<PrizeSystem>& d) {
    d.PF_FIELD(UseGift).PF_FIELD(GiftBox).PF_FIELD(PrizeGo);
}

GiftScript* ShowGiftSystem::Gift(const char* call) const {
    GiftScript* gift = GiftScript::init.Get();
    if (!gift) pf::Log("ShowGiftSystem on " + Owner().Name() + ": no GiftScript for " + call);
    return gift;
}

void ShowGiftSystem::ShowPrize() {
    if (GiftScript* gift = Gift("ShowPrize")) {
        gift->ShowGift(prizeSystem.PrizeGo.Get(), CallBackMessage, Title, AdjustScale);
    }
}

void ShowGiftSystem::Collect(bool Collected) {
    if (GiftScript* gift = Gift("Collect")) gift->Collect(Collected);
}

void ShowGiftSystem::ShowedPrizeOpened(bool Opened) {
    pf::Log(std::string("The Prize been  Opened =") + (Opened ? "True" : "False"));
    (Opened ? OnOpened : OnDismissed).Invoke();
}

void ShowGiftSystem::OnFirstFrame() {
    if (!prizeSystem.UseGift) return;
    const pf::SceneObject* box = prizeSystem.GiftBox.Get();
    CameraManager* rig = CameraManager::cm.Get();
    pf::Camera* camera = rig ? rig->camControl.MainCam.Get() : nullptr;
    if (!box || !camera) {
        pf::Log("ShowGiftSystem on " + Owner().Name() + ": UseGift needs " +
                (box ? "a camera rig with its MainCam" : "a GiftBox template"));
        return;
    }
    Owner().GetScene().Instantiate(*box, &camera->Owner());
}

void ShowGiftSystem::Describe(pf::Describer<ShowGiftSystem>& d) {
    d.PF_FIELD(prizeSystem)
        .PF_FIELD(CallBackMessage)
        .PF_FIELD(Title)
        .PF_FIELD(AdjustScale)
        .PF_FIELD(OnOpened)
        .PF_FIELD(OnDismissed)
        .Op("ShowPrize", &ShowGiftSystem::ShowPrize)
        .Op("Collect", &ShowGiftSystem::Collect)
        .Op("ShowedPrizeOpened", &ShowGiftSystem::ShowedPrizeOpened);
}

PF_REGISTER(ShowGiftSystem);
