// Scheduling of timed and asynchronous routines.
//
// Each started routine has a record (index + generation) holding its outermost frame, the
// innermost suspended frame and what it waits on. Waiting lists hold (index, generation)
// pairs and are never searched: a stopped routine bumps its generation and its entries go
// stale, dropped when reached. Lists resumed as a whole are swapped with a second vector
// first, so a wait that begins while its list is being resumed lands in the next round;
// timed waits live in min-heaps and carry the pass they began in for the same guarantee.
// Once the vectors have grown, a frame allocates nothing.
//
// Nested routines: the parent's await_suspend resumes the child inline and returns
// !child.done(), so children that end at once cost no stack. When a child suspended in an
// earlier pass ends, Step resumes its parent from a loop rather than from the child's final
// suspend, so long chains of ending children never deepen the stack. Only Step resumes a
// record's frames, and a record is never destroyed while Step runs it: stopping a running
// routine marks it, and Step destroys it when control comes back.
#include "platform/scene/routine.h"

#include <algorithm>
#include <cassert>
#include <new>

namespace pf {

namespace routine_detail {
namespace {

// Frames up to kLargestClass bytes are kept by size class (multiples of kClassBytes) on
// per-thread free lists and handed out again; larger ones go to the heap each time. A
// frame is freed on the thread that made it, as routines never change threads.
constexpr std::size_t kClassBytes = 64;
constexpr std::size_t kLargestClass = 4096;
constexpr std::size_t kClasses = kLargestClass / kClassBytes;

struct FreeFrameNode {
    FreeFrameNode* next;
};

// Trivially destructible on purpose: frames of routines that end during the process's exit
// still have a list to go to. What the lists hold stays reachable and is the process's.
struct FrameLists {
    FreeFrameNode* heads[kClasses] = {};
};

thread_local FrameLists tFrames;

std::size_t ClassOf(std::size_t size) { return (size + kClassBytes - 1) / kClassBytes - 1; }

}  // namespace

void* AllocateFrame(std::size_t size) {
    if (size == 0 || size > kLargestClass) return ::operator new(size);
    const std::size_t c = ClassOf(size);
    if (FreeFrameNode* node = tFrames.heads[c]) {
        tFrames.heads[c] = node->next;
        return node;
    }
    return ::operator new((c + 1) * kClassBytes);
}

void FreeFrame(void* frame, std::size_t size) noexcept {
    if (size == 0 || size > kLargestClass) {
        ::operator delete(frame);
        return;
    }
    const std::size_t c = ClassOf(size);
    tFrames.heads[c] = new (frame) FreeFrameNode{tFrames.heads[c]};
}

size_t OwnerTable::Home(uint64_t key) const {
    // Keys are a generation over a slot index; mixing spreads neighbouring slots apart.
    return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & (entries_.size() - 1);
}

uint32_t* OwnerTable::Find(uint64_t key) {
    if (entries_.empty()) return nullptr;
    for (size_t i = Home(key);; i = (i + 1) & (entries_.size() - 1)) {
        if (entries_[i].key == key) return &entries_[i].value;
        if (entries_[i].key == 0) return nullptr;
    }
}

void OwnerTable::Insert(uint64_t key, uint32_t value) {
    if ((count_ + 1) * 2 > entries_.size()) Grow();
    size_t i = Home(key);
    while (entries_[i].key != 0) i = (i + 1) & (entries_.size() - 1);
    entries_[i] = {key, value};
    ++count_;
}

void OwnerTable::Erase(uint64_t key) {
    if (entries_.empty()) return;
    const size_t mask = entries_.size() - 1;
    size_t i = Home(key);
    while (entries_[i].key != key) {
        if (entries_[i].key == 0) return;
        i = (i + 1) & mask;
    }
    // Shift later entries of the run back over the hole, unless they already sit between
    // their home and the hole.
    for (size_t j = (i + 1) & mask; entries_[j].key != 0; j = (j + 1) & mask) {
        const size_t home = Home(entries_[j].key);
        if (((j - home) & mask) >= ((j - i) & mask)) {
            entries_[i] = entries_[j];
            i = j;
        }
    }
    entries_[i] = {};
    --count_;
}

void OwnerTable::Grow() {
    std::vector<Entry> old = std::move(entries_);
    entries_.assign(old.empty() ? 64 : old.size() * 2, {});
    count_ = 0;
    for (const Entry& e : old) {
        if (e.key != 0) Insert(e.key, e.value);
    }
}

}  // namespace routine_detail

namespace {

using routine_detail::TimedEntry;
using routine_detail::TimedQueue;
using routine_detail::WaitEntry;
using routine_detail::WaitList;

bool Later(const TimedEntry& a, const TimedEntry& b) {
    return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
}

void Push(TimedQueue& queue, const TimedEntry& entry) {
    queue.heap.push_back(entry);
    std::push_heap(queue.heap.begin(), queue.heap.end(), Later);
}

// Waits that began in this pass stay for the next one.
template <class IsWaiting, class Resume>
void ResumeAll(WaitList& list, uint64_t pass, IsWaiting isWaiting, Resume resume) {
    list.waiting.swap(list.resuming);
    for (size_t i = 0; i < list.resuming.size(); ++i) {
        WaitEntry entry = list.resuming[i];
        if (!isWaiting(entry.index, entry.generation)) continue;
        if (entry.pass == pass) {
            list.waiting.push_back(entry);
        } else {
            resume(entry.index);
        }
    }
    list.resuming.clear();
}

// Waits that began in this pass go back into the heap afterwards.
template <class IsWaiting, class Resume>
void ResumeDueEntries(TimedQueue& queue, std::vector<TimedEntry>& deferred, double now,
                      uint64_t pass, IsWaiting isWaiting, Resume resume) {
    std::vector<TimedEntry>& heap = queue.heap;
    while (!heap.empty() && heap.front().due <= now) {
        std::pop_heap(heap.begin(), heap.end(), Later);
        TimedEntry entry = heap.back();
        heap.pop_back();
        if (!isWaiting(entry.index, entry.generation)) {
            if (queue.stale > 0) --queue.stale;
        } else if (entry.pass == pass) {
            deferred.push_back(entry);
        } else {
            resume(entry.index);
        }
    }
    for (const TimedEntry& entry : deferred) Push(queue, entry);
    deferred.clear();
}

// A slot from the free list, else a new one at the end; both schedulers keep their slots so.
template <class Slot>
uint32_t TakeSlot(std::deque<Slot>& slots, uint32_t& freeHead) {
    const uint32_t index = freeHead;
    if (index != UINT32_MAX) {
        freeHead = slots[index].nextFree;
        return index;
    }
    slots.emplace_back();
    return static_cast<uint32_t>(slots.size() - 1);
}

}  // namespace

// ---- Routine ------------------------------------------------------------------------------

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (handle_) handle_.destroy();
        handle_ = std::exchange(other.handle_, {});
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

bool Routine::ChildAwaiter::await_suspend(Handle parent) noexcept {
    assert(child && "co_await of a routine that was already started or awaited");
    promise_type& p = parent.promise();
    promise_type& c = child.promise();
    c.scheduler = p.scheduler;
    c.slot = p.slot;
    c.parent = parent;
    child.resume();
    return !child.done();
}

void NextFrame::await_suspend(Routine::Handle h) const {
    h.promise().scheduler->Suspend(h, routine_detail::Wait::NextFrame);
}
void WaitSeconds::await_suspend(Routine::Handle h) const {
    h.promise().scheduler->SuspendTimed(h, routine_detail::Wait::Seconds, seconds);
}
void WaitRealSeconds::await_suspend(Routine::Handle h) const {
    h.promise().scheduler->SuspendTimed(h, routine_detail::Wait::RealSeconds, seconds);
}
void NextPhysicsStep::await_suspend(Routine::Handle h) const {
    h.promise().scheduler->Suspend(h, routine_detail::Wait::PhysicsStep);
}
void EndOfFrame::await_suspend(Routine::Handle h) const {
    h.promise().scheduler->Suspend(h, routine_detail::Wait::EndOfFrame);
}
bool WaitUntil::await_ready() const {
    assert(condition && "WaitUntil needs a condition");
    return condition();
}
void WaitUntil::await_suspend(Routine::Handle h) {
    RoutineScheduler& scheduler = *h.promise().scheduler;
    scheduler.slots_[h.promise().slot].condition = std::move(condition);
    scheduler.Suspend(h, routine_detail::Wait::Until);
}

bool RoutineHandle::IsRunning() const { return scheduler_ && scheduler_->IsRunning(*this); }

// ---- RoutineScheduler ---------------------------------------------------------------------

RoutineScheduler::~RoutineScheduler() {
    assert(!iterating_ && "a routine scheduler destroyed from inside one of its routines");
    StopAll();
}

RoutineHandle RoutineScheduler::Start(Routine routine, uint64_t ownerKey) {
    assert(routine.handle_ && "Start of a routine that was already started or awaited");
    if (!routine.handle_) return {};
    const uint32_t index = TakeSlot(slots_, freeHead_);
    Slot& s = slots_[index];
    s.top = s.leaf = std::exchange(routine.handle_, {});
    s.owner = ownerKey;
    s.live = true;
    Routine::promise_type& promise = s.top.promise();
    promise.scheduler = this;
    promise.slot = index;
    ++running_;
    LinkOwner(index);
    RoutineHandle handle(this, index, s.generation);
    Step(index);
    return handle;
}

bool RoutineScheduler::IsRunning(RoutineHandle h) const {
    if (h.scheduler_ != this || h.index_ >= slots_.size()) return false;
    const Slot& s = slots_[h.index_];
    return s.live && s.generation == h.generation_ && !s.stopRequested;
}

void RoutineScheduler::Stop(RoutineHandle h) {
    if (IsRunning(h)) StopSlot(h.index_);
}

void RoutineScheduler::StopOwner(uint64_t ownerKey) {
    // Stopping unlinks the record at once, so the head moves on even for running routines.
    for (uint32_t* head = ownerHeads_.Find(ownerKey); head; head = ownerHeads_.Find(ownerKey)) {
        StopSlot(*head);
    }
}

void RoutineScheduler::StopAll() {
    // Destructors of routine locals may start routines; sweep until nothing is left.
    for (bool again = true; again;) {
        again = false;
        for (uint32_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].live && !slots_[i].stopRequested) {
                StopSlot(i);
                again = true;
            }
        }
    }
}

void RoutineScheduler::ResumeFrame(double scaledTime, double unscaledTime) {
    assert(!iterating_ && "ResumeFrame called from inside a routine");
    iterating_ = true;
    if (!begun_) ++pass_;
    begun_ = false;
    scaledNow_ = scaledTime;
    unscaledNow_ = unscaledTime;
    ResumeList(nextFrame_, Wait::NextFrame, pass_);
    ResumeDue(seconds_, Wait::Seconds, scaledTime);
    ResumeDue(realSeconds_, Wait::RealSeconds, unscaledTime);
    ResumeConditions();
    iterating_ = false;
}

void RoutineScheduler::BeginFrame(double scaledTime, double unscaledTime) {
    ++pass_;
    begun_ = true;
    scaledNow_ = scaledTime;
    unscaledNow_ = unscaledTime;
}

void RoutineScheduler::ResumePhysicsStep() {
    assert(!iterating_ && "ResumePhysicsStep called from inside a routine");
    iterating_ = true;
    ResumeList(physicsStep_, Wait::PhysicsStep, routine_detail::kAnyPass);
    iterating_ = false;
}

void RoutineScheduler::ResumeEndOfFrame() {
    assert(!iterating_ && "ResumeEndOfFrame called from inside a routine");
    iterating_ = true;
    ResumeList(endOfFrame_, Wait::EndOfFrame, routine_detail::kAnyPass);
    iterating_ = false;
}

void RoutineScheduler::Suspend(Routine::Handle h, Wait kind) {
    uint32_t index = h.promise().slot;
    Slot& s = slots_[index];
    s.leaf = h;
    s.wait = kind;
    WaitList* list = kind == Wait::NextFrame     ? &nextFrame_
                     : kind == Wait::PhysicsStep ? &physicsStep_
                     : kind == Wait::EndOfFrame  ? &endOfFrame_
                                                 : &until_;
    list->waiting.push_back({index, s.generation, pass_});
}

void RoutineScheduler::SuspendTimed(Routine::Handle h, Wait kind, float seconds) {
    uint32_t index = h.promise().slot;
    Slot& s = slots_[index];
    s.leaf = h;
    s.wait = kind;
    double now = kind == Wait::Seconds ? scaledNow_ : unscaledNow_;
    double due = now + std::max(0.0, static_cast<double>(seconds));  // NaN waits no time
    Push(kind == Wait::Seconds ? seconds_ : realSeconds_,
         {due, pass_, sequence_++, index, s.generation});
}

void RoutineScheduler::Step(uint32_t index) {
    Slot& s = slots_[index];  // deque elements stay in place while routines start others
    Routine::Handle h = s.leaf;
    s.running = true;
    s.wait = Wait::None;
    for (;;) {
        h.resume();
        if (s.stopRequested || !h.done()) break;
        Routine::Handle parent = h.promise().parent;
        if (!parent) break;
        s.leaf = h = parent;  // the parent's await_resume destroys the ended child
    }
    s.running = false;
    if (s.stopRequested || s.top.done()) Release(index);
}

void RoutineScheduler::StopSlot(uint32_t index) {
    Slot& s = slots_[index];
    if (!s.live || s.stopRequested) return;
    if (!s.running) {
        Release(index);
        return;
    }
    s.stopRequested = true;
    --running_;
    UnlinkOwner(index);
}

void RoutineScheduler::Release(uint32_t index) {
    Slot& s = slots_[index];
    Routine::Handle leaf = s.leaf;
    std::function<bool()> condition = std::move(s.condition);
    Wait wait = s.wait;
    if (!s.stopRequested) --running_;
    UnlinkOwner(index);
    s = Slot{.generation = s.generation + 1, .nextFree = freeHead_};
    freeHead_ = index;
    if (wait == Wait::Seconds) NoteStale(seconds_, wait);
    if (wait == Wait::RealSeconds) NoteStale(realSeconds_, wait);
    // The record is free before any frame is destroyed: destructors of routine locals may
    // start or stop routines. Children go first, as they would on return.
    while (leaf) {
        Routine::Handle parent = leaf.promise().parent;
        leaf.destroy();
        leaf = parent;
    }
}

void RoutineScheduler::LinkOwner(uint32_t index) {
    Slot& s = slots_[index];
    if (uint32_t* head = ownerHeads_.Find(s.owner)) {
        s.ownerNext = *head;
        slots_[*head].ownerPrev = index;
        *head = index;
    } else {
        ownerHeads_.Insert(s.owner, index);
    }
    s.linked = true;
}

void RoutineScheduler::UnlinkOwner(uint32_t index) {
    Slot& s = slots_[index];
    if (!s.linked) return;
    if (s.ownerPrev != kNone) {
        slots_[s.ownerPrev].ownerNext = s.ownerNext;
    } else if (s.ownerNext != kNone) {
        *ownerHeads_.Find(s.owner) = s.ownerNext;
    } else {
        ownerHeads_.Erase(s.owner);
    }
    if (s.ownerNext != kNone) slots_[s.ownerNext].ownerPrev = s.ownerPrev;
    s.ownerPrev = s.ownerNext = kNone;
    s.linked = false;
}

bool RoutineScheduler::Waiting(uint32_t index, uint32_t generation, Wait kind) const {
    const Slot& s = slots_[index];
    return s.live && s.generation == generation && s.wait == kind && !s.stopRequested;
}

void RoutineScheduler::ResumeList(WaitList& list, Wait kind, uint64_t pass) {
    ResumeAll(
        list, pass, [&](uint32_t i, uint32_t g) { return Waiting(i, g, kind); },
        [&](uint32_t i) { Step(i); });
}

void RoutineScheduler::ResumeDue(TimedQueue& queue, Wait kind, double now) {
    ResumeDueEntries(
        queue, deferred_, now, pass_, [&](uint32_t i, uint32_t g) { return Waiting(i, g, kind); },
        [&](uint32_t i) { Step(i); });
}

void RoutineScheduler::ResumeConditions() {
    ResumeAll(
        until_, pass_, [&](uint32_t i, uint32_t g) { return Waiting(i, g, Wait::Until); },
        [&](uint32_t i) {
            Slot& s = slots_[i];
            s.running = true;  // a condition that stops its own routine must not free itself
            bool holds = s.condition();
            s.running = false;
            if (s.stopRequested) {
                Release(i);
            } else if (!holds) {
                until_.waiting.push_back({i, s.generation, pass_});
            } else {
                s.condition = nullptr;
                Step(i);
            }
        });
}

// Stale heap entries cost nothing until popped, but routines stopped during long waits
// could pile up; drop them all once they are the majority.
void RoutineScheduler::NoteStale(TimedQueue& queue, Wait kind) {
    if (++queue.stale < 64 || queue.stale * 2 < queue.heap.size()) return;
    std::erase_if(queue.heap,
                  [&](const TimedEntry& e) { return !Waiting(e.index, e.generation, kind); });
    std::make_heap(queue.heap.begin(), queue.heap.end(), Later);
    queue.stale = 0;
}

// ---- Async --------------------------------------------------------------------------------

Async::promise_type::promise_type() : scheduler(AsyncScheduler::Current()) {
    assert(scheduler && "an async routine was called with no current AsyncScheduler");
    slot = scheduler->Register(Handle::from_promise(*this));
}

Async::promise_type::~promise_type() { scheduler->Unregister(slot); }

void Delay::await_suspend(Async::Handle h) const {
    h.promise().scheduler->Suspend(h, routine_detail::Wait::Delay, milliseconds);
}
void Yield::await_suspend(Async::Handle h) const {
    h.promise().scheduler->Suspend(h, routine_detail::Wait::Yield, 0);
}

// ---- AsyncScheduler -----------------------------------------------------------------------

AsyncScheduler::~AsyncScheduler() {
    assert(!iterating_ && "an async scheduler destroyed from inside one of its routines");
    Teardown();
    if (current_ == this) current_ = nullptr;
}

void AsyncScheduler::Resume(double unscaledMilliseconds) {
    assert(!iterating_ && "Resume called from inside an async routine");
    iterating_ = true;
    if (!begun_) ++pass_;
    begun_ = false;
    now_ = unscaledMilliseconds;
    auto yieldWaiting = [&](uint32_t i, uint32_t g) { return Waiting(i, g, Wait::Yield); };
    auto delayWaiting = [&](uint32_t i, uint32_t g) { return Waiting(i, g, Wait::Delay); };
    auto step = [&](uint32_t i) { Step(i); };
    ResumeAll(yields_, pass_, yieldWaiting, step);
    ResumeDueEntries(delays_, deferred_, now_, pass_, delayWaiting, step);
    iterating_ = false;
}

void AsyncScheduler::BeginFrame(double unscaledMilliseconds) {
    ++pass_;
    begun_ = true;
    now_ = unscaledMilliseconds;
}

void AsyncScheduler::Teardown() {
    // Destructors of async locals may call more async routines; sweep until nothing is left.
    for (bool again = true; again;) {
        again = false;
        for (uint32_t i = 0; i < slots_.size(); ++i) {
            Slot& s = slots_[i];
            if (!s.live) continue;
            if (s.running) {
                s.doomed = true;
            } else {
                s.handle.destroy();
                again = true;
            }
        }
    }
    if (count_ == 0) {
        yields_.waiting.clear();
        delays_.heap.clear();
    }
}

uint32_t AsyncScheduler::Register(Async::Handle h) {
    const uint32_t index = TakeSlot(slots_, freeHead_);
    Slot& s = slots_[index];
    s.handle = h;
    s.live = true;
    s.running = true;  // its first step runs now, inside the call
    ++count_;
    return index;
}

void AsyncScheduler::Unregister(uint32_t index) {
    Slot& s = slots_[index];
    s = Slot{.generation = s.generation + 1, .nextFree = freeHead_};
    freeHead_ = index;
    --count_;
}

void AsyncScheduler::Suspend(Async::Handle h, Wait kind, int milliseconds) {
    uint32_t index = h.promise().slot;
    Slot& s = slots_[index];
    s.running = false;
    s.wait = kind;
    if (kind == Wait::Yield) {
        yields_.waiting.push_back({index, s.generation, pass_});
    } else {
        double due = now_ + std::max(0, milliseconds);
        Push(delays_, {due, pass_, sequence_++, index, s.generation});
    }
}

bool AsyncScheduler::Waiting(uint32_t index, uint32_t generation, Wait kind) const {
    const Slot& s = slots_[index];
    return s.live && s.generation == generation && s.wait == kind;
}

// A doomed routine (torn down from inside its own step) is destroyed instead of resumed.
void AsyncScheduler::Step(uint32_t index) {
    Slot& s = slots_[index];
    if (s.doomed) {
        s.handle.destroy();
        return;
    }
    uint32_t generation = s.generation;
    s.running = true;
    s.wait = Wait::None;
    s.handle.resume();
    if (s.generation != generation) return;  // it ended and its frame is gone
    s.running = false;
    if (s.doomed) s.handle.destroy();
}

}  // namespace pf
