// The scene of workers_yard.json for tests of workers and customers: a walkable ground, a
// pool of workers ("People", each with a collector that unloads boxes at "Shelf" targets and
// a stack of ten followers), a source of eight boxes at (-6, 0, 0) and a shelf at (6, 0, 0),
// both with a queue, three plain places A, B and C, and a spawner that is switched off.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/fresh_state.h"
#include "core/object_pooler.h"
#include "platform/scene/scene.h"
#include "stacking/drop_area.h"
#include "stacking/dynamic_collection.h"
#include "stacking/player_collecter.h"
#include "workers/ai_motor.h"
#include "workers/people_spawner.h"

class Yard : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 60;

    void SetUp() override {
        FreshProcessState();
        scene = std::make_unique<pf::Scene>();
        std::string error;
        ASSERT_TRUE(scene->LoadFile(FIXTURES_DIR "/workers_yard.json", &error)) << error;
        pooler = ObjectPooler::Instance.Get();
        Frame();  // first frames: the source fills
    }

    pf::SceneObject* Find(const char* path) const { return scene->Find(path); }
    DropArea* Area(const char* path) const { return Find(path)->GetComponent<DropArea>(); }
    double Now() const { return scene->Clock().time; }

    void Frame() { scene->Frame(kFrame); }
    void Run(float seconds) {
        for (int n = int(seconds / kFrame + 0.5f); n > 0; --n) Frame();
    }
    // Frames until the condition holds; false after `limit` seconds.
    bool RunUntil(const std::function<bool()>& condition, float limit = 20) {
        for (int n = int(limit / kFrame); n > 0; --n) {
            if (condition()) return true;
            Frame();
        }
        return condition();
    }

    // A task at a named place, which is also the centre of a collect task's search.
    AiTasks Task(TasksTypes type, int value, const char* place, bool cantWait = false,
                 float maxWait = 0) const {
        AiTasks t;
        t.Type = type;
        t.Value = value;
        t.PosTr = Find(place);
        t.Pos = Find(place)->Position();
        t.CantWait = cantWait;
        t.MaxWaitingTime = maxWait;
        return t;
    }

    // A worker from the pool at `at`, handed the list as a spawner would, without one.
    AiMotor* Hire(const std::vector<AiTasks>& tasks, Taskrepeat repeat = Taskrepeat::None,
                  pf::Vector3 at = {0, 0, 0}) {
        pf::SceneObject* o = pooler->Instantiat("People", at);
        AiMotor* ai = o->GetComponent<AiMotor>();
        ai->SetAi(tasks, 0, nullptr, repeat);
        return ai;
    }

    // Boxes put straight onto the worker's stack, landed.
    void Load(AiMotor* ai, int n) {
        for (int i = 0; i < n; ++i) {
            ai->Collect->AddBricks(pooler->Instantiat("Box", ai->Owner().Position()));
        }
        ASSERT_TRUE(RunUntil([&] { return ai->Carried() == n; }, 5));
    }

    std::unique_ptr<pf::Scene> scene;
    ObjectPooler* pooler = nullptr;
};
