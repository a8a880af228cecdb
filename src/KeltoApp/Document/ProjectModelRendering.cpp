// What the views recorded of their renders, and the issues under a slide.
#include <algorithm>
#include <set>

#include "KeltoKit/Lint/Linter.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {

namespace {

std::string joinedKey(std::string_view id, std::string_view target, std::string_view locale) {
    std::string key(id);
    key += '|';
    key += target;
    key += '|';
    key += locale;
    return key;
}

template <typename Value>
std::optional<Value> find(const std::map<std::string, Value>& table, const std::string& key) {
    const auto found = table.find(key);
    return found != table.end() ? std::optional(found->second) : std::nullopt;
}

}  // namespace

std::string ProjectModel::reportKey(std::string_view slideOrCreativeID) const {
    return joinedKey(slideOrCreativeID, target(slideOrCreativeID).id, locale_);
}

void ProjectModel::record(RenderReport report) {
    const std::string key = joinedKey(report.slide, report.target, report.locale);
    if (const auto found = reports_.find(key); found != reports_.end() && found->second == report) {
        return;
    }
    reports_.insert_or_assign(key, std::move(report));
    announce(Field::reports);
}

void ProjectModel::record(ComposedSlide layout) {
    const std::string key = joinedKey(layout.slideID, layout.target.id, layout.locale);
    layouts_.insert_or_assign(key, std::move(layout));
    announce(Field::layouts);
}

std::optional<RenderReport> ProjectModel::report(std::string_view slideOrCreativeID) const {
    return find(reports_, reportKey(slideOrCreativeID));
}

std::optional<ComposedSlide> ProjectModel::layout(std::string_view slideOrCreativeID) const {
    return find(layouts_, reportKey(slideOrCreativeID));
}

const std::vector<Issue>& ProjectModel::lintIssues() const {
    if (!lintCache_ || (lintCache_->first != project_ && *lintCache_->first != *project_)) {
        lintCache_.emplace(project_, Linter::lint(*project_));
    }
    return lintCache_->second;
}

std::vector<Issue> ProjectModel::issues(std::string_view slideOrCreativeID) const {
    std::vector<Issue> joined;
    const auto recorded = layouts_.find(reportKey(slideOrCreativeID));
    const std::vector<Issue>* rendered = nullptr;
    if (recorded != layouts_.end()) {
        rendered = &recorded->second.issues;
    } else if (const auto report = reports_.find(reportKey(slideOrCreativeID));
               report != reports_.end()) {
        rendered = &report->second.issues;
    }
    if (rendered != nullptr) {
        std::ranges::copy_if(*rendered, std::back_inserter(joined), [&](const Issue& issue) {
            return !issue.slide || *issue.slide == slideOrCreativeID;
        });
    }
    // A lint finding names no target worth comparing: the linter checks the
    // whole set, whichever target the window shows. A shown locale that
    // cannot name a folder fails every layout that looks for a capture, which
    // then leaves its board blank with no report: its finding is every
    // board's.
    std::ranges::copy_if(lintIssues(), std::back_inserter(joined), [&](const Issue& issue) {
        if (!issue.slide && issue.code == "locale.invalid") {
            return issue.locale == locale_;
        }
        return issue.slide == slideOrCreativeID && (!issue.locale || *issue.locale == locale_);
    });

    // The first of two alike stays: a layout's finding before the linter's.
    std::vector<Issue> kept;
    std::set<std::pair<std::string, std::string>> seen;
    for (Issue& issue : joined) {
        if (seen.emplace(issue.code, issue.message).second) {
            kept.push_back(std::move(issue));
        }
    }
    std::ranges::stable_sort(kept, std::ranges::greater(), &Issue::severity);
    return kept;
}

}  // namespace kelto::app
