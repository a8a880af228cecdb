#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Process/WorkBurst.hpp"

namespace kelto::testing {

// Stands in for glibc's heap while it lives and writes down what bursts of
// work ask of it: "keep", "restore", "trim".
class RecordingHeap final : public HeapControl {
public:
    RecordingHeap() : before_(WorkBurst::useHeapControl(*this)) {}
    ~RecordingHeap() override { WorkBurst::useHeapControl(before_); }
    RecordingHeap(const RecordingHeap&) = delete;
    RecordingHeap& operator=(const RecordingHeap&) = delete;

    void keepFreedMemory() override { add("keep"); }
    void restoreDefaults() override { add("restore"); }
    void giveBackFreePages() override { add("trim"); }

    std::vector<std::string> calls() const {
        const std::lock_guard guard(lock_);
        return calls_;
    }

private:
    void add(const char* call) {
        const std::lock_guard guard(lock_);
        calls_.emplace_back(call);
    }

    HeapControl& before_;
    mutable std::mutex lock_;
    std::vector<std::string> calls_;
};

}  // namespace kelto::testing
