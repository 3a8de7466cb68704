// The runner player.
//
// Each body part's place is read from the sideways history at its index times Gap (the last
// entry when the history is shorter) and lies ForwardGap per index along z from the player,
// so the column trails the player's past steering like a snake. The history always holds at
// least the entry made on the first frame, so a place can always be read.
//
// The column never grows past MaxBodyCount parts: a multiplication that would go beyond it
// grows up to it and stops, and says so. The sideways limit is taken as a distance (its
// size), and only the first finish counts.
#include "runner/runner_player.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

#include "camera/camera_rig.h"
#include "camera/motion_effects.h"
#include "core/game_manager.h"
#include "core/object_pooler.h"
#include "core/progress.h"
#include "feedback/audio_system.h"
#include "platform/base/input.h"
#include "platform/base/log.h"
#include "platform/render/camera.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/scene.h"
#include "platform/scene/summary.h"
#include "reactions/reactions.h"

namespace {

constexpr float kMultiplyStep = 0.1f;   // seconds between parts grown by a multiplication
constexpr float kMultiplyEnd = 0.5f;    // seconds the growth routine waits at its end
constexpr float kSpeedUpTime = 2;       // seconds of the speed-up after a multiplication
constexpr float kWinDelay = 0.8f;       // seconds from the finish to the win
constexpr int kMoneyPerPart = 10;       // level money per body part at the finish
constexpr float kCameraPerPart = 0.3f;  // camera distance drawn back per body part

// A goal within one step is returned exactly, so a value never overshoots it and swings back and
// forth. From 0 to 1 with a step of 0.3 gives 0.3, 0.6, 0.9 and then 1.
float MoveTowards(float from, float to, float maxStep) {
    if (std::fabs(to - from) <= maxStep) return to;
    return from + (to > from ? maxStep : -maxStep);
}

// The step is measured along the straight line, not per axis: 5 units away with a step of 1, a
// fifth of the difference is added. The tiny-length test keeps the division away from zero.
pf::Vector3 MoveTowards(pf::Vector3 from, pf::Vector3 to, float maxStep) {
    const pf::Vector3 d = to - from;
    const float length = d.Length();
    if (length <= maxStep || length < 1e-6f) return to;
    return from + d * (maxStep / length);
}

}  // namespace

void PlayerScript::OnFirstFrame() {
    // The history is seeded before the first Grow, because Grow places each new part through
    // PlaceOf, which reads it. Entries already in the field are dropped.
    PosHisto.assign(1, Owner().Position().x);
    for (int i = 0; i < InitialCount; ++i) Grow(false);
    if (CameraManager* rig = CameraManager::cm.Get()) rig->camControl.CameraTarget = &Owner();
    if (SpeedLinesScritp* lines = SpeedLinesScritp::Inst.Get()) lines->Hide();
}

float PlayerScript::PointerFraction() const {
    // Measuring in screen widths makes the same share of the screen steer equally far at any
    // resolution.
    return pf::Inputs().PointerPosition().x / float(pf::Screen::Width());
}

void PlayerScript::OnFrame() {
    const float dt = pf::Time::DeltaTime();
    if (!started_) {
        // Until the first press nothing below runs, so the player, the history and the body parts
        // all stand still. The frame of the press itself already moves.
        if (!pf::Inputs().PointerDown()) return;
        dragReference_ = PointerFraction();
        started_ = true;
        if (GameManager* gm = GameManager::inst.Get()) gm->StartGame();
    }
    // The body follows last, so its places are worked out from the player's position of this
    // frame.
    Movement(dt);
    HistoryStep(dt);
    FollowBody(dt);
}

void PlayerScript::Movement(float dt) {
    pf::SceneObject& self = Owner();
    pf::Vector3 at = self.Position();
    const pf::Input& input = pf::Inputs();
    // A new touch restarts the reference where it lands; otherwise the distance from the last
    // touch would count as a drag.
    if (input.PointerDown()) dragReference_ = PointerFraction();
    if (input.PointerHeld()) {
        const float p = PointerFraction(), limit = std::fabs(MaxXPos);
        // Only the change since the last frame is added: a drag across half the screen at
        // sensitivity 0.1 shifts the goal by 0.05 units. Clamping the stored goal means a drag
        // back takes effect at once after pushing past the limit. After the finish the goal is the
        // middle.
        goalX_ = finished_ ? 0
                           : std::clamp(goalX_ + (p - dragReference_) * XmovementSensitivity,
                                        -limit, limit);
        // The player moves sideways only while the pointer is held; on release it stays where it
        // is, even short of the goal.
        at.x = MoveTowards(at.x, goalX_, XmovementSpeed * dt);
        dragReference_ = p;
        // This step comes on top of the one in OnFrame, so the history clock advances twice per
        // frame during a hold. The x it can record is still the one from before SetPosition below.
        HistoryStep(dt);
    }
    float forward = 0;
    if (finished_) {
        // After the finish the added speeds no longer count, and the run-out may pass FinalZPos by
        // less than one frame's step.
        if (at.z < FinalZPos) forward = FinalSpeed * dt;
    } else if (!cannotMove_) {
        forward = (ForwardSpeed + addedSpeed_ + CurrentLevelAddedSpeed) * dt;
    }
    at.z += forward;
    distance_ += forward;
    self.SetPosition(at);
}

void PlayerScript::HistoryStep(float dt) {
    // One entry is trimmed per call, before the insertion, so the list may briefly hold one more
    // than the maximum. The lower bound of 1 keeps an entry for PlaceOf.
    if (int(PosHisto.size()) > std::max(MaxPositionHistory, 1)) PosHisto.pop_back();
    // A call either advances the clock or takes a sample. With a timer of 0.01 and frames of 0.016
    // seconds, one call raises the clock to 0.016 and the next one samples and resets it, so every
    // second call records.
    if (historyClock_ < HistoryTimer) {
        historyClock_ += dt;
        return;
    }
    PosHisto.insert(PosHisto.begin(), Owner().Position().x);
    historyClock_ = 0;
}

pf::Vector3 PlayerScript::PlaceOf(int i) const {
    const pf::Vector3 at = Owner().Position();
    const int last = int(PosHisto.size()) - 1;
    // With Gap 4, part 3 reads entry 12, or entry 9 when only ten exist. Part 0 reads the newest
    // entry and shares the player's z; at a ForwardGap of 1.2 part 3 lies 3.6 further along z.
    const int entry = std::clamp(i * std::max(Gap, 0), 0, std::max(last, 0));
    const float x = PosHisto.empty() ? at.x : PosHisto[size_t(entry)];
    return {x, at.y, at.z + ForwardGap * float(i)};
}

void PlayerScript::FollowBody(float dt) {
    pf::Vector3 previous = Owner().Position();
    const float turn = XBodySpeed * 50 * dt;
    for (size_t i = 0; i < Raw.size(); ++i) {
        pf::SceneObject* part = Raw[i].Get();
        if (!part) continue;
        const pf::Vector3 place = PlaceOf(int(i));
        // The speed limit covers z as well as x, so parts fall behind their places when XBodySpeed
        // is below the player's forward speed.
        part->SetPosition(MoveTowards(part->Position(), place, XBodySpeed * dt));
        // Each part faces along the line from the one before it, already moved this frame, to its
        // own place. When the two points coincide there is no direction, and the rotation is kept.
        const pf::Vector3 look = place - previous;
        if (look.Length() > 1e-5f) {
            part->SetRotation(
                pf::Slerp(part->Rotation(), pf::Quaternion::LookRotation(look), turn));
        }
        previous = part->Position();
    }
}

void PlayerScript::Grow(bool /*IsMultiplayer*/) {
    if (int(Raw.size()) >= MaxBodyCount) return;
    pf::SceneObject* part = nullptr;
    // Removed parts are reused before a new one is made, and references whose object is gone are
    // discarded on the way.
    while (!Trash.empty() && !part) {
        part = Trash.front().Get();
        Trash.erase(Trash.begin());
    }
    if (!part && bodyPart) part = GetScene().Instantiate(*bodyPart, Owner().Parent());
    if (!part) return;
    part->SetActive(true);
    // The current size is the index the new part is about to get, so it must be read before the
    // part is appended.
    part->SetPosition(PlaceOf(int(Raw.size())));
    Raw.emplace_back(part);
    Vibrator::Vibrate(10);
    if (CameraManager* rig = CameraManager::cm.Get()) {
        // Ten parts give 1 - 3 = -2.
        rig->camControl.CameraDistance = 1 - kCameraPerPart * float(Raw.size());
    }
}

void PlayerScript::MultipleBy(int Count) {
    // A factor of 1 or less never shrinks the column, and an empty column has nothing to multiply.
    if (Count <= 1 || Raw.empty()) return;
    StartRoutine(GrowRoutine(Count));
    StartRoutine(SpeedUpRoutine());
}

pf::Routine PlayerScript::GrowRoutine(int Count) {
    if (CommentSystem* comments = CommentSystem::Com.Get()) {
        comments->Comment("X" + std::to_string(Count), 2);
    }
    // The length is fixed here, so parts lost or gained during the growth don't alter the number
    // of steps: 4 parts times 3 make 8 growths, spread over about 0.8 seconds.
    const int column = int(Raw.size());
    if (SpeedLinesScritp* lines = SpeedLinesScritp::Inst.Get()) lines->Show();
    const long wanted = long(column) * Count;
    if (wanted > MaxBodyCount) {
        pf::Log("PlayerScript on " + Owner().Name() + ": X" + std::to_string(Count) + " of " +
                std::to_string(column) + " parts would pass MaxBodyCount " +
                std::to_string(MaxBodyCount) + ", so the body grows up to it");
    }
    // Count - 1 more copies of the column, one part at a time; it ends early once a growth
    // adds nothing (the longest body reached, no template left), so no count spins in vain.
    const long grows = long(column) * (Count - 1);
    for (long n = 0; n < grows; ++n) {
        const size_t before = Raw.size();
        Grow(true);
        if (Raw.size() == before) break;
        co_await pf::WaitSeconds{kMultiplyStep};
    }
    if (!Raw.empty() && Raw.back()) {
        if (ReactionsManager* reactions = ReactionsManager::init.Get()) {
            reactions->EmojyType(true, Raw.back()->Position() + pf::Vector3{0, 2, 0});
        }
    }
    co_await pf::WaitSeconds{kMultiplyEnd};
}

pf::Routine PlayerScript::SpeedUpRoutine() {
    for (float t = 0; t < kSpeedUpTime; t += pf::Time::DeltaTime()) {
        // The share of the gap closed depends on frame time: at 0.01 seconds half of it goes each
        // frame, and from 0.02 seconds on the full speed is reached at once.
        const float factor = pf::Clamp01(pf::Time::DeltaTime() * 50);
        addedSpeed_ = pf::Lerp(addedSpeed_, SpeedUpSpeed, factor);
        co_await pf::NextFrame{};
    }
}

void PlayerScript::FinishScenario() {
    if (finished_) return;
    finished_ = true;
    // The pay is settled from the length at this moment, 12 parts giving 120, and is booked before
    // the delayed win. Later changes to the column don't affect it.
    paid_ = kMoneyPerPart * int(Raw.size());
    Progress::AddLevelMoney(paid_);
    StartRoutine(FinishRoutine());
}

pf::Routine PlayerScript::FinishRoutine() {
    co_await pf::WaitSeconds{kWinDelay};
    if (ObjectPooler* pooler = ObjectPooler::Instance.Get()) {
        // The position is read after the wait, so the confetti appears where the run-out has
        // brought the player by then.
        pooler->Instantiat("Confetti", Owner().Position());
    }
    if (GameManager* gm = GameManager::inst.Get()) gm->Win();
}

void PlayerScript::RemoveBody(pf::SceneObject* O, float TurnOffDelay) {
    auto it = std::find_if(Raw.begin(), Raw.end(), [O](const auto& r) { return r.Get() == O; });
    // A part already taken out of the column is not found again, so removing it twice does no
    // harm.
    if (it == Raw.end()) return;
    RemoveBody(int(it - Raw.begin()), TurnOffDelay, true);
}

void PlayerScript::RemoveBody(int I, float TurnOffDelay, bool Hide) {
    if (I < 0 || I >= int(Raw.size())) return;
    pf::Ref<pf::SceneObject> part = Raw[size_t(I)];
    // The column closes up at once: later parts drop one index and FollowBody slides them to their
    // new places. The reference was copied first because the erase overwrites its slot. Without
    // Hide the part stays visible and never enters Trash, so Grow won't reuse it.
    Raw.erase(Raw.begin() + I);
    if (Hide) StartRoutine(TurnOff(part, TurnOffDelay));
}

pf::Routine PlayerScript::TurnOff(pf::Ref<pf::SceneObject> part, float delay) {
    co_await pf::WaitSeconds{delay};
    // The object may have been destroyed during the wait. It enters Trash only once hidden, so
    // Grow can't take back a part that is still due to be switched off.
    if (!part) co_return;
    part->SetActive(false);
    Trash.push_back(part);
}

void PlayerScript::Describe(pf::Describer<PlayerScript>& d) {
    // The last three fields expose private run state under names of their own. RemoveBody is
    // overloaded, so each registration needs a cast to pick its signature.
    d.PF_FIELD(XmovementSensitivity)
        .PF_FIELD(XmovementSpeed)
        .PF_FIELD(MaxXPos)
        .PF_FIELD(ForwardSpeed)
        .PF_FIELD(SpeedUpSpeed)
        .PF_FIELD(CurrentLevelAddedSpeed)
        .PF_FIELD(FinalSpeed)
        .PF_FIELD(FinalZPos)
        .PF_FIELD(Gap)
        .PF_FIELD(ForwardGap)
        .PF_FIELD(XBodySpeed)
        .PF_FIELD(InitialCount)
        .PF_FIELD(MaxPositionHistory)
        .PF_FIELD(HistoryTimer)
        .PF_FIELD(MaxBodyCount)
        .PF_FIELD(bodyPart)
        .PF_FIELD(PosHisto)
        .PF_FIELD(Raw)
        .PF_FIELD(Trash)
        .Field("RunDistance", &PlayerScript::distance_)
        .Field("RunMoney", &PlayerScript::paid_)
        .Field("Finished", &PlayerScript::finished_)
        .Op("Grow", &PlayerScript::Grow)
        .Op("MultipleBy", &PlayerScript::MultipleBy)
        .Op("FinishScenario", &PlayerScript::FinishScenario)
        .Op("RemoveBody",
            static_cast<void (PlayerScript::*)(pf::SceneObject*, float)>(&PlayerScript::RemoveBody))
        .Op("RemoveBody",
            static_cast<void (PlayerScript::*)(int, float, bool)>(&PlayerScript::RemoveBody))
        .Static("init", &PlayerScript::init);
}

PF_REGISTER(PlayerScript);

static void RunLines(const pf::Scene& scene, std::ostream& out) {
    for (const PlayerScript* run : scene.FindComponents<PlayerScript>(true)) {
        const GameManager* gm = GameManager::inst.Get();
        // The order matters: started and finished both stay true once set, so the latest stage has
        // to be tested first.
        const char* state = gm && gm->isWin   ? "won"
                            : run->Finished() ? "finished"
                            : run->Started()  ? "running"
                                              : "waiting for the first tap";
        pf::SummaryLabel(out, "run")
            << run->Distance() << " units run, body of " << run->Raw.size() << " parts, "
            << run->PaidMoney() << " level money paid, " << state << "\n";
    }
}
PF_SUMMARY(800, RunLines);
