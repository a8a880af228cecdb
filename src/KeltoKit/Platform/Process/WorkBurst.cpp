#include "KeltoKit/Platform/Process/WorkBurst.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "KeltoKit/Platform/Process/FreedMemory.hpp"

namespace kelto {
namespace {

struct Bursts {
    std::mutex lock;
    // All guarded by lock.
    int open = 0;
    std::vector<std::function<void()>> releases;
    HeapControl* heap = &glibcHeap();
    // open > 0, readable without the lock by the caches on every store.
    std::atomic<bool> active{false};
    // The burst of beginForProgram; guarded by programLock, which is taken
    // before lock when both are.
    std::mutex programLock;
    std::unique_ptr<WorkBurst> program;
};

Bursts& bursts() {
    // Never destroyed: a cache's static may end a burst as the program ends.
    static Bursts* const state = std::make_unique<Bursts>().release();
    return *state;
}

}  // namespace

WorkBurst::WorkBurst() {
    Bursts& state = bursts();
    const std::lock_guard guard(state.lock);
    if (state.open++ == 0) {
        state.heap->keepFreedMemory();
        state.active.store(true, std::memory_order_relaxed);
    }
}

WorkBurst::~WorkBurst() {
    Bursts& state = bursts();
    // Held through the release, so that a burst that begins meanwhile finds
    // the heap set for work, not for rest.
    const std::lock_guard guard(state.lock);
    if (--state.open > 0) {
        return;
    }
    state.active.store(false, std::memory_order_relaxed);
    for (const std::function<void()>& release : state.releases) {
        release();
    }
    state.heap->restoreDefaults();
    state.heap->giveBackFreePages();
}

void WorkBurst::settle() {
    Bursts& state = bursts();
    const std::lock_guard guard(state.lock);
    for (const std::function<void()>& release : state.releases) {
        release();
    }
    state.heap->giveBackFreePages();
}

bool WorkBurst::active() {
    return bursts().active.load(std::memory_order_relaxed);
}

void WorkBurst::atEnd(std::function<void()> release) {
    Bursts& state = bursts();
    const std::lock_guard guard(state.lock);
    state.releases.push_back(std::move(release));
}

void WorkBurst::beginForProgram() {
    Bursts& state = bursts();
    const std::lock_guard guard(state.programLock);
    if (!state.program) {
        state.program = std::make_unique<WorkBurst>();
    }
}

void WorkBurst::endForProgram() {
    Bursts& state = bursts();
    const std::lock_guard guard(state.programLock);
    state.program.reset();
}

HeapControl& WorkBurst::useHeapControl(HeapControl& control) {
    Bursts& state = bursts();
    const std::lock_guard guard(state.lock);
    HeapControl& before = *state.heap;
    state.heap = &control;
    return before;
}

}  // namespace kelto
