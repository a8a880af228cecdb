/*
 * Settles which look, target and locale a command works on, from its optional arguments and the
 * project's own lists. Only the target is checked here against a known set.
 */
#include "kelto/ChosenSubject.hpp"

#include "kelto/CommandLine.hpp"

namespace kelto::cli {

Project chosenLook(const Project& project, const std::optional<std::string>& variant) {
    // The view points into the caller's string, which outlives this call.
    return project.resolved(variant ? std::optional<std::string_view>(*variant) : std::nullopt);
}

StoreTarget chosenTarget(const Project& project, const std::optional<std::string>& targetID) {
    const std::string chosen = targetID                   ? *targetID
                               : !project.targets.empty() ? project.targets.front()
                                                          : StoreTarget::iphone69().id;
    // The project's first target is looked up too, so an unknown id there fails just as one given
    // as an option does.
    std::optional<StoreTarget> target = StoreTarget::named(chosen);
    if (!target) {
        std::string known;
        for (const StoreTarget& each : StoreTarget::all()) {
            known += (known.empty() ? "" : ", ") + each.id;
        }
        throw ValidationError("Unknown target. Known: " + known);
    }
    return *target;
}

std::string chosenLocale(const Project& project, const std::optional<std::string>& locale) {
    return locale ? *locale : !project.locales.empty() ? project.locales.front() : "en-US";
}

}  // namespace kelto::cli
