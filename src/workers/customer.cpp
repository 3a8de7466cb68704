// The customer and the customer line.
//
// A customer walks to its spot and, there, shows its order sign once. Closing the order
// (EndDropping) needs at least one element received: it untags the customer, so collectors
// no longer unload into it, and runs the send-off: the sign hides, a reaction shows after
// half a second ("Kiss" for a complete order, "Angry" otherwise; with SausageTheknes "Kiss"
// only when the first element received is of the kind on layer 14), a pause grows with the
// number received, and the customer walks home. Home, it uses up what it received (back to
// the pool, off its stack) and disappears; left on the stack, those elements would ride along
// with the customer's next visit while the pool hands them out elsewhere.
#include "workers/customer.h"

#include <ostream>

#include "core/object_pooler.h"
#include "platform/navigation/nav_agent.h"
#include "platform/render/animator.h"
#include "platform/render/widgets.h"
#include "platform/scene/scene.h"
#include "platform/scene/summary.h"
#include "stacking/drop_area.h"
#include "stacking/dynamic_collection.h"
#include "workers/people_spawner.h"

namespace {

constexpr float kHomeReach = 1;        // units from home at which a customer disappears
constexpr float kSpotReach = 0.1f;     // units from the spot at which it stops and orders
constexpr float kStartSeconds = 0.1f;  // the start-up routine's wait
constexpr float kBeforeReaction = 0.5f;
constexpr float kPerElementWait = 0.01f;
constexpr int kWaitsPerElement = 10;
constexpr float kBeforeLeaving = 0.5f;
constexpr float kReactionLift = 0.3f;  // units above the label
constexpr int kSausageLayer = 14;      // the layer of the kind a SausageTheknes customer wants

}  // namespace

// ---------------------------------------------------------------------------------------
// AiScript

void AiScript::GoTo(pf::SceneObject* Target, pf::SceneObject* /*BagPos*/, int RecieverIndex) {
    TargetPos = Target;
    _RecieverIndex = RecieverIndex;
}

int AiScript::Received() const { return Collect ? Collect->CollectCount : 0; }

int AiScript::RestCount() {
    const int rest = Need - Received();
    ShowNeed(rest);
    return rest;
}

void AiScript::ShowNeed(int n) {
    if (pf::TextLabel* label = needText.Get()) label->SetText(std::to_string(n) + " x");
}

void AiScript::OnEnable() { StartRoutine(TheStart()); }

pf::Routine AiScript::TheStart() {
    if (OrderSigne) OrderSigne->SetActive(false);
    InitialPos = Owner().Position();
    ShowNeed(Need);
    co_await pf::WaitSeconds{kStartSeconds};
}

void AiScript::OnFrame() {
    if (Done) {
        if (Approach(InitialPos, kHomeReach)) {
            ArriveHome();
            return;
        }
    } else if (pf::SceneObject* target = TargetPos.Get()) {
        if (Approach(target->Position(), kSpotReach)) {
            if (!DropBag && OrderSigne) OrderSigne->SetActive(true);
            DropBag = true;
        }
    }
    if (pf::Animator* anim = Anim.Get()) {
        anim->SetFloat("StackCount", Collect ? float(Collect->Bricks.size()) : 0.0f);
    }
}

bool AiScript::Approach(pf::Vector3 goal, float reach) {
    const pf::Vector3 at = Owner().Position();
    Dist = pf::Distance(at, goal);
    const bool there = goal_.Reached(Agent.Get(), at, goal, reach);
    if (!there) Walk(goal);
    if (pf::Animator* anim = Anim.Get()) anim->SetFloat("Speed", there ? 0.0f : 1.0f);
    return there;
}

void AiScript::Walk(pf::Vector3 to) {
    if (pf::NavAgent* agent = Agent.Get()) goal_.Steer(*agent, to);
}

void AiScript::ArriveHome() {
    if (Collect) Collect->UseUpAll();
    Owner().SetActive(false);
    Drop.Reset();
    TargetPos.Reset();
    DropBag = false;
    Done = false;
    Taken = false;
}

void AiScript::EndDropping() {
    if (Received() <= 0 || end) return;
    StartRoutine(GoBackScenario());
    Owner().SetTag("Untagged");
    end = true;
}

const char* AiScript::Reaction() const {
    if (SausageTheknes) {
        const pf::SceneObject* first =
            Collect && !Collect->Bricks.empty() ? Collect->Bricks.front().Get() : nullptr;
        return first && first->Layer() == kSausageLayer ? "Kiss" : nullptr;
    }
    return Need - Received() <= 0 ? "Kiss" : "Angry";
}

pf::Routine AiScript::GoBackScenario() {
    if (OrderSigne) OrderSigne->SetActive(false);
    co_await pf::WaitSeconds{kBeforeReaction};
    const char* reaction = Reaction();
    if (reaction && ObjectPooler::Instance) {
        const pf::SceneObject& label = needText ? needText->Owner() : Owner();
        ObjectPooler::Instance->Instantiat(reaction,
                                           label.Position() + pf::Vector3{0, kReactionLift, 0});
    }
    const int waits = Received() * kWaitsPerElement;
    for (int i = 0; i < waits; ++i) co_await pf::WaitSeconds{kPerElementWait};
    co_await pf::WaitSeconds{kBeforeLeaving};
    if (OrderSigne) OrderSigne->SetActive(false);
    Done = true;
}

void AiScript::Describe(pf::Describer<AiScript>& d) {
    d.PF_FIELD(Agent)
        .PF_FIELD(Anim)
        .PF_FIELD(BagValue)
        .PF_FIELD(DropBag)
        .PF_FIELD(Done)
        .PF_FIELD(Taken)
        .PF_FIELD(OrderSigne)
        .PF_FIELD(Drop)
        .PF_FIELD(Reciever)
        .PF_FIELD(TargetPos)
        .PF_FIELD(CommissionPercentage)
        .PF_FIELD(_RecieverIndex)
        .PF_FIELD(Dist)
        .PF_FIELD(InitialPos)
        .PF_FIELD(AiHash)
        .PF_FIELD(needText)
        .PF_FIELD(Need)
        .PF_FIELD(Collect)
        .PF_FIELD(spowner)
        .PF_FIELD(SausageTheknes)
        .PF_FIELD(DynamicHolder)
        .PF_FIELD(end)
        .Op("GoTo", &AiScript::GoToSpot)
        .Op("RestCount", &AiScript::RestCount)
        .Op("EndDropping", &AiScript::EndDropping);
}
PF_REGISTER(AiScript);

// ---------------------------------------------------------------------------------------
// CustomerLine

void CustomerLine::OnFrame() {
    AiScript* customer = Current.Get();
    if (customer && !customer->Owner().ActiveSelf()) {
        Current.Reset();
        customer = nullptr;
        Timer = 0;
    }
    if (customer) {
        Watch(*customer);
        return;
    }
    Timer += pf::Time::DeltaTime();
    if (Timer >= Interval) SendNext();
}

void CustomerLine::SendNext() {
    const int n = int(Customers.size());
    for (int i = 0; i < n; ++i) {
        const int index = (next_ + i) % n;
        AiScript* customer = Customers[size_t(index)].Get();
        if (!customer || customer->Owner().ActiveSelf()) continue;
        next_ = index + 1;
        // Home again, it takes a new order.
        customer->end = false;
        customer->Owner().SetTag(CustomerTag);
        customer->Owner().SetActive(true);
        customer->GoTo(Spot.Get(), nullptr, index);
        Current = customer;
        lastCount_ = 0;
        idle_ = 0;
        return;
    }
}

void CustomerLine::Watch(AiScript& customer) {
    if (!customer.DropBag || customer.end) return;
    const int received = customer.Received();
    if (received != lastCount_) {
        lastCount_ = received;
        idle_ = 0;
        customer.RestCount();
    } else {
        idle_ += pf::Time::DeltaTime();
    }
    if (received >= customer.Need || (received > 0 && idle_ >= Patience)) {
        customer.EndDropping();
        if (customer.end) ++Served;
    }
}

void CustomerLine::Describe(pf::Describer<CustomerLine>& d) {
    d.PF_FIELD(Customers)
        .PF_FIELD(Spot)
        .PF_FIELD(Interval)
        .PF_FIELD(Patience)
        .PF_FIELD(CustomerTag)
        .PF_FIELD(Served)
        .PF_FIELD(Current)
        .PF_FIELD(Timer);
}
PF_REGISTER(CustomerLine);

// Every customer line's orders closed, and where its current customer is.
static void CustomerLines(const pf::Scene& scene, std::ostream& out) {
    for (CustomerLine* line : scene.FindComponents<CustomerLine>(true)) {
        pf::SummaryLabel(out, "customers")
            << scene.PathOf(line->Owner()) << ": " << line->Served << " served";
        if (const AiScript* c = line->Current.Get()) {
            out << ", " << c->Owner().Name() << " ";
            if (c->end) {
                out << "leaving";
            } else if (c->DropBag) {
                out << "at the spot, " << c->Received() << " of " << c->Need << " received";
            } else {
                out << "on the way";
            }
        }
        out << "\n";
    }
}
PF_SUMMARY(710, CustomerLines);
