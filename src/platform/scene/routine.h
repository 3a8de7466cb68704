// Timed routines and asynchronous routines, written as C++20 coroutines.
//
// A timed routine (return type Routine) belongs to a scene object, identified here only by
// an owner key, and waits on the points of the frame: the next routine pass, seconds of
// scaled or real time, the next physics step, the end of the frame, a condition, or another
// routine that it runs to its end. RoutineScheduler runs its first step inside Start and
// resumes it from the frame-order entry points the scene calls.
//
// An asynchronous routine (return type Async) belongs to no object: calling it runs it up
// to its first wait, and AsyncScheduler::Current() resumes it after a number of
// milliseconds of unscaled time or one frame, until it ends or the scene is torn down.
//
// A stopped or torn-down routine is destroyed and never resumes. Everything runs on one
// thread. Handles and routines must not outlive the scheduler that runs them.
//
// Coroutine frames come from per-thread free lists by size class, so a routine started
// again and again (a shot, a bar animation) reuses the memory of one that ended instead of
// going to the heap each time.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

namespace pf {

class RoutineScheduler;
class AsyncScheduler;

namespace routine_detail {
void* AllocateFrame(std::size_t size);
void FreeFrame(void* frame, std::size_t size) noexcept;
// Both promise types take their frames through these.
struct RecycledFrame {
    static void* operator new(std::size_t size) { return AllocateFrame(size); }
    static void operator delete(void* frame, std::size_t size) noexcept { FreeFrame(frame, size); }
};
}  // namespace routine_detail

// A timed routine. Move-only: owns its coroutine frame until it is started or awaited.
class Routine {
public:
    struct promise_type : routine_detail::RecycledFrame {
        RoutineScheduler* scheduler = nullptr;
        uint32_t slot = 0;                           // scheduler record of the outermost routine
        std::coroutine_handle<promise_type> parent;  // set while awaited by another routine

        Routine get_return_object() noexcept {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        [[noreturn]] void unhandled_exception() noexcept { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    // `co_await child` runs the child's first step at once; the parent continues when the
    // child ends (in the same pass). Stopping the parent destroys the child first.
    struct ChildAwaiter {
        Handle child;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(Handle parent) noexcept;
        void await_resume() noexcept { child.destroy(); }
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    explicit operator bool() const { return static_cast<bool>(handle_); }
    ChildAwaiter operator co_await() && noexcept { return {std::exchange(handle_, {})}; }

private:
    friend class RoutineScheduler;
    explicit Routine(Handle h) : handle_(h) {}
    Handle handle_;
};

// Awaitables of a timed routine. Each suspends until the scheduler entry point named.
struct NextFrame {  // the next ResumeFrame call after the wait began
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
struct WaitSeconds {  // the first later ResumeFrame whose scaled time >= wait start + seconds
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
struct WaitRealSeconds {  // the same against unscaled time
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
struct NextPhysicsStep {  // the next ResumePhysicsStep call
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
struct EndOfFrame {  // the next ResumeEndOfFrame call
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
// Does not suspend when the condition already holds; otherwise checked in every later
// ResumeFrame pass. The scheduler keeps the condition while the routine waits.
// GCC 12 destroys twice any temporary of an aggregate or closure type with non-trivial
// members that appears in a co_await operand (the constructor below keeps WaitUntil itself
// out of that class). So a condition lambda written inline may capture only trivially
// destructible values (pointers, this, numbers, Refs); name it first when it captures more.
struct WaitUntil {
    std::function<bool()> condition;
    explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
    bool await_ready() const;
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

// Weak handle to a started routine: reads as not running once it ended or was stopped.
class RoutineHandle {
public:
    RoutineHandle() = default;
    bool IsRunning() const;
    friend bool operator==(const RoutineHandle&, const RoutineHandle&) = default;

private:
    friend class RoutineScheduler;
    RoutineHandle(const RoutineScheduler* s, uint32_t index, uint32_t generation)
        : scheduler_(s), index_(index), generation_(generation) {}
    const RoutineScheduler* scheduler_ = nullptr;
    uint32_t index_ = 0;
    uint32_t generation_ = 0;
};

namespace routine_detail {
struct WaitEntry {
    uint32_t index, generation;
    uint64_t pass;  // frame during which the wait began
};
constexpr uint64_t kAnyPass = UINT64_MAX;  // lists resumed whenever their point comes
// Waits resumed all at once; entries added while one list is resumed go to the other.
struct WaitList {
    std::vector<WaitEntry> waiting, resuming;
};
struct TimedEntry {
    double due;         // seconds (timed routines) or milliseconds (async routines)
    uint64_t pass;      // resume pass during which the wait began; never resumed in that pass
    uint64_t sequence;  // equal due times resume in the order the waits began
    uint32_t index, generation;
};
// Min-heap on due. Stopped routines leave stale entries behind, dropped when popped or
// all at once when they outnumber the live ones.
struct TimedQueue {
    std::vector<TimedEntry> heap;
    size_t stale = 0;
};
// Owner key -> first routine record of that owner: open addressing with linear probing and
// backward-shift deletion, so inserting and erasing reuse the table and allocate only when it
// grows. Key 0 marks an empty entry (owner keys are never 0).
class OwnerTable {
public:
    uint32_t* Find(uint64_t key);
    void Insert(uint64_t key, uint32_t value);  // the key must not be present
    void Erase(uint64_t key);

private:
    struct Entry {
        uint64_t key = 0;
        uint32_t value = 0;
    };
    size_t Home(uint64_t key) const;
    void Grow();
    std::vector<Entry> entries_;
    size_t count_ = 0;
};
enum class Wait : uint8_t {
    None,
    NextFrame,
    Seconds,
    RealSeconds,
    PhysicsStep,
    EndOfFrame,
    Until,
    Delay,
    Yield
};
}  // namespace routine_detail

class RoutineScheduler {
public:
    RoutineScheduler() = default;
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;
    ~RoutineScheduler();  // stops every routine

    // Runs the routine's first step at once, inside this call. ownerKey identifies the
    // scene object that owns it (StopOwner stops all of them).
    RoutineHandle Start(Routine routine, uint64_t ownerKey);
    // Destroys the routine and the routines it awaits. A routine stopped from inside its own
    // step (directly or through a routine it started) runs on to its next wait or its end
    // and is destroyed there without resuming.
    void Stop(RoutineHandle h);
    void StopOwner(uint64_t ownerKey);
    void StopAll();

    // Frame-order entry points, called by the scene. ResumeFrame resumes next-frame waits,
    // then due scaled-seconds waits, then due real-seconds waits, then conditions that hold.
    // A wait that began inside a pass is never resumed in the same pass.
    void ResumeFrame(double scaledTime, double unscaledTime);
    // Marks the start of a frame (the scene calls it first thing): waits that begin during
    // this frame, in its hooks or its routine pass, resume in a later frame's pass, and
    // seconds count from this frame's time. Without it each ResumeFrame starts a frame.
    void BeginFrame(double scaledTime, double unscaledTime);
    void ResumePhysicsStep();
    void ResumeEndOfFrame();

    size_t RunningCount() const { return running_; }
    bool IsRunning(RoutineHandle h) const;

private:
    friend struct NextFrame;
    friend struct WaitSeconds;
    friend struct WaitRealSeconds;
    friend struct NextPhysicsStep;
    friend struct EndOfFrame;
    friend struct WaitUntil;
    using Wait = routine_detail::Wait;
    using WaitEntry = routine_detail::WaitEntry;
    using TimedQueue = routine_detail::TimedQueue;
    static constexpr uint32_t kNone = UINT32_MAX;

    struct Slot {
        Routine::Handle top{};   // outermost frame
        Routine::Handle leaf{};  // innermost suspended frame, the one to resume
        std::function<bool()> condition{};
        uint64_t owner = 0;
        uint32_t generation = 1;
        uint32_t ownerPrev = kNone, ownerNext = kNone, nextFree = kNone;
        Wait wait = Wait::None;
        bool live = false, running = false, stopRequested = false, linked = false;
    };

    void Suspend(Routine::Handle h, Wait kind);
    void SuspendTimed(Routine::Handle h, Wait kind, float seconds);
    void Step(uint32_t index);
    void StopSlot(uint32_t index);
    void Release(uint32_t index);
    void LinkOwner(uint32_t index);
    void UnlinkOwner(uint32_t index);
    bool Waiting(uint32_t index, uint32_t generation, Wait kind) const;
    void ResumeList(routine_detail::WaitList& list, Wait kind, uint64_t pass);
    void ResumeDue(TimedQueue& queue, Wait kind, double now);
    void ResumeConditions();
    void NoteStale(TimedQueue& queue, Wait kind);

    std::deque<Slot> slots_;  // a deque keeps records in place while routines start others
    uint32_t freeHead_ = kNone;
    size_t running_ = 0;
    routine_detail::OwnerTable ownerHeads_;
    routine_detail::WaitList nextFrame_, physicsStep_, endOfFrame_, until_;
    TimedQueue seconds_, realSeconds_;
    std::vector<routine_detail::TimedEntry> deferred_;
    double scaledNow_ = 0, unscaledNow_ = 0;
    uint64_t pass_ = 0, sequence_ = 0;
    bool iterating_ = false;
    bool begun_ = false;
};

// A fire-and-forget asynchronous routine. Calling it runs it up to its first wait; it
// registers with AsyncScheduler::Current(), which must be set.
class Async {
public:
    struct promise_type : routine_detail::RecycledFrame {
        AsyncScheduler* scheduler;
        uint32_t slot;

        promise_type();
        ~promise_type();
        Async get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        [[noreturn]] void unhandled_exception() noexcept { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;
};

struct Delay {  // the first later Resume whose time >= wait start + milliseconds
    int milliseconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Async::Handle h) const;
    void await_resume() const noexcept {}
};
struct Yield {  // the next Resume call
    bool await_ready() const noexcept { return false; }
    void await_suspend(Async::Handle h) const;
    void await_resume() const noexcept {}
};

class AsyncScheduler {
public:
    AsyncScheduler() = default;
    AsyncScheduler(const AsyncScheduler&) = delete;
    AsyncScheduler& operator=(const AsyncScheduler&) = delete;
    ~AsyncScheduler();  // tears down; no longer current

    static AsyncScheduler* Current() { return current_; }
    static void SetCurrent(AsyncScheduler* scheduler) { current_ = scheduler; }

    // Called once per frame, between frames: resumes yields, then due delays.
    void Resume(double unscaledMilliseconds);
    // Frame start, as RoutineScheduler::BeginFrame: waits begun in this frame resume later.
    void BeginFrame(double unscaledMilliseconds);
    // Destroys every suspended async routine. One that calls Teardown from its own step is
    // destroyed at its next wait instead, without resuming.
    void Teardown();
    size_t Count() const { return count_; }

private:
    friend struct Async::promise_type;
    friend struct Delay;
    friend struct Yield;
    using Wait = routine_detail::Wait;
    static constexpr uint32_t kNone = UINT32_MAX;

    struct Slot {
        Async::Handle handle{};
        uint32_t generation = 1;
        uint32_t nextFree = kNone;
        Wait wait = Wait::None;
        bool live = false, running = false, doomed = false;
    };

    uint32_t Register(Async::Handle h);
    void Unregister(uint32_t index);
    void Suspend(Async::Handle h, Wait kind, int milliseconds);
    bool Waiting(uint32_t index, uint32_t generation, Wait kind) const;
    void Step(uint32_t index);

    static inline AsyncScheduler* current_ = nullptr;
    std::deque<Slot> slots_;
    uint32_t freeHead_ = kNone;
    size_t count_ = 0;
    routine_detail::WaitList yields_;
    routine_detail::TimedQueue delays_;
    std::vector<routine_detail::TimedEntry> deferred_;
    double now_ = 0;
    uint64_t pass_ = 0, sequence_ = 0;
    bool iterating_ = false;
    bool begun_ = false;
};

}  // namespace pf
