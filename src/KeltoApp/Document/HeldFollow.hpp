#pragma once

#include <optional>
#include <utility>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Document/Runtime.hpp"

namespace kelto::app {

// The follow that waits for the user's edits, and its task once the last
// edit closed. The user choosing where to be (another slide, target,
// language, look or view) drops both, also when the choice is what ends the
// edit: the choice stays, and only the agent's marks show where it works.
// A follow being applied is no longer held, so following never drops
// itself.
inline void dropHeldFollow(std::optional<ProjectModel::FollowStep>& held, PendingCallHandle& task) {
    if (held) {
        held.reset();
        task.reset();
    }
}

// Sets the follow that waits aside for its lifetime: the model moving off a
// slide, target or language that is gone is no choice of the user's.
class KeptFollow {
public:
    KeptFollow(std::optional<ProjectModel::FollowStep>& held, PendingCallHandle& task)
        : held_(held),
          task_(task),
          keptStep_(std::exchange(held, std::nullopt)),
          keptTask_(std::move(task)) {}
    ~KeptFollow() {
        held_ = std::move(keptStep_);
        task_ = std::move(keptTask_);
    }
    KeptFollow(const KeptFollow&) = delete;
    KeptFollow& operator=(const KeptFollow&) = delete;

private:
    std::optional<ProjectModel::FollowStep>& held_;
    PendingCallHandle& task_;
    std::optional<ProjectModel::FollowStep> keptStep_;
    PendingCallHandle keptTask_;
};

}  // namespace kelto::app
