// The built-in player. It plans from the scene every few frames and otherwise only steers,
// so a long run costs little per frame. A goal that makes no progress for a while (a full
// area, a wall in the way) is set aside for some seconds and the next best one is taken.
// It works beside the workers rather than against them: an element a worker walks to is left
// to it, and a customer is served only at its spot while its order is open.
//
// It keeps out of the enemies' reach, since health lost to them comes back only with the next
// level or a restart: at any health it steps away from an enemy coming for it and keeps off
// the touch of those busy at a gun, and once below half its health it keeps well clear of
// them, leaves targets they stand near and falls back behind the guns, towards the stations.
// Enemies that follow it there walk into a gun's approach zone and take the gun for their
// target instead. An enemy after the player that no gun can see (beside or behind the guns)
// would hold the waves back for good, so a healthy player leads it out in front of a fed gun.
//
// Screens come before play: while a button a person would press is shown (start, collect
// the level money, next level, restart), or the game is won or lost, the character stands
// still, and the button is tapped through the pointer once it has been on screen for a
// moment, so the run shows each screen as a person would see it.
#include "app/autoplay.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/game_manager.h"
#include "core/progress.h"
#include "defence/ammo_link.h"
#include "defence/enemy.h"
#include "defence/health.h"
#include "defence/machine_gun.h"
#include "defence/upgrade_guns_display.h"
#include "levels/level_script.h"
#include "platform/base/input.h"
#include "platform/base/log.h"
#include "platform/base/random.h"
#include "platform/render/widgets.h"
#include "platform/scene/scene.h"
#include "player/player_manager.h"
#include "stacking/build_site.h"
#include "stacking/drop_area.h"
#include "stacking/dynamic_collection.h"
#include "stacking/money_pile.h"
#include "stacking/player_collecter.h"
#include "ui/gift_box.h"
#include "ui/win_effects.h"
#include "upgrades/upgrade_system.h"
#include "workers/ai_motor.h"
#include "workers/customer.h"

namespace app {
namespace {

constexpr double kPlanInterval = 0.25;  // seconds between two looks at the scene
constexpr double kPatience = 3.0;       // seconds a goal may go without progress
constexpr double kSetAside = 12.0;      // seconds a fruitless goal is left alone
constexpr float kStandRadius = 0.35f;   // units: close enough to stand in a target's trigger
constexpr double kStuckTime = 0.8;      // seconds of steering without moving
constexpr double kEscapeTime = 0.6;     // seconds of steering sideways out of a corner
constexpr uint64_t kEscapeSeed = 7;
constexpr double kReadTime = 1.0;                // seconds a button is shown before it is tapped
constexpr float kTaskBonus = -30.0f;             // the guide line's target comes first
constexpr float kStarvedPriority = -35.0f;       // a station out of ammunition comes first
constexpr float kLowHealth = 0.5f;               // fraction of its health below which it is wary
constexpr float kTouchDistance = 1.8f;           // units kept from an enemy busy at a gun
constexpr float kWaryTouchDistance = 2.5f;       // the same while wary
constexpr float kDefendingTouchDistance = 1.2f;  // the same while feeding or repairing a gun
constexpr float kNearEnemy = 2.0f;       // units: an enemy after the player is stepped away from
constexpr float kWaryDistance = 6.0f;    // units kept from enemies after the player while wary
constexpr float kBehindGuns = 6.0f;      // units from the guns towards the stations: the safe spot
constexpr float kSafePull = 0.8f;        // weight of the way to the safe spot against the way away
constexpr float kLureAhead = 7.0f;       // units ahead of a fed gun where enemies are led
constexpr float kLurePriority = -45.0f;  // an enemy no gun sees holds the waves back

// The buttons a person presses, most wanted first.
enum class ScreenButton { Gift, Collect, NextLevel, Restart, Start, None };

// A gift presentation holds the screen until it is answered.
bool GiftShown() {
    const GiftScript* gift = GiftScript::init.Get();
    const pf::SceneObject* shown = gift ? gift->MainPrizeHolder.Get() : nullptr;
    return shown && shown->ActiveInHierarchy();
}

// Taking the prize: the presentation's collect with true.
bool TakesGift(const pf::CallbackList::Entry& e) {
    const bool yes =
        e.args.size() == 1 && std::holds_alternative<bool>(e.args[0]) && std::get<bool>(e.args[0]);
    return e.call == "Collect" && yes && dynamic_cast<const ShowGiftSystem*>(e.target.Get());
}

ScreenButton Classify(const pf::Button& button) {
    for (const pf::CallbackList::Entry& e : button.onClick.Entries()) {
        if (TakesGift(e)) return ScreenButton::Gift;
    }
    if (GiftShown()) return ScreenButton::None;
    if (const IndependentButton* fixed = button.Owner().GetComponent<IndependentButton>()) {
        switch (fixed->type) {
            case ButtonType::Collect:
                return Progress::LevelMoney > 0 ? ScreenButton::Collect : ScreenButton::None;
            case ButtonType::NextLevel:
                return ScreenButton::NextLevel;
            case ButtonType::AppRestart:
                return ScreenButton::Restart;
            case ButtonType::None:
                return ScreenButton::None;
        }
    }
    for (const pf::CallbackList::Entry& e : button.onClick.Entries()) {
        if (e.call == "StartGame") return ScreenButton::Start;
    }
    return ScreenButton::None;
}

bool Shown(const pf::Button& button) {
    const pf::Canvas* canvas = button.GetCanvas();
    return button.interactable && button.IsActiveAndEnabled() && canvas &&
           canvas->IsActiveAndEnabled() && canvas->space == pf::CanvasSpace::Screen;
}

bool GameOver() {
    const GameManager* game = GameManager::inst.Get();
    return game && (game->isWin || game->isLost);
}

enum class GoalKind {
    None,
    PickUp,
    Unload,
    PayWithStack,
    PayWithMoney,
    Money,
    Upgrade,
    TakeCable,
    PlugGun,
    Repair,
    Lure  // stand ahead of a fed gun so that an enemy after the player walks into its sights
};

struct Goal {
    GoalKind kind = GoalKind::None;
    pf::Ref<pf::SceneObject> target;
    bool operator==(const Goal& o) const {
        return kind == o.kind && target.Get() == o.target.Get();
    }
};

struct SetAside {
    pf::Ref<pf::SceneObject> target;
    double until = 0;
};

float GroundDistance(pf::Vector3 a, pf::Vector3 b) {
    const float dx = b.x - a.x, dz = b.z - a.z;
    return std::sqrt(dx * dx + dz * dz);
}

// The cheapest line of the gun's upgrade system that the money buys now; -1 when none.
int AffordableLine(const MachinGunScript* gun) {
    const UpgradeSystem* system = gun ? gun->upg.Get() : nullptr;
    if (!system) return -1;
    int best = -1;
    const std::vector<UpgradUnit>& units = system->UU.units;
    for (size_t i = 0; i < units.size(); ++i) {
        const UpgradUnit& u = units[i];
        const bool open = u.UnitUpgradLevel > 0 && u.UnitUpgradLevel < u.MaxUpgrade;
        if (!open || u.Methode != PaymentMethode::Money || Progress::Money < u.NeededMoney)
            continue;
        if (best < 0 || u.NeededMoney < units[size_t(best)].NeededMoney) best = int(i);
    }
    return best;
}

bool IsStateSuffix(const std::string& key, size_t from) {
    for (size_t i = from; i < key.size(); ++i) {
        if (key[i] != '-' && (key[i] < '0' || key[i] > '9')) return false;
    }
    return true;
}

class Player {
public:
    explicit Player(uint64_t seed) : rng_(seed) {}

    void Drive(pf::Scene& scene) {
        const double now = scene.Clock().unscaledTime;
        const bool plan = now >= nextPlan_;
        if (plan) {
            nextPlan_ = now + kPlanInterval;
            onScreen_ = LookAtScreen(scene, now);
        }
        if (onScreen_ || GameOver() || !Bind(scene)) {
            pf::Inputs().SetJoystick({});
            return;
        }
        if (plan) Plan(scene, now);
        pf::Inputs().SetJoystick(Steer(now));
    }

    void Feed(pf::Input& input) {
        if (tap_ == Tap::Down) {
            input.PointerPress(tapAt_);
            tap_ = Tap::Up;
        } else if (tap_ == Tap::Up) {
            input.PointerRelease();
            tap_ = Tap::None;
        }
    }

private:
    enum class Tap { None, Down, Up };

    // True while a button asks to be pressed; taps it once it has been shown long enough.
    bool LookAtScreen(pf::Scene& scene, double now) {
        pf::Button* wanted = nullptr;
        ScreenButton kind = ScreenButton::None;
        for (pf::Button* b : scene.FindComponents<pf::Button>()) {
            const ScreenButton k = Shown(*b) ? Classify(*b) : ScreenButton::None;
            if (k < kind) {
                kind = k;
                wanted = b;
            }
        }
        if (!wanted) return false;
        if (!(button_ == wanted)) {
            button_ = wanted;
            buttonSince_ = now;
        } else if (now - buttonSince_ >= kReadTime && tap_ == Tap::None) {
            tapAt_ = wanted->ScreenRect().Center();
            tap_ = Tap::Down;
            buttonSince_ = now;
        }
        return true;
    }

    bool Bind(pf::Scene& scene) {
        if (collector_ && collector_->IsActiveAndEnabled()) return true;
        collector_ = {};
        for (PlayerCollecter* c : scene.FindComponents<PlayerCollecter>()) {
            if (c->Owner().CompareTag("Player")) collector_ = c;
        }
        return bool(collector_);
    }

    pf::SceneObject& Body() const { return collector_->Owner(); }

    // Elements of a kind carried by any of the collector's stacks.
    int Carried(const std::string& elementTag) const {
        int n = 0;
        for (auto& stack : collector_->DynamicCollectHolder) {
            if (!stack) continue;
            // Elements with a state are recorded under their tag followed by the state.
            for (const auto& [key, queue] : stack->CollectedElements) {
                if (key.starts_with(elementTag) && IsStateSuffix(key, elementTag.size())) {
                    n += int(queue.size());
                }
            }
        }
        return n;
    }
    int CarriedTotal() const {
        int n = 0;
        for (auto& stack : collector_->DynamicCollectHolder) {
            if (stack) n += int(stack->Bricks.size());
        }
        return n;
    }
    bool StackFull() const {
        for (auto& stack : collector_->DynamicCollectHolder) {
            if (stack && stack->CollectCount < stack->Settings.MaxStack) return false;
        }
        return true;
    }
    bool Accepts(const std::string& tag) const {
        for (auto& stack : collector_->DynamicCollectHolder) {
            if (stack && stack->AvielableTag(tag)) return true;
        }
        return false;
    }

    bool IsSetAside(const pf::SceneObject* o, double now) const {
        for (const SetAside& s : setAside_) {
            if (s.target.Get() == o && s.until > now) return true;
        }
        return false;
    }

    // How much the player should want to reach a target: lower is better.
    struct Choice {
        Goal goal;
        float cost = 1e30f;
    };
    void Offer(Choice* best, GoalKind kind, pf::SceneObject* o, float priority, double now) {
        if (!o || !o->ActiveInHierarchy() || IsSetAside(o, now)) return;
        if (wary_ && Threatened(o->Position())) return;
        if (o == taskTarget_.Get()) priority += kTaskBonus;
        const float cost = priority + GroundDistance(Body().Position(), o->Position());
        if (cost < best->cost) *best = {{kind, o}, cost};
    }

    void OfferPickUps(pf::Scene& scene, Choice* best, double now) {
        if (StackFull()) return;
        const float priority = CarriedTotal() > 0 ? 4.0f : 0.0f;
        // An element a worker is walking to is the worker's: racing it there wastes both.
        std::vector<const pf::SceneObject*> claimed;
        for (const AiMotor* worker : scene.FindComponents<AiMotor>()) {
            if (const pf::SceneObject* t = worker->TargetCollect.Get()) claimed.push_back(t);
        }
        for (const std::string& tag : AcceptedTags()) {
            for (pf::SceneObject* o : scene.FindAllWithTag(tag)) {
                if (std::find(claimed.begin(), claimed.end(), o) != claimed.end()) continue;
                Offer(best, GoalKind::PickUp, o, priority, now);
            }
        }
    }

    // A customer takes elements only at its spot, while its order is open and it has room;
    // one still walking would be chased across the level.
    static bool TakesOrders(const pf::SceneObject& o) {
        const AiScript* customer = o.GetComponent<AiScript>();
        if (!customer) return true;
        const DynamicCollection* hands = customer->Collect.Get();
        return customer->DropBag && !customer->end && hands && hands->HasRoom();
    }

    std::vector<std::string> AcceptedTags() const {
        std::vector<std::string> tags;
        for (auto& stack : collector_->DynamicCollectHolder) {
            if (!stack) continue;
            for (const std::string& t : stack->Tags) tags.push_back(t);
        }
        return tags;
    }

    void OfferTargets(pf::Scene& scene, Choice* best, double now) {
        for (const ::DropSettings& row : collector_->DropSettings.Drops) {
            for (pf::SceneObject* o : scene.FindAllWithTag(row.DropTo)) {
                OfferTarget(row, o, best, now);
            }
        }
    }

    void OfferTarget(const ::DropSettings& row, pf::SceneObject* o, Choice* best, double now) {
        const bool carrying = Carried(row.Element) > 0;
        if (row.Type == ::DropType::Unstack) {
            // Unload when the stack is full or nothing is left to pick up; first of all into
            // a station out of ammunition while a gun waits for it.
            const AmmoManager* station = o->GetComponent<AmmoManager>();
            const bool starved = station && !station->CanShoot() && gunWaiting_;
            const float priority = starved ? kStarvedPriority : StackFull() ? -20.0f : 2.0f;
            if (carrying && TakesOrders(*o)) Offer(best, GoalKind::Unload, o, priority, now);
            return;
        }
        BuildScript* site = o->GetComponent<BuildScript>();
        if (!site || site->Building.Owned) return;
        if (Accepts(row.Element)) {
            // Building comes before storing: a full stack goes to an unbuilt site first.
            if (carrying) Offer(best, GoalKind::PayWithStack, o, StackFull() ? -25.0f : 1.0f, now);
        } else if (Progress::Money >= 1) {
            const bool affordable = Progress::Money >= site->Building.Cost - site->Payed;
            Offer(best, GoalKind::PayWithMoney, o, affordable ? -10.0f : 6.0f, now);
        }
    }

    void OfferMoney(pf::Scene& scene, Choice* best, double now) {
        for (MoneyAnimationScript* item : scene.FindComponents<MoneyAnimationScript>()) {
            if (item->isMoving || item->FollowTargetTag != "Player") continue;
            const CollectMoneyArea* pile = item->Initialarea.Get();
            const bool task = pile && &pile->Owner() == taskTarget_.Get();
            Offer(best, GoalKind::Money, &item->Owner(), task ? 4.0f + kTaskBonus : 4.0f, now);
        }
    }

    // A standing gun whose connector holds no cable.
    static bool Unfed(const MachinGunScript& gun) {
        return gun.Owner().ActiveInHierarchy() && !gun.isDestroyed && gun.plug &&
               !gun.plug->isPluged;
    }

    // A gun level the money buys, after full stacks and affordable build sites.
    void OfferUpgrades(pf::Scene& scene, Choice* best, double now) {
        for (GunUpgradeArea* spot : scene.FindComponents<GunUpgradeArea>()) {
            if (spot->isFixing || AffordableLine(spot->gunScript.Get()) < 0) continue;
            Offer(best, GoalKind::Upgrade, &spot->Owner(), -5.0f, now);
        }
    }

    static PlugScript* PlayerPlug() {
        PlayerManager* player = PlayerManager::init.Get();
        return player ? dynamic_cast<PlugScript*>(player->playerPlug.Get()) : nullptr;
    }

    // The gun the cable should feed: the standing one nearest to a living enemy, or, with no
    // enemy about, the one nearest to the player.
    MachinGunScript* WantedGun(const std::vector<MachinGunScript*>& guns) const {
        MachinGunScript* wanted = nullptr;
        float nearest = 1e30f;
        for (MachinGunScript* gun : guns) {
            if (gun->isDestroyed || !gun->plug || !gun->Owner().ActiveInHierarchy()) continue;
            const pf::Vector3 at = gun->Owner().Position();
            float d = enemies_.empty() ? GroundDistance(at, Body().Position()) : 1e30f;
            for (const pf::SceneObject* e : enemies_)
                d = std::min(d, GroundDistance(at, e->Position()));
            if (d < nearest) nearest = d, wanted = gun;
        }
        return wanted;
    }

    // The cable first: a station with ammunition whose free end is idle or feeds the wrong
    // gun is fetched, and a carried end goes to the gun that needs it.
    // With several stations (a level's own for each later gun), a carried end that the
    // wanted gun does not need goes to the nearest gun without a cable, and a station's end
    // that feeds another gun is left there unless the wanted gun has none.
    void OfferCable(pf::Scene& scene, Choice* best, double now) {
        PlugScript* carried = PlayerPlug();
        if (!carried) return;
        const std::vector<MachinGunScript*> guns = scene.FindComponents<MachinGunScript>();
        MachinGunScript* wanted = WantedGun(guns);
        if (!wanted) return;
        const bool wantedFed = wanted->plug->IsPluged();
        if (carried->IsPluged()) {
            if (MachinGunScript* to = wantedFed ? NearestUnfed(guns) : wanted) {
                Offer(best, GoalKind::PlugGun, &to->plug->Owner(), -40.0f, now);
            }
            return;
        }
        for (AmmoManager* station : scene.FindComponents<AmmoManager>()) {
            if (!station->CanShoot() || station->TargetConnect.Get() == &wanted->plug->Owner()) {
                continue;
            }
            const bool idle = !station->isContacting;
            if (wantedFed ? idle && gunWaiting_ : true) {
                Offer(best, GoalKind::TakeCable, station->Pin1.Get(), -30.0f, now);
            }
        }
    }

    MachinGunScript* NearestUnfed(const std::vector<MachinGunScript*>& guns) {
        MachinGunScript* nearest = nullptr;
        float best = 1e30f;
        for (MachinGunScript* gun : guns) {
            const float d = GroundDistance(gun->Owner().Position(), Body().Position());
            if (Unfed(*gun) && d < best) best = d, nearest = gun;
        }
        return nearest;
    }

    // An enemy with no standing gun to walk to comes for the player.
    static bool AfterPlayer(const pf::SceneObject& enemy) {
        const EnemyScript* e = enemy.GetComponent<EnemyScript>();
        const MachinGunScript* gun = e ? e->TargetGun.Get() : nullptr;
        return e && !(gun && !gun->isDestroyed);
    }

    // Within some standing gun's sector, as the gun looks for targets.
    static bool InSights(pf::Vector3 at, const std::vector<MachinGunScript*>& guns) {
        for (const MachinGunScript* gun : guns) {
            if (gun->isDestroyed || !gun->Owner().ActiveInHierarchy()) continue;
            const pf::Vector3 g = gun->Owner().Position(), axis = gun->GunDirection;
            const pf::Vector3 to{at.x - g.x, 0, at.z - g.z}, ahead{axis.x, 0, axis.z};
            if (pf::Angle(ahead, to) <= gun->DettectAngle) return true;
        }
        return false;
    }

    static bool Fed(const MachinGunScript& gun) {
        const AmmoManager* station = gun.plug ? gun.plug->Manager.Get() : nullptr;
        return !gun.isDestroyed && gun.Owner().ActiveInHierarchy() && gun.plug->IsPluged() &&
               station && station->CanShoot();
    }

    void OfferLure(pf::Scene& scene, Choice* best, double now) {
        if (wary_) return;
        const std::vector<MachinGunScript*> guns = scene.FindComponents<MachinGunScript>();
        const auto unseen = [&](const pf::SceneObject* e) {
            return AfterPlayer(*e) && !InSights(e->Position(), guns);
        };
        if (std::none_of(enemies_.begin(), enemies_.end(), unseen)) return;
        for (MachinGunScript* gun : guns) {
            if (Fed(*gun)) Offer(best, GoalKind::Lure, &gun->Owner(), kLurePriority, now);
        }
    }

    // Where the goal's target has the player stand, relative to the target.
    pf::Vector3 StandOffset() const {
        const MachinGunScript* gun = goal_.kind == GoalKind::Lure && goal_.target
                                         ? goal_.target->GetComponent<MachinGunScript>()
                                         : nullptr;
        if (!gun) return -CarriedOffset();
        const pf::Vector2 ahead =
            pf::Vector2{gun->GunDirection.x, gun->GunDirection.z}.Normalized();
        return {ahead.x * kLureAhead, 0, ahead.y * kLureAhead};
    }

    void OfferRepairs(pf::Scene& scene, Choice* best, double now) {
        for (GunUpgradeArea* spot : scene.FindComponents<GunUpgradeArea>()) {
            const MachinGunScript* gun = spot->gunScript.Get();
            if (spot->isFixing && gun && gun->isDestroyed) {
                Offer(best, GoalKind::Repair, &spot->Owner(), -20.0f, now);
            }
        }
    }

    // On an upgrade spot whose panel is open, presses the row of the cheapest level in reach.
    void BuyAtOpenPanel() {
        if (goal_.kind != GoalKind::Upgrade || !goal_.target) return;
        const GunUpgradeArea* spot = goal_.target->GetComponent<GunUpgradeArea>();
        UpgradeGunsDisplay* panel = UpgradeGunsDisplay::init.Get();
        if (!spot || !spot->Opened || !panel || panel->Current_gs != spot->gunScript) return;
        const int line = AffordableLine(spot->gunScript.Get());
        if (line >= 0 && size_t(line) < panel->GunUI.size()) panel->UppgradeUnit(line);
    }

    // Taps the button of a line the money buys; with its menu closed, opens the menu first
    // (as its open button would) and taps on a later look.
    static void PressUpgradeButton(pf::Scene& scene) {
        for (UpgradeSystem* system : scene.FindComponents<UpgradeSystem>()) {
            for (const UpgradUnit& u : system->UU.units) {
                const bool open = u.UnitUpgradLevel > 0 && u.UnitUpgradLevel < u.MaxUpgrade;
                if (!open || u.Methode != PaymentMethode::Money || Progress::Money < u.NeededMoney)
                    continue;
                const pf::Image* image = u.UpgradeButton.Get();
                pf::Button* button = image ? image->GetComponent<pf::Button>() : nullptr;
                if (!button || !button->interactable) continue;
                if (button->IsActiveAndEnabled()) {
                    button->Click();
                } else if (!system->UM.Menus.empty()) {
                    system->Show(system->UM.Menus.front().Name);
                }
                return;
            }
        }
    }

    void Plan(pf::Scene& scene, double now) {
        const LevelScript* level = LevelScript::Instance();
        taskTarget_ = level ? level->TaskTarget : nullptr;
        LookOutForEnemies(scene);
        gunWaiting_ = false;
        for (const MachinGunScript* gun : scene.FindComponents<MachinGunScript>()) {
            gunWaiting_ = gunWaiting_ || Unfed(*gun);
        }
        BuyAtOpenPanel();
        Choice best;
        OfferPickUps(scene, &best, now);
        OfferTargets(scene, &best, now);
        OfferMoney(scene, &best, now);
        OfferUpgrades(scene, &best, now);
        OfferCable(scene, &best, now);
        OfferRepairs(scene, &best, now);
        OfferLure(scene, &best, now);
        // A tap on the menu between the chores that matter more; the defence's chores cost no
        // money, so a run busy defending still buys its levels.
        if (best.cost >= 0 || Defending(best.goal.kind)) PressUpgradeButton(scene);
        if (!(best.goal == goal_)) {
            goal_ = best.goal;
            lastProgress_ = now;
            progressMark_ = ProgressMark();
        }
        // Time spent out of the enemies' way is not the goal's fault.
        if (retreat_.SqrLength() > 0) lastProgress_ = now;
        TrackProgress(now);
    }

    // The enemies about, how wary the player is, the safe spot and the way out of reach.
    void LookOutForEnemies(pf::Scene& scene) {
        scene.FindAllWithTag("Enemy", &enemies_);
        wary_ = HealthFraction(scene) < kLowHealth;
        safe_ = SafeSpot(scene);
        retreat_ = Retreat();
    }

    // The player's body's health over its maximum; 1 without a body to hit.
    static float HealthFraction(const pf::Scene& scene) {
        const pf::SceneObject* body = scene.FindWithTag("PlayerHealth");
        const HealthScript* bar = body ? body->GetComponent<HealthScript>() : nullptr;
        return bar && bar->MaxHealth > 0 ? bar->Health / bar->MaxHealth : 1.0f;
    }

    // An enemy walking to a standing gun hurts only what it touches; one after the player
    // is kept further off. Both get a wider berth while the player is wary.
    float Reach(const pf::SceneObject& enemy) const {
        if (AfterPlayer(enemy)) return wary_ ? kWaryDistance : kNearEnemy;
        if (wary_) return kWaryTouchDistance;
        // A gun is fed and repaired beside the enemies at it, or they are never shot.
        return Defending(goal_.kind) ? kDefendingTouchDistance : kTouchDistance;
    }

    float NearestEnemy(pf::Vector3 at) const {
        float nearest = 1e30f;
        for (const pf::SceneObject* e : enemies_) {
            nearest = std::min(nearest, GroundDistance(at, e->Position()));
        }
        return nearest;
    }

    bool Threatened(pf::Vector3 at) const {
        for (const pf::SceneObject* e : enemies_) {
            if (GroundDistance(at, e->Position()) < Reach(*e)) return true;
        }
        return false;
    }

    // Behind the standing guns, towards the stations: enemies that follow the player there
    // pass a gun first. Without guns the stations themselves; empty without either.
    static std::optional<pf::Vector3> SafeSpot(pf::Scene& scene) {
        std::optional<pf::Vector3> guns =
            Centre<MachinGunScript>(scene, [](const MachinGunScript& g) { return !g.isDestroyed; });
        std::optional<pf::Vector3> stations =
            Centre<AmmoManager>(scene, [](const AmmoManager&) { return true; });
        if (!guns || !stations) return guns ? guns : stations;
        const pf::Vector3 back = *stations - *guns;
        const float length = GroundDistance(*guns, *stations);
        return length > kBehindGuns ? *guns + back * (kBehindGuns / length) : *stations;
    }

    template <typename T, typename Keep>
    static std::optional<pf::Vector3> Centre(pf::Scene& scene, Keep keep) {
        pf::Vector3 sum;
        int n = 0;
        for (const T* c : scene.FindComponents<T>()) {
            if (!keep(*c)) continue;
            sum = sum + c->Owner().Position();
            ++n;
        }
        if (n == 0) return std::nullopt;
        return sum / float(n);
    }

    // Away from the enemies within reach, the nearer ones weighing more, and on towards the
    // safe spot; zero when none is within reach.
    pf::Vector2 Retreat() const {
        const pf::Vector3 at = Body().Position();
        pf::Vector2 away;
        for (const pf::SceneObject* e : enemies_) {
            const pf::Vector3 p = e->Position();
            const float d = GroundDistance(at, p);
            if (d < Reach(*e) && d > 1e-4f) away += pf::Vector2{at.x - p.x, at.z - p.z} / (d * d);
        }
        if (away.SqrLength() == 0) return {};
        away = away.Normalized();
        const float toSafe = safe_ ? GroundDistance(at, *safe_) : 0;
        if (toSafe > kStandRadius) {
            away += pf::Vector2{safe_->x - at.x, safe_->z - at.z} * (kSafePull / toSafe);
        }
        const pf::Vector2 way = away.Normalized();
        // Straight at an enemy behind the safe spot the two cancel: go round instead.
        return way.SqrLength() > 0 ? way : pf::Vector2{-away.y, away.x}.Normalized();
    }

    static bool Defending(GoalKind kind) {
        return kind == GoalKind::TakeCable || kind == GoalKind::PlugGun || kind == GoalKind::Repair;
    }

    // A number that changes whenever the current goal advances.
    long ProgressMark() const {
        pf::SceneObject* t = goal_.target.Get();
        switch (goal_.kind) {
            case GoalKind::Unload:
                if (DropArea* area = t ? t->GetComponent<DropArea>() : nullptr) {
                    return area->GetStackedCount() * 1000L + CarriedTotal();
                }
                return CarriedTotal();
            case GoalKind::PayWithStack:
            case GoalKind::PayWithMoney:
                if (BuildScript* site = t ? t->GetComponent<BuildScript>() : nullptr) {
                    return site->Payed * 1000L + site->UpgradeVal;
                }
                return 0;
            case GoalKind::Upgrade:
            case GoalKind::Repair:
                if (const GunUpgradeArea* spot = t ? t->GetComponent<GunUpgradeArea>() : nullptr) {
                    const pf::Image* ring = spot->TimerUI.Get();
                    return long((ring ? ring->fillAmount : 0) * 100) + (spot->Opened ? 1000 : 0);
                }
                return 0;
            case GoalKind::TakeCable:
                if (const PlugScript* plug = PlayerPlug()) {
                    // The timer of the station whose end this is, only while it counts
                    // towards a hand-over: a connected station's keeps running.
                    const PinTrigger* end = t ? t->GetComponent<PinTrigger>() : nullptr;
                    const AmmoManager* station = end ? end->_ammoManager.Get() : nullptr;
                    const bool counting = station && station->isTrying && !station->isContacting;
                    const float trying = counting ? station->TryTiming : 0;
                    return long(trying * 100) + (plug->IsPluged() ? 1000 : 0) +
                           long(GroundDistance(Body().Position(),
                                               t ? t->Position() : Body().Position()) *
                                10) *
                               10000;
                }
                return 0;
            case GoalKind::Lure:
                // Waiting ahead of the gun is progress while the enemy walks up.
                return long(NearestEnemy(Body().Position()) * 10);
            default:
                return long(
                    GroundDistance(Body().Position(), t ? t->Position() : Body().Position()) * 10);
        }
    }

    void TrackProgress(double now) {
        if (goal_.kind == GoalKind::None) return;
        const long mark = ProgressMark();
        if (mark != progressMark_) {
            progressMark_ = mark;
            lastProgress_ = now;
        } else if (now - lastProgress_ > kPatience) {
            setAside_.push_back({goal_.target, now + kSetAside});
            goal_ = {};
        }
        std::erase_if(setAside_, [now](const SetAside& s) { return s.until <= now; });
    }

    // The cable is taken and handed over by the connector the player carries, which sits
    // off its centre: standing with the centre on the cable's end can leave the two apart.
    pf::Vector3 CarriedOffset() const {
        const bool cable = goal_.kind == GoalKind::TakeCable || goal_.kind == GoalKind::PlugGun;
        const PlugScript* plug = cable ? PlayerPlug() : nullptr;
        if (!plug) return {};
        const pf::Vector3 offset = plug->Owner().Position() - Body().Position();
        return {offset.x, 0, offset.z};
    }

    pf::Vector2 Steer(double now) {
        if (retreat_.SqrLength() > 0) return Unstick(retreat_, Body().Position(), now);
        pf::SceneObject* t = goal_.target.Get();
        if (!t) return {};
        const pf::Vector3 from = Body().Position(), to = t->Position() + StandOffset();
        const float distance = GroundDistance(from, to);
        const bool stand = goal_.kind != GoalKind::PickUp && goal_.kind != GoalKind::Money;
        if (stand && distance < kStandRadius) return {};
        pf::Vector2 dir{to.x - from.x, to.z - from.z};
        dir = distance > 1e-4f ? dir / distance : pf::Vector2{};
        return Unstick(dir, from, now);
    }

    // Steers sideways for a moment when the body has not moved for a while.
    pf::Vector2 Unstick(pf::Vector2 dir, pf::Vector3 at, double now) {
        if (now < escapeUntil_) return escape_;
        if (GroundDistance(at, stuckAt_) > 0.1f) {
            stuckAt_ = at;
            stuckSince_ = now;
            return dir;
        }
        if (now - stuckSince_ < kStuckTime) return dir;
        const float side = rng_.Range(0, 2) == 0 ? 1.0f : -1.0f;
        escape_ = {-dir.y * side, dir.x * side};
        escapeUntil_ = now + kEscapeTime;
        stuckSince_ = now + kEscapeTime;
        return escape_;
    }

    pf::Random rng_;
    bool onScreen_ = false;
    pf::Ref<pf::Button> button_;  // the button being read
    double buttonSince_ = 0;
    Tap tap_ = Tap::None;
    pf::Vector2 tapAt_;
    pf::Ref<pf::SceneObject> taskTarget_;
    bool gunWaiting_ = false;
    pf::Ref<PlayerCollecter> collector_;
    std::vector<pf::SceneObject*> enemies_;  // the plan's scratch: active enemies
    bool wary_ = false;                      // health is low
    std::optional<pf::Vector3> safe_;
    pf::Vector2 retreat_;  // the way out of the enemies' reach; zero while none is near
    Goal goal_;
    std::vector<SetAside> setAside_;
    double nextPlan_ = 0, lastProgress_ = 0;
    long progressMark_ = 0;
    pf::Vector3 stuckAt_;
    double stuckSince_ = 0, escapeUntil_ = 0;
    pf::Vector2 escape_;
};

}  // namespace

AutoplayDriver MakeAutoplayPlayer() {
    // Its own generator, so that autoplay leaves the scene's random sequence as it is.
    auto player = std::make_shared<Player>(kEscapeSeed);
    auto runner = std::make_shared<RunnerAutoplay>();
    auto running = std::make_shared<bool>(false);
    return {[=](pf::Scene& s) {
                *running = runner->Plan(s);
                if (!*running) player->Drive(s);
            },
            [=](pf::Input& in) {
                if (*running) {
                    runner->Feed(in);
                } else {
                    player->Feed(in);
                }
            }};
}

}  // namespace app
