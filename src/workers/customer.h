// Customers: a character sent to a spot shows an order sign with the number of elements it
// needs, receives elements into its own carried stack from whoever unloads into it, reacts
// happily or angrily when its order is closed, and walks back home, where it disappears.
// Its operations are there for callback lists; the customer line beside it is one such
// caller: it sends its customers to a spot one after another and closes each order.
#pragma once

#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene_object.h"
#include "workers/ai_motor.h"

class DropArea;
class DynamicCollection;
class PeopleSpawner;
class RecieverScript;
namespace pf {
class Animator;
class NavAgent;
class TextLabel;
}  // namespace pf

class AiScript : public pf::Component {
public:
    pf::Ref<pf::NavAgent> Agent;
    pf::Ref<pf::Animator> Anim;  // "Speed" (0 or 1) and "StackCount"
    int BagValue = 25;           // read by nothing
    bool DropBag = false;        // the order sign shows at the spot
    bool Done = false;           // served: walking home
    bool Taken = false;          // cleared on arrival home
    pf::Ref<pf::SceneObject> OrderSigne;
    pf::Ref<DropArea> Drop;  // cleared on arrival home
    pf::Ref<RecieverScript> Reciever;
    pf::Ref<pf::SceneObject> TargetPos;  // the spot to walk to
    int CommissionPercentage = 0;
    int _RecieverIndex = 0;
    float Dist = 0;          // units to the current destination
    pf::Vector3 InitialPos;  // home, taken when enabled
    std::string AiHash;
    pf::Ref<pf::TextLabel> needText;  // the number still needed, followed by " x"
    int Need = 0;                     // elements ordered
    pf::Ref<DynamicCollection> Collect;
    pf::Ref<PeopleSpawner> spowner;
    bool SausageTheknes = false;  // judge by the kind (layer) of the first element received
    pf::Ref<pf::SceneObject> DynamicHolder;
    bool end = false;  // the order is closed

    void GoTo(pf::SceneObject* Target, pf::SceneObject* BagPos, int RecieverIndex);
    // The number still needed, shown on the label.
    int RestCount();
    void EndDropping();
    pf::Routine TheStart();
    pf::Routine GoBackScenario();

    // Elements received, flying in or landed.
    int Received() const;

    void OnEnable() override;
    void OnFrame() override;

    static void Describe(pf::Describer<AiScript>& d);

private:
    void GoToSpot(pf::SceneObject* Target) { GoTo(Target, nullptr, 0); }
    void ShowNeed(int n);
    // Walks toward the goal; true, standing ("Speed" 0), once within reach of it.
    bool Approach(pf::Vector3 goal, float reach);
    void Walk(pf::Vector3 to);
    void ArriveHome();
    const char* Reaction() const;

    NavGoal goal_;
};

// Sends its customers to the spot one at a time, Interval seconds after the last one left,
// and closes the order of the one at the spot once it holds what it ordered (happy), or when
// Patience seconds pass without a new element after the first (angry). A customer that has
// come home serves again when its turn comes round.
class CustomerLine : public pf::Component {
public:
    std::vector<pf::Ref<AiScript>> Customers;
    pf::Ref<pf::SceneObject> Spot;
    float Interval = 3;                    // seconds between a customer leaving and the next
    float Patience = 8;                    // seconds without a new element
    std::string CustomerTag = "Customer";  // the tag collectors unload into
    int Served = 0;                        // orders closed
    pf::Ref<AiScript> Current;             // the customer sent last, until it is home
    float Timer = 0;                       // seconds since the last one went home

    void OnFrame() override;

    static void Describe(pf::Describer<CustomerLine>& d);

private:
    void SendNext();
    void Watch(AiScript& customer);

    int next_ = 0;  // index of the next customer to send
    int lastCount_ = 0;
    float idle_ = 0;  // seconds without a new element
};
