// Event: subscribers run in subscription order, and changes made during a raise leave that
// raise alone and apply from the next one; an event with arguments hands each subscriber
// those of its own raise.
#include "platform/base/event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Subscribers a, b and c; b runs the case's change during the first raise only.
struct ChangeCase {
    const char* what;
    void (*change)(pf::Event& event, Calls& calls, const int* owners, uint64_t bId);
    Calls second;  // the first raise is always a, b, c
};

TEST(Event, ChangesDuringARaiseApplyFromTheNextRaise) {
    const ChangeCase cases[] = {
        {"nothing", [](pf::Event&, Calls&, const int*, uint64_t) {}, {"a", "b", "c"}},
        {"b leaves",
         [](pf::Event& e, Calls&, const int* o, uint64_t) { e.Unsubscribe(&o[1]); },
         {"a", "c"}},
        {"b leaves by id",
         [](pf::Event& e, Calls&, const int*, uint64_t id) { e.Unsubscribe(id); },
         {"a", "c"}},
        {"b removes c, still to run",
         [](pf::Event& e, Calls&, const int* o, uint64_t) { e.Unsubscribe(&o[2]); },
         {"a", "b"}},
        {"b removes a, already run",
         [](pf::Event& e, Calls&, const int* o, uint64_t) { e.Unsubscribe(&o[0]); },
         {"b", "c"}},
        {"b adds d",
         [](pf::Event& e, Calls& calls, const int* o, uint64_t) {
             e.Subscribe(&o[3], [&calls] { calls.push_back("d"); });
         },
         {"a", "b", "c", "d"}},
        {"b clears", [](pf::Event& e, Calls&, const int*, uint64_t) { e.Clear(); }, {}},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        pf::Event event;
        Calls calls;
        const int owners[4] = {};
        bool changed = false;
        event.Subscribe(&owners[0], [&] { calls.push_back("a"); });
        uint64_t bId = 0;
        bId = event.Subscribe(&owners[1], [&] {
            calls.push_back("b");
            if (!changed) c.change(event, calls, owners, bId);
            changed = true;
        });
        event.Subscribe(&owners[2], [&] { calls.push_back("c"); });

        event.Raise();
        EXPECT_EQ(calls, (Calls{"a", "b", "c"}));
        calls.clear();
        event.Raise();
        EXPECT_EQ(calls, c.second);
    }
}

TEST(Event, UnsubscribingAnOwnerRemovesAllItsSubscriptions) {
    pf::Event event;
    Calls calls;
    int one = 0, two = 0;
    event.Subscribe(&one, [&] { calls.push_back("one/1"); });
    event.Subscribe(&two, [&] { calls.push_back("two"); });
    event.Subscribe(&one, [&] { calls.push_back("one/2"); });
    event();
    EXPECT_EQ(calls, (Calls{"one/1", "two", "one/2"}));

    event.Unsubscribe(&one);
    calls.clear();
    event();
    EXPECT_EQ(calls, Calls{"two"});
    EXPECT_EQ(event.Count(), 1u);
}

TEST(Event, ArgumentsReachEverySubscriberOfTheirOwnRaise) {
    pf::EventOf<int, std::string> event;
    Calls calls;
    int owner = 0;
    event.Subscribe(&owner, [&](int n, const std::string& s) {
        calls.push_back("a" + std::to_string(n) + s);
        if (n == 1) event.Raise(2, "in");  // a raise inside a raise
    });
    event.Subscribe(&owner,
                    [&](int n, std::string s) { calls.push_back("b" + std::to_string(n) + s); });
    event(1, "out");
    EXPECT_EQ(calls, (Calls{"a1out", "a2in", "b2in", "b1out"}));

    event.Unsubscribe(&owner);
    calls.clear();
    event.Raise(3, "");
    EXPECT_TRUE(calls.empty());
}

}  // namespace
