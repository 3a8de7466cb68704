// The kinds of task a level sets the player, and the door through which build sites, money
// piles and drop areas report to the level's task list. The list itself (levels/level_script.h)
// reads those sites and the player, so it builds above them; they reach it through this base
// and its global instance slot instead.
#pragma once

#include <cstddef>

#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/scene_object.h"

enum class TaskTargetType { BuildMachine = 0, CollectMoney = 1 };
PF_ENUM(TaskTargetType, {"BuildMachine", 0}, {"CollectMoney", 1})

class LevelTasks : public pf::Component {
public:
    // The level's task list, set when it is created; empty when the level has none.
    static inline pf::Ref<LevelTasks> init;

    // A source holding this many items or fewer counts as emptied.
    static constexpr size_t kFewLeft = 2;
    // The stored count of the current level's tasks done.
    static constexpr const char* kTaskKey = "Task";

    // A site reports that it has become a finished target of kind type; Tr is the
    // reporting component's own scene object.
    virtual void TaskDone(TaskTargetType type, pf::SceneObject* Tr) = 0;

    // A build site has been built.
    static void ReportBuilt(pf::SceneObject& site) {
        if (LevelTasks* level = init.Get()) level->TaskDone(TaskTargetType::BuildMachine, &site);
    }
    // An item was taken from a source (a money pile, a drop area) that now holds left.
    static void ReportTaken(pf::SceneObject& source, size_t left) {
        if (left > kFewLeft) return;
        if (LevelTasks* level = init.Get()) level->TaskDone(TaskTargetType::CollectMoney, &source);
    }
};
