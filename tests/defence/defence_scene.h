// What the defence tests share: a scene built in code with a fixed frame, objects whose
// components are set up before their creation hooks run (as a scene file sets them), pools
// of plain objects, health bars with their slider, running the clock, and the summary's
// lines of one label.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "../support/fresh_state.h"
#include "core/object_pooler.h"
#include "defence/ammo_link.h"
#include "defence/bullet.h"
#include "defence/enemy.h"
#include "defence/health.h"
#include "platform/base/device_services.h"
#include "platform/motion/rope.h"
#include "platform/physics/physics.h"
#include "platform/render/widgets.h"
#include "platform/scene/scene.h"
#include "platform/scene/summary.h"
#include "stacking/drop_area.h"
#include "ui/currency_counters.h"

class DefenceScene : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 60;

    void SetUp() override {
        FreshProcessState();
        pf::ResetDeviceServices();
    }
    void TearDown() override { pf::SetPrefs(nullptr); }

    // An inactive object; Activate runs the creation hooks of what was added meanwhile.
    pf::SceneObject* Make(const std::string& name, pf::Vector3 at = {},
                          pf::SceneObject* parent = nullptr) {
        pf::SceneObject* o = scene.CreateObject(name, parent);
        o->SetActive(false);
        o->SetPosition(at);
        return o;
    }
    static pf::SceneObject* Activate(pf::SceneObject* o) {
        o->SetActive(true);
        return o;
    }

    // A health bar on `owner`: its first child holds the visuals, a slider among them.
    HealthScript* AddHealthBar(pf::SceneObject* owner) {
        pf::SceneObject* visuals = scene.CreateObject("Visuals", owner);
        auto* bar = owner->AddComponent<HealthScript>();
        bar->HealthBar = scene.CreateObject("Slider", visuals)->AddComponent<pf::Slider>();
        return bar;
    }

    // A pooler with one pool per (tag, template) pair, each filled on creation.
    ObjectPooler* MakePools(const std::vector<std::pair<std::string, pf::SceneObject*>>& pools,
                            int size) {
        pf::SceneObject* o = Make("Pooler");
        auto* pooler = o->AddComponent<ObjectPooler>();
        for (const auto& [tag, original] : pools) {
            pooler->Pools.push_back({.tag = tag,
                                     .Template = original,
                                     .size = size,
                                     .Parent = {},
                                     .StartT = StartingTime::Awake});
        }
        Activate(o);
        return pooler;
    }
    // A plain inactive object to copy into a pool.
    pf::SceneObject* Blank(const std::string& name) { return Make(name); }

    // The enemy as the pool copies it: a body without gravity, a trigger tagged "Enemy" and
    // a health bar whose Dead list calls the enemy's Dead.
    pf::SceneObject* EnemyTemplate() {
        pf::SceneObject* o = Make("Enemy");
        o->SetTag("Enemy");
        o->AddComponent<pf::RigidBody>()->useGravity = false;
        auto* trigger = o->AddComponent<pf::SphereCollider>();
        trigger->isTrigger = true;
        trigger->center = {0, 0.5f, 0};
        auto* enemy = o->AddComponent<EnemyScript>();
        HealthScript* bar = AddHealthBar(scene.CreateObject("Health", o));
        bar->Dead.Add(pf::Ref<pf::Object>(enemy), "Dead");
        enemy->healthScript = bar;
        return o;
    }
    // The floating damage number: a label and its ShowScore.
    pf::SceneObject* NumberTemplate() {
        pf::SceneObject* o = Make("Number");
        o->AddComponent<ShowScore>()->_Text = o->AddComponent<pf::TextLabel>();
        return o;
    }
    // Pools of enemies, numbers and hit effects.
    ObjectPooler* EnemyPools(int size) {
        return MakePools(
            {{"Enemy", EnemyTemplate()}, {"+1", NumberTemplate()}, {"Hit", Blank("Hit")}}, size);
    }

    // An ammunition station with `boxes` boxes at start and `rounds` rounds per box, its
    // cable's free end at `rest`; dropped boxes call its CheckForLoadoad.
    struct Station {
        DropArea* area;
        AmmoManager* ammo;
        pf::SceneObject* pin;
    };
    Station MakeStation(int boxes, int maxStack, int rounds, pf::Vector3 rest) {
        pf::SceneObject* o = Make("Station");
        auto* area = o->AddComponent<DropArea>();
        area->StackingSettgins.MaxStack = maxStack;
        for (int i = 0; i < boxes; ++i) area->Bricks.emplace_back(Activate(Make("Box")));
        auto* ammo = o->AddComponent<AmmoManager>();
        ammo->_DropArea = area;
        ammo->MaxAmmoCount = rounds;
        ammo->Pin0 = scene.CreateObject("Pin0", o);
        pf::SceneObject* pin = Make("Pin1", rest);
        pin->AddComponent<pf::RigidBody>()->isKinematic = true;
        AddTrigger(pin, 0.3f);
        pin->AddComponent<PinTrigger>()->_ammoManager = ammo;
        Activate(pin);
        auto* rope = o->AddComponent<pf::Rope>();
        rope->start = ammo->Pin0;
        rope->end = pin;
        ammo->RopeScript = rope;
        ammo->Pin1 = pin;
        ammo->AmmoCounterFill = o->AddComponent<pf::Image>();
        ammo->AmmoCounterFill->fillAmount = 0;
        ammo->AmmoCountText = scene.CreateObject("Count", o)->AddComponent<pf::TextLabel>();
        ammo->ContactingTimer = scene.CreateObject("Timer", o)->AddComponent<pf::Image>();
        ammo->TimingHolder = &ammo->ContactingTimer->Owner();
        ammo->Connectsign = scene.CreateObject("Sign", o);
        area->Events.DropEvent.Add(pf::Ref<pf::Object>(ammo), "CheckForLoadoad");
        Activate(o);
        return {area, ammo, pin};
    }
    static pf::SphereCollider* AddTrigger(pf::SceneObject* o, float radius) {
        auto* t = o->AddComponent<pf::SphereCollider>();
        t->isTrigger = true;
        t->radius = radius;
        return t;
    }
    // The pooled bullet: a kinematic body with a small trigger.
    pf::SceneObject* BulletTemplate() {
        pf::SceneObject* bullet = Make("Bullet");
        bullet->AddComponent<pf::RigidBody>()->isKinematic = true;
        AddTrigger(bullet, 0.2f);
        bullet->AddComponent<BulletScript>();
        return bullet;
    }

    void Frames(int count) {
        for (int i = 0; i < count; ++i) scene.Frame(kFrame);
    }
    void Seconds(float seconds) { Frames(int(std::lround(seconds / kFrame))); }
    double Now() const { return scene.Clock().time; }
    // Frames until the condition holds, at most `seconds` of them; false when it never did.
    bool RunUntil(const std::function<bool()>& done, float seconds) {
        for (int i = 0; i < int(seconds / kFrame); ++i) {
            if (done()) return true;
            scene.Frame(kFrame);
        }
        return done();
    }

    // The summary's lines that start with `label`, each with its newline, written to a
    // stream set up as the program's summary sets it.
    std::string SummaryLines(const std::string& label) const {
        std::ostringstream all;
        all << std::fixed << std::setprecision(2);
        pf::WriteSummaryLines(scene, all);
        std::istringstream lines(all.str());
        std::string text;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(label + "  ", 0) == 0) text += line + "\n";
        }
        return text;
    }

    pf::Scene scene;
};
