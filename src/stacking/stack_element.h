// An element: a tagged scene object that carried stacks pick up, drop areas hold and build
// sites take as payment. The optional ElementScript gives it a state (which visual variant
// shows, tested by drop conditions and converters), remembers the drop area that spawned it
// and runs the designer's callbacks when it is spawned, stacked, dropped and when it lands.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/callbacks.h"
#include "platform/scene/component.h"
#include "platform/scene/describer.h"
#include "platform/scene/scene_object.h"

class DropArea;
class MoneyAnimationScript;
namespace pf {
class Collider;
}

class ElementScript : public pf::Component {
public:
    std::string ElementName;
    int ElementState = 0;     // index of the one visible entry of StateObjects
    bool _Initilized = true;  // false: the next enabling applies ItialValue, once
    int ItialValue = 0;
    pf::Ref<DropArea> InitArea;            // the area that spawned it; kept after stacking
    int SpawnIndex = 0;                    // the slot of InitArea it occupies
    pf::Ref<pf::Collider> ObjectCollider;  // switched off when stacked; may be unset
    pf::CallbackList StackAction;
    pf::CallbackList SpawnAction;
    pf::CallbackList DropAction;
    pf::CallbackList LandAction;  // came to rest on a carried stack or on its slot in an area
    std::vector<pf::Ref<pf::SceneObject>> StateObjects;  // one visual per state; may hold gaps
    pf::Ref<MoneyAnimationScript> Animation;             // the flight used by Animate
    pf::Ref<pf::SceneObject> GotToTarget;                // target of the last Animate

    // Shows exactly the variant of that state; a state outside the array hides them all.
    void SetState(int StateIndex);
    int GetState() const { return ElementState; }
    const std::string& GetElementName() const { return ElementName; }
    void Spawn(DropArea* _InitArea, int _SpawnIndex);
    // Accepted by a carried stack: frees its spawn slot, loses its collider and its tag.
    void Stack();
    // Left a carried stack by unstacking.
    void Drop();
    // Its flight onto a stack or into an area ended where it now lies.
    void Land();
    // Flies to the target through the Animation component; nothing without one.
    void Animate(pf::SceneObject* Target);

    void OnEnable() override;

    static void Describe(pf::Describer<ElementScript>& d);
};

// The collider that makes an element touchable: its ElementScript's own, else the first on
// the object; null when it has none.
pf::Collider* ElementCollider(const pf::SceneObject& element);
