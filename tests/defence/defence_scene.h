// What the defence tests share: a scene built in code with a fixed frame, objects whose
// components are set up before their creation hooks run (as a scene file sets them), pools
// of plain objects, health bars with their slider, and running the clock.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../support/fresh_state.h"
#include "core/object_pooler.h"
#include "defence/enemy.h"
#include "defence/health.h"
#include "platform/physics/physics.h"
#include "platform/base/device_services.h"
#include "platform/render/widgets.h"
#include "platform/scene/scene.h"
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
            Pool pool;
            pool.tag = tag;
            pool.Template = original;
            pool.size = size;
            pool.StartT = StartingTime::Awake;
            pooler->Pools.push_back(pool);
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
        return MakePools({{"Enemy", EnemyTemplate()}, {"+1", NumberTemplate()}, {"Hit", Blank("Hit")}},
                         size);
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

    pf::Scene scene;
};
