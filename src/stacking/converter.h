// The converter: a machine between two drop areas. It takes the top element of its input
// area, carries it along a path of waypoints (a conveyor through the machine), converts it on
// the way (passes it through, sets its state, or replaces it by new elements from the pool)
// and drops the result into its output area, one element at a time.
#pragma once

#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene_object.h"

class DropArea;

enum class ExchangeType { none = 0, SeteElementValue = 1, NewObject = 2, NewObject_SetValue = 3 };
PF_ENUM(ExchangeType, {"none", 0}, {"SeteElementValue", 1}, {"NewObject", 2},
        {"NewObject_SetValue", 3})

class ExchangeElements : public pf::Component {
public:
    pf::Ref<DropArea> InputArea;   // elements are taken from its top
    pf::Ref<DropArea> OutPutArea;  // results are dropped here
    ExchangeType ChangeType = ExchangeType::none;
    float ProcessSpeed = 5;  // units/s along the waypoints
    bool isExchanging = false;
    float InitDelay = 1;         // seconds of start-up pause, again after ResetDelay
    float Delay = 0.5f;          // seconds between two elements
    float initDelayTimer = 0;    // seconds
    float DelayTimer = 0;        // seconds
    int DroppedCount = 1;        // new elements per input element (NewObject types)
    int ApplayChangeAt = 10;     // waypoints passed when the conversion happens
    std::string NewElementName;  // pool tag of the new elements
    int NewElementValue = 0;     // the state set (SetValue types)
    std::vector<pf::Ref<pf::SceneObject>> WayPoints;

    bool NewEl() const {
        return ChangeType == ExchangeType::NewObject ||
               ChangeType == ExchangeType::NewObject_SetValue;
    }
    bool SetVal() const {
        return ChangeType == ExchangeType::SeteElementValue ||
               ChangeType == ExchangeType::NewObject_SetValue;
    }

    // The machine pauses InitDelay seconds again before it takes the next element.
    void ResetDelay() { initDelayTimer = 0; }
    // The top element of the input area, or null.
    pf::SceneObject* GetElement() const;
    // Applies the conversion to the element and answers what comes out.
    std::vector<pf::Ref<pf::SceneObject>> NewObjects(pf::SceneObject* Element);
    pf::Routine Exchanging(pf::Ref<pf::SceneObject> Element);

    // Room in the output area for what one trip drops.
    bool OutputHasRoom() const;
    // Elements that came out of the machine so far (summary).
    int Produced() const { return produced_; }

    void OnFrame() override;
    // A machine switched off or deactivated on the way puts its load through at once.
    void OnDisable() override;

    static void Describe(pf::Describer<ExchangeElements>& d);

private:
    void Board(pf::SceneObject& element);
    void Convert();
    void Deliver();

    pf::RoutineHandle trip_;
    pf::Ref<pf::SceneObject> travelling_;         // the input element on its way
    std::vector<pf::Ref<pf::SceneObject>> made_;  // what the conversion gave, travelling along
    std::vector<bool> colliders_;                 // per element of made_: collider on at the end
    bool converted_ = false;
    int produced_ = 0;
};
