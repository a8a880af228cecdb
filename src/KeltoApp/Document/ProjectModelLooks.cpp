// Looks in the editor: showing, creating, renaming, deleting and promoting
// looks, and the looks list with its summaries.
//
// Showing another look replaces the shown project and clears the history, so
// every operation that does so first writes what is unsaved and stops when
// that fails: the edits stay on screen and the save's toast says why.
#include <algorithm>

#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Store/LookRules.hpp"

#include "KeltoApp/Document/HeldFollow.hpp"
#include "KeltoApp/Document/LookNames.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {

namespace {

JSONValue emptyPatch() {
    return JSONValue(JSONValue::Object{});
}

std::optional<std::string> firstSlideID(const Project& project) {
    return project.slides.empty() ? std::nullopt : std::optional(project.slides.front().id);
}

}  // namespace

const Project& ProjectModel::currentBase() const {
    return variantID_ ? baseProject_ : *project_;
}

void ProjectModel::setCurrentBase(Project base) {
    setBaseProject(base);
    if (!variantID_) {
        assignProject(std::move(base));
    }
}

void ProjectModel::forgetHistory() {
    lastUndoKey_.reset();
    openSteps_.clear();
    if (undoSink_ != nullptr) {
        undoSink_->removeAll();
    }
}

// A change of the looks is written at once rather than after the debounce,
// so that another program never reads a list of looks the editor has left.
bool ProjectModel::saveNow() {
    scheduleSave();
    return flush();
}

void ProjectModel::showVariant(const std::optional<std::string>& id) {
    if (id == variantID_) {
        return;
    }
    if (!flush()) {
        return;
    }
    enterVariant(id);
}

void ProjectModel::enterVariant(const std::optional<std::string>& id) {
    const Project base = currentBase();
    Project shown = base;
    if (id) {
        try {
            shown = base.resolved(*id);
        } catch (const KeltoError& error) {
            showToast(error.what(), false);
            return;
        }
    }
    setBaseProject(base);
    assign(variantID_, id, Field::variantID);
    assignProject(std::move(shown));
    const std::optional<Variant> look = id ? base.variant(*id) : std::nullopt;
    setTextOwnership(TextOwnership{.patch = look ? look->patch : emptyPatch(), .claims = {}});
    toldSharedText_ = false;
    forgetHistory();
    repairSelection();
    if (!selection_) {
        setSelection(firstSlideID(*project_));
    }
    // Only ever the user's choice of a look.
    dropHeldFollow(heldFollow_, heldFollowTask_);
    schedulePrewarm();
}

void ProjectModel::createVariant(const std::string& name) {
    if (!flush()) {
        return;
    }
    Project base = currentBase();
    const std::string id = newLookID(name, base.variants);
    JSONValue patch = emptyPatch();
    if (variantID_) {
        try {
            patch = project_->patch(base);
        } catch (const KeltoError&) {
            // The new look then starts as the base.
        }
    }
    base.variants.push_back(Variant{.id = id,
                                    .name = name.empty() ? std::nullopt : std::optional(name),
                                    .patch = std::move(patch)});
    setCurrentBase(std::move(base));
    // A failed write keeps the new look in memory for the next save, and
    // nothing unsaved is lost by showing it.
    saveNow();
    enterVariant(id);
}

void ProjectModel::renameVariant(const std::string& id, const std::string& name) {
    Project base = currentBase();
    const auto look = std::ranges::find(base.variants, id, &Variant::id);
    const std::optional<std::string> newName = name.empty() ? std::nullopt : std::optional(name);
    if (look == base.variants.end() || look->name == newName) {
        return;
    }
    look->name = newName;
    setCurrentBase(std::move(base));
    // An older step holds the older list of looks: undoing it would take
    // the rename back.
    forgetHistory();
    // Typing a name renames on every keystroke: one write after the last.
    scheduleSave();
}

void ProjectModel::deleteVariant(const std::string& id) {
    if (!flush()) {
        return;
    }
    if (variantID_ == id) {
        enterVariant(std::nullopt);
    }
    Project base = currentBase();
    std::erase_if(base.variants, [&](const Variant& look) { return look.id == id; });
    setCurrentBase(std::move(base));
    // An older step holds the older list of looks: undoing it would bring
    // the deleted look back.
    forgetHistory();
    saveNow();
}

void ProjectModel::promoteVariant(const std::string& id) {
    if (!flush()) {
        return;
    }
    const Project base = currentBase();
    Project promoted;
    try {
        promoted = LookRules::promoting(base, id);
    } catch (const KeltoError& error) {
        showToast(error.what(), false);
        return;
    }
    if (variantID_) {
        forgetHistory();
        assign(variantID_, std::optional<std::string>(), Field::variantID);
        setTextOwnership(TextOwnership{.patch = emptyPatch(), .claims = {}});
    }
    assignProject(promoted);
    registerUndo(base, "Make Base", std::nullopt);
    setBaseProject(promoted);
    saveNow();

    if (!selection_ || !project_->slide(*selection_)) {
        setSelection(firstSlideID(*project_));
    }
    repairTargetAndLocale();
    schedulePrewarm();

    const auto index = std::ranges::find(base.variants, id, &Variant::id) - base.variants.begin();
    const Variant& newBase = base.variants[static_cast<std::size_t>(index)];
    const std::optional<std::string> oldBase =
        static_cast<std::size_t>(index) < promoted.variants.size()
            ? promoted.variants[static_cast<std::size_t>(index)].name
            : std::nullopt;
    showToast(newBase.name.value_or(newBase.id) + " is the base now. The old base is the look " +
                  oldBase.value_or("Previous base") + ".",
              false);
}

void ProjectModel::repairTargetAndLocale() {
    const KeptFollow kept(heldFollow_, heldFollowTask_);
    const Project& shown = *project_;
    if (std::ranges::find(shown.targets, targetID_) == shown.targets.end()) {
        setTargetID(shown.targets.empty() ? StoreTarget::iphone69().id : shown.targets.front());
    }
    if (std::ranges::find(shown.locales, locale_) == shown.locales.end()) {
        setLocale(shown.locales.empty() ? std::string(LocalizedText::defaultLocale)
                                        : shown.locales.front());
    }
}

std::vector<ProjectModel::Look> ProjectModel::looks() const {
    const Project& base = currentBase();
    if (!lookCache_ || !(*lookCache_->base == base)) {
        LookCache cache{.base = variantID_ ? std::make_shared<const Project>(base) : project_,
                        .looks = {}};
        for (const Variant& look : base.variants) {
            ResolvedLook& resolved = cache.looks[look.id];
            try {
                resolved.project = std::make_shared<const Project>(base.resolved(look.id));
            } catch (const KeltoError& error) {
                resolved.error = error.what();
            }
        }
        lookCache_ = std::move(cache);
    }

    std::vector<Look> result;
    result.push_back(Look{
        .id = std::nullopt, .name = "Base", .project = lookCache_->base, .error = std::nullopt});
    for (const Variant& look : base.variants) {
        Look entry{.id = look.id, .name = look.name.value_or(look.id), .project = {}, .error = {}};
        if (look.id == variantID_) {
            entry.project = project_;
        } else if (const auto found = lookCache_->looks.find(look.id);
                   found != lookCache_->looks.end()) {
            entry.project = found->second.project;
            entry.error = found->second.error;
        }
        result.push_back(std::move(entry));
    }
    return result;
}

std::string ProjectModel::changesSummary(const std::string& id) const {
    return changesSentence(currentBase().changes(id));
}

}  // namespace kelto::app
