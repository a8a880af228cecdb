#pragma once

#include <cstdint>
#include <functional>

namespace kelto {

// What a process tells the C library's heap as bursts of work begin and end.
// The process's own is glibc's (FreedMemory.hpp); a test puts one of its own
// in its place to see what is asked.
class HeapControl {
public:
    virtual ~HeapControl() = default;
    // Keep what is freed for the next allocations instead of handing it back.
    virtual void keepFreedMemory() = 0;
    // Back to the library's own settings.
    virtual void restoreDefaults() = 0;
    // Hand every whole free page back to the system.
    virtual void giveBackFreePages() = 0;
};

// A burst of heavy work: an export, a call of the MCP server. Such work
// renders on every core at once, and it runs fastest when freed memory is
// kept for reuse and the process-wide caches may hold an export's worth of
// images. A program that stays up (the editor, `kelto mcp`) must not keep
// all that once the work is over, so while any burst is open the heap keeps
// freed memory and the caches grow to their budgets for work, and when the
// last open burst ends the caches and pools shrink to what they keep at
// rest, the heap's settings are restored and its free pages handed back.
//
// Bursts nest and overlap on any threads: two exports at once, the editor
// rendering while it exports. Only the end of the last one releases, and a
// burst that begins meanwhile waits for the release to finish, so that it
// never runs with the settings of rest.
class WorkBurst {
public:
    WorkBurst();
    ~WorkBurst();
    WorkBurst(const WorkBurst&) = delete;
    WorkBurst& operator=(const WorkBurst&) = delete;

    // Whether a burst is open now, on any thread.
    static bool active();

    // Adds a step that the end of every last burst runs, before the heap is
    // trimmed: a cache shrinking to its budget at rest. Steps run one at a
    // time, in the order they were added, and must not throw nor begin a
    // burst. They stay for the life of the process.
    static void atEnd(std::function<void()> release);

    // Between two parts of the open bursts that share few pictures, such as
    // the looks of one export: the caches shrink to what they keep at rest
    // and the heap's free pages go back, while the heap stays set for work
    // and the caches grow again as the next part stores. Else each part
    // would run on top of the pictures and freed memory of the one before,
    // and an export of every look would peak higher with each look.
    static void settle();

    // Has bursts tell `control` instead of glibc; answers the control used
    // before. For tests.
    static HeapControl& useHeapControl(HeapControl& control);

    // A program that does one piece of work and ends (`kelto export`, `kelto
    // render`) is one burst from its start to its exit. Resting when an
    // export ends would trim pages and empty caches just before the exit
    // hands all of it back at once, or, where work follows, only for the
    // next step to take them again at the cost of page faults on every
    // thread. Call first thing in main; calling again does nothing.
    static void beginForProgram();
    // Ends the burst of `beginForProgram`, for a program that turns out to
    // stay up (`kelto mcp`): from then on it rests between its own bursts.
    // Does nothing when none was begun.
    static void endForProgram();
};

// A byte budget of a process-wide cache: one while heavy work runs, a
// smaller one at rest.
struct ByteBudget {
    std::int64_t duringWork = 0;
    std::int64_t atRest = 0;

    // The budget of this moment.
    std::int64_t now() const { return WorkBurst::active() ? duringWork : atRest; }
};

}  // namespace kelto
