// The scene of stacking_carry.json for tests of elements and carried stacks: a player whose
// stack has six followers 0.2 apart, the pools of elements and effects, the capacity pop-ups,
// two drop areas to unload into, a source area, a build site and a plain target.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../support/fresh_state.h"
#include "core/object_pooler.h"
#include "feedback/audio_system.h"
#include "platform/audio/audio_source.h"
#include "platform/base/device_services.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/motion/tween.h"
#include "platform/scene/scene.h"
#include "stacking/drop_area.h"
#include "stacking/dynamic_collection.h"
#include "stacking/stack_element.h"

class CarryScene : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 60;

    void SetUp() override {
        FreshProcessState();
        pf::ResetDeviceServices();
        std::vector<float> silence(800, 0.0f);  // 0.1 s
        ASSERT_TRUE(pf::Audio().LoadClip("StackTestPop", silence, 8000).IsValid());
        Load();
    }

    // A fresh copy of the scene; nothing has had its first frame yet.
    void Load() {
        scene = std::make_unique<pf::Scene>();
        std::string error;
        ASSERT_TRUE(scene->LoadFile(FIXTURES_DIR "/stacking_carry.json", &error)) << error;
        stack = Find("Player/Stack")->GetComponent<DynamicCollection>();
        pooler = ObjectPooler::Instance.Get();
        shown.clear();
        for (const char* popup : {"Popups/Full", "Popups/AreaFull"}) {
            auto* tween = Find(popup)->GetComponent<pf::TweenAnimation>();
            tween->onComplete.Add([this, id = tween->id] { ++shown[id]; });
        }
    }

    pf::SceneObject* Find(const char* path) const { return scene->Find(path); }
    DropArea* Area(const char* path) const { return Find(path)->GetComponent<DropArea>(); }

    void Frame() { scene->Frame(kFrame); }
    void Run(float seconds) {
        for (int n = int(seconds / kFrame + 0.5f); n > 0; --n) Frame();
    }

    // A pooled element at that place, in that state when it has one.
    pf::SceneObject* Spawn(const char* tag, pf::Vector3 at, int state = 0) {
        pf::SceneObject* o = pooler->Instantiat(tag, at);
        if (auto* el = o->GetComponent<ElementScript>()) el->SetState(state);
        return o;
    }

    // Runs until every accepted element has landed.
    void Settle() {
        for (int i = 0; i < 600 && stack->Bricks.size() < size_t(stack->CollectCount); ++i) Frame();
    }

    pf::SceneObject* Carry(const char* tag, int state = 0) {
        pf::SceneObject* o = Spawn(tag, {0, 0, 2}, state);
        stack->AddBricks(o);
        Settle();
        return o;
    }

    pf::Vector3 Follower(size_t i) const { return stack->DynamicFollowers[i]->Position(); }

    std::vector<pf::SceneObject*> Bricks() const {
        std::vector<pf::SceneObject*> out;
        for (const auto& b : stack->Bricks) out.push_back(b.Get());
        return out;
    }

    std::vector<pf::Vector3> ActiveSparks() const {
        std::vector<pf::Vector3> out;
        const PoolQueue& q = pooler->poolDictionary.at("Spark");
        for (size_t i = 0; i < q.Size(); ++i) {
            if (q.At(i)->ActiveSelf()) out.push_back(q.At(i)->Position());
        }
        return out;
    }

    std::unique_ptr<pf::Scene> scene;
    DynamicCollection* stack = nullptr;
    ObjectPooler* pooler = nullptr;
    std::map<std::string, int> shown;  // completed pop-ups by tween identifier
};
