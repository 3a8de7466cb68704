// Customers in the yard: an order received from a worker's stack, the reaction to a complete,
// short or wrong order and the pause after it, the walk home, and the customer line that
// sends its customers in turn and closes their orders.
#include "workers/customer.h"

#include <string>
#include <vector>

#include "platform/navigation/nav_agent.h"
#include "platform/render/widgets.h"
#include "yard.h"

namespace {

// Takes customers through an order: they walk to the spot, receive boxes from a worker's stack,
// react, pause and go home. Send brings a customer to the point where DropBag shows that it is
// ordering, Give unloads a worker into it, and EndDropping closes the order; after that Done marks
// the end of the pause, and the customer switches itself off at home. The last test makes none of
// these closing calls, because there a CustomerLine sends the customers and closes their orders.
class CustomerTest : public Yard {
protected:
    AiScript* Customer(const char* name) const { return Find(name)->GetComponent<AiScript>(); }

    // Sends the customer to the spot and waits until it orders there.
    void Send(AiScript* c) {
        c->Owner().SetActive(true);
        c->GoTo(Find("Spot"), nullptr, 0);
        ASSERT_TRUE(RunUntil([&] { return c->DropBag; }));
    }

    // A worker beside the spot that unloads n boxes (on `layer`) into the customer.
    void Give(AiScript* c, int n, int layer = 0) {
        AiMotor* giver =
            Hire({}, Taskrepeat::None, Find("Spot")->Position() + pf::Vector3{2, 0, 0});
        Load(giver, n);
        // The layer is set before the handover, since an order by kind is judged by the layer of
        // what arrives.
        for (const auto& box : giver->Collect->Bricks) box->SetLayer(layer);
        for (int i = 0; i < n; ++i) EXPECT_TRUE(giver->Collect->DropTo(&c->Owner()));
        EXPECT_EQ(giver->Carried(), 0);
    }

    bool Shown(const char* reaction) const {
        const PoolQueue& q = pooler->poolDictionary.at(reaction);
        // The reaction may be any object of its pool, so the whole queue is searched for an active
        // one.
        for (size_t i = 0; i < q.Size(); ++i) {
            if (q.At(i)->ActiveSelf()) return true;
        }
        return false;
    }
};

TEST_F(CustomerTest, ClosingAnOrderWithNothingReceivedChangesNothing) {
    AiScript* c = Customer("Customer1");
    Send(c);
    c->EndDropping();
    // Gives a delayed reaction or a walk home time to show itself, if the call had wrongly started
    // one.
    Run(2);
    EXPECT_FALSE(c->end);
    EXPECT_TRUE(c->Owner().CompareTag("Customer"));
    EXPECT_TRUE(Find("Customer1/Sign")->ActiveSelf()) << "the order stays open";
}

TEST_F(CustomerTest, ReactsToTheOrderPausesAndWalksHomeWithWhatItGot) {
    struct Case {
        const char* name;
        int given;
        bool byKind;
        int layer;
        const char* reaction;  // null: none
    };
    // An order is for 3. Counted, 3 boxes please and 2 anger. By kind, a single box decides
    // although 2 are still missing: layer 14 pleases, and layer 0 brings no reaction at all, not
    // even the angry one.
    const Case cases[] = {
        {"complete", 3, false, 0, "Kiss"},
        {"short", 2, false, 0, "Angry"},
        {"the wanted kind", 1, true, 14, "Kiss"},
        {"another kind", 1, true, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        AiScript* customer = Customer("Customer1");
        customer->SausageTheknes = c.byKind;
        // Noted before Send, while the customer still stands where it will have to return to.
        const pf::Vector3 home = customer->Owner().Position();
        Send(customer);
        Give(customer, c.given, c.layer);
        EXPECT_EQ(customer->RestCount(), 3 - c.given);
        EXPECT_EQ(Find("Customer1/Sign/Label")->GetComponent<pf::TextLabel>()->text,
                  std::to_string(3 - c.given) + " x");
        Run(0.5f);  // landed
        std::vector<pf::SceneObject*> got;
        // Noted before the walk home, which leaves the customer's stack empty.
        for (const auto& b : customer->Collect->Bricks) got.push_back(b.Get());
        customer->EndDropping();
        EXPECT_TRUE(customer->Owner().CompareTag("Untagged"));
        EXPECT_FALSE(Find("Customer1/Sign")->ActiveSelf());
        const double closed = Now();
        // The reaction comes only after the first half second, so the check waits for that and one
        // frame more.
        ASSERT_TRUE(RunUntil([&] { return Now() - closed >= 0.5 + kFrame; }));
        // The null test comes first because a std::string must not be built from a null pointer.
        EXPECT_EQ(Shown("Kiss"), c.reaction && std::string(c.reaction) == "Kiss");
        EXPECT_EQ(Shown("Angry"), c.reaction && std::string(c.reaction) == "Angry");
        ASSERT_TRUE(RunUntil([&] { return customer->Done; }));
        // Each of the ten short waits per element lasts at least a frame.
        EXPECT_NEAR(Now() - closed, 0.5 + c.given * 10 * kFrame + 0.5, 3 * kFrame);

        ASSERT_TRUE(RunUntil([&] { return !customer->Owner().ActiveSelf(); }));
        EXPECT_LE(pf::Distance(customer->Owner().Position(), home), 1.0f);
        EXPECT_FALSE(customer->DropBag);
        EXPECT_EQ(customer->TargetPos.Get(), nullptr);
        EXPECT_EQ(customer->Received(), 0);
        for (pf::SceneObject* box : got) EXPECT_FALSE(box->ActiveSelf()) << "used up";
    }
}

TEST_F(CustomerTest, TakesNoMoreThanItsStackHolds) {
    AiScript* c = Customer("Customer1");
    Send(c);
    AiMotor* giver = Hire({}, Taskrepeat::None, Find("Spot")->Position() + pf::Vector3{2, 0, 0});
    Load(giver, 4);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(giver->Collect->DropTo(&c->Owner()));
    // The customer holds 3, so the fourth box is refused and stays with the worker: 4 - 3 = 1.
    EXPECT_FALSE(giver->Collect->DropTo(&c->Owner()));
    EXPECT_EQ(giver->Carried(), 1);
    EXPECT_EQ(c->Received(), 3);
}

TEST_F(CustomerTest, TheLineSendsItsCustomersInTurnAndClosesTheirOrders) {
    Find("Line")->SetActive(true);
    auto* line = Find("Line")->GetComponent<CustomerLine>();
    AiScript* first = Customer("Customer1");
    AiScript* second = Customer("Customer2");
    ASSERT_TRUE(RunUntil([&] { return first->DropBag; }));
    EXPECT_FALSE(second->Owner().ActiveSelf());
    Give(first, 3);
    // A full order, 3 of 3, is closed by the line itself soon after the last box, without waiting
    // for Patience.
    ASSERT_TRUE(RunUntil([&] { return first->end; }, 2));
    EXPECT_EQ(line->Served, 1);

    ASSERT_TRUE(RunUntil([&] { return second->DropBag; }));
    EXPECT_FALSE(first->Owner().ActiveSelf()) << "home before the next one comes";
    // One box of three leaves the order open, so only the line's Patience can close it; it still
    // counts as served.
    Give(second, 1);
    const double given = Now();
    ASSERT_TRUE(RunUntil([&] { return second->end; }, 5));
    EXPECT_NEAR(Now() - given, line->Patience, 3 * kFrame) << "an unfinished order runs out";
    EXPECT_EQ(line->Served, 2);

    // After the second customer the turn goes back to the first, whose closed order must have been
    // reset: end is false again and the tag is back from Untagged.
    ASSERT_TRUE(RunUntil([&] { return first->DropBag; }));
    EXPECT_FALSE(first->end) << "back for a new order";
    EXPECT_TRUE(first->Owner().CompareTag("Customer"));
}

}  // namespace
