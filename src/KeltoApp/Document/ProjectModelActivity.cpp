// The agent's activity log: the feed of ended calls, the calls in progress,
// and following the agent to what it works on.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {

namespace {

// The opening shows the recent past; a running window keeps a little more.
constexpr std::size_t feedAtOpen = 40;
constexpr std::size_t feedLimit = 60;
// How many applied events are remembered to tell a replayed log. The engine
// keeps its log to 200 lines, so this spans many compactions.
constexpr std::size_t seenLimit = 4096;
// A call whose end never comes (the server was stopped) is dropped this long
// after it started.
constexpr std::chrono::duration<double> staleCall(120.0);
constexpr double sweepSlack = 0.5;

bool hasEnded(const ActivityEvent& event) {
    return event.phase != ActivityEvent::Phase::started;
}

template <typename Entries>
void keepNewest(Entries& entries, std::size_t count) {
    if (entries.size() > count) {
        entries.erase(entries.begin(),
                      entries.begin() + static_cast<std::ptrdiff_t>(entries.size() - count));
    }
}

}  // namespace

// A call the log shows started but not ended is not taken as running: it may
// have ended long ago without its end being written.
void ProjectModel::readActivityAtOpen() {
    ActivityLog::ReadResult read = activityLog_.read();
    activityOffset_ = read.cursor;
    for (const ActivityEvent& event : read.events) {
        noteSeen(event);
        if (hasEnded(event)) {
            feed_.push_back(event);
        }
    }
    keepNewest(feed_, feedAtOpen);
    if (!read.events.empty()) {
        agentName_ = read.events.back().agent;
    }
}

bool ProjectModel::noteSeen(const ActivityEvent& event) {
    std::pair<std::string, ActivityEvent::Phase> key{event.id, event.phase};
    if (!seenEvents_.insert(key).second) {
        return false;
    }
    seenOrder_.push_back(std::move(key));
    if (seenOrder_.size() > seenLimit) {
        seenEvents_.erase(seenOrder_.front());
        seenOrder_.pop_front();
    }
    return true;
}

void ProjectModel::readActivity() {
    ActivityLog::ReadResult read = activityLog_.read(activityOffset_);
    activityOffset_ = read.cursor;
    bool feedChanged = false;
    for (const ActivityEvent& event : read.events) {
        // A log read again from its start (compacted, or replaced) brings
        // back what was applied already: it is skipped whole.
        if (!noteSeen(event)) {
            continue;
        }
        assign(agentName_, event.agent, Field::agentName);
        assign(lastAgentEvent_, std::optional(event.time), Field::lastAgentEvent);
        if (!hasEnded(event)) {
            // The agent's clock may run ahead of ours: a call never counts as
            // started later than the editor read it, or it would run for ever.
            ActivityEvent running = event;
            running.time = std::min(event.time, runtime_.now());
            inflight_[event.id] = std::move(running);
            announce(Field::inflight);
            follow(event);
            continue;
        }
        if (inflight_.erase(event.id) > 0) {
            announce(Field::inflight);
        }
        feed_.push_back(event);
        feedChanged = true;
        if (event.phase == ActivityEvent::Phase::failed && event.error) {
            showToast(event.agent + ": " + *event.error, true);
        }
    }
    if (feedChanged) {
        keepNewest(feed_, feedLimit);
        announce(Field::feed);
    }
    sweepStaleCalls();
}

void ProjectModel::follow(const ActivityEvent& event) {
    if (!followAgent_) {
        return;
    }
    const Project& shown = *project_;
    FollowStep step;
    if (event.target && std::ranges::find(shown.targets, *event.target) != shown.targets.end()) {
        step.target = *event.target;
    }
    if (event.locale && std::ranges::find(shown.locales, *event.locale) != shown.locales.end()) {
        step.locale = *event.locale;
    }
    const bool onSlide = event.slide && (shown.slide(*event.slide) || shown.creative(*event.slide));
    if (onSlide) {
        step.slide = *event.slide;
    } else if (event.tool == "render_overview") {
        step.mode = event.summary == ActivityEvent::comparedLooks ? Mode::looks : Mode::overview;
    }
    takeFollow(step, true);
    // Also while the follow waits: the marks show where the agent works.
    if (onSlide) {
        std::map<std::string, ActivityTime> touched = agentTouched_;
        touched[*event.slide] = runtime_.now();
        assign(agentTouched_, std::move(touched), Field::agentTouched);
        clearTouchedLater();
    }
}

// A follow that waits takes each later one in, as if each had been followed
// in turn.
void ProjectModel::takeFollow(const FollowStep& step, bool newRevision) {
    if (userEdits_.empty() && !heldFollow_) {
        applyFollow(step, newRevision);
        return;
    }
    FollowStep held = heldFollow_.value_or(FollowStep{});
    if (step.target) {
        held.target = step.target;
    }
    if (step.locale) {
        held.locale = step.locale;
    }
    if (step.slide) {
        held.slide = step.slide;
        held.mode.reset();
    }
    if (step.mode) {
        held.mode = step.mode;
    }
    heldFollow_ = std::move(held);
}

// What the step names is looked up again: a follow that waited may find a
// slide, target or language gone.
void ProjectModel::applyFollow(const FollowStep& step, bool newRevision) {
    if (newRevision) {
        ++agentRevision_;
        announce(Field::agentRevision);
    }
    const Project& shown = *project_;
    if (step.target && std::ranges::find(shown.targets, *step.target) != shown.targets.end()) {
        setTargetID(*step.target);
    }
    if (step.locale && std::ranges::find(shown.locales, *step.locale) != shown.locales.end()) {
        setLocale(*step.locale);
    }
    const bool onSlide = step.slide && (shown.slide(*step.slide) || shown.creative(*step.slide));
    if (onSlide) {
        setSelection(*step.slide);
    }
    if (step.mode) {
        setMode(*step.mode);
    } else if (onSlide) {
        setMode(Mode::slide);
    }
}

void ProjectModel::setUserEdit(UserEdit edit, bool open) {
    if (open) {
        userEdits_.insert(edit);
        heldFollowTask_.reset();
        return;
    }
    if (userEdits_.erase(edit) == 0 || !userEdits_.empty()) {
        return;
    }
    openSteps_.clear();
    if (!heldFollow_) {
        return;
    }
    heldFollowTask_ = runtime_.after(0, [this] {
        if (!userEdits_.empty() || !heldFollow_) {
            return;
        }
        const FollowStep step = *std::exchange(heldFollow_, std::nullopt);
        if (followAgent_) {
            applyFollow(step, true);
        }
    });
}

// One timer serves every call in progress: it is due when the oldest turns
// stale. The delay is held to its normal range, so that no stamp overflows
// the timer.
void ProjectModel::sweepStaleCalls() {
    const ActivityTime now = runtime_.now();
    const auto stale = [&](const auto& entry) { return now - entry.second.time >= staleCall; };
    if (std::erase_if(inflight_, stale) > 0) {
        announce(Field::inflight);
    }
    inflightSweep_.reset();
    if (inflight_.empty()) {
        return;
    }
    const auto oldest = std::ranges::min_element(
        inflight_, {}, [](const auto& entry) { return entry.second.time; });
    const double age = (now - oldest->second.time).count();
    const double delay = staleCall.count() - age + sweepSlack;
    const double shortest = sweepSlack;
    const double longest = staleCall.count() + sweepSlack;
    inflightSweep_ =
        runtime_.after(std::isfinite(delay) ? std::clamp(delay, shortest, longest) : longest,
                       [this] { sweepStaleCalls(); });
}

// Of two calls started at the same moment, the one first by id: any
// fixed choice will do, as long as it does not flicker between reads.
std::optional<ActivityEvent> ProjectModel::currentAgentAction() const {
    const auto latest = std::ranges::max_element(
        inflight_, {}, [](const auto& entry) { return entry.second.time; });
    return latest == inflight_.end() ? std::nullopt : std::optional(latest->second);
}

}  // namespace kelto::app
