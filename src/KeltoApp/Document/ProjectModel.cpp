/*
 * Opens the document model on a package, holds the state its views show, and tells observers when
 * that state changes. The constructor fills the fields directly from the loaded project; later
 * changes go through setters that store first and announce afterwards. Some setters carry further
 * effects: a new selection resets motion, a new target, locale or canvas scale schedules a
 * prewarm, and a new selection, target, locale or mode drops a follow that waits. The derived
 * getters at the end keep nothing of their own and work from the current project, selection, mode
 * and target id on each call.
 */
#include "KeltoApp/Document/ProjectModel.hpp"

#include <stdlib.h>

#include <algorithm>
#include <array>

#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/UUID.hpp"

#include "KeltoApp/Document/HeldFollow.hpp"
#include "KeltoApp/Document/LockedSave.hpp"

namespace kelto::app {
namespace fs = std::filesystem;

namespace {

constexpr std::array modeNames = {
    std::pair{ProjectModel::Mode::slide, std::string_view("slide")},
    std::pair{ProjectModel::Mode::overview, std::string_view("overview")},
    std::pair{ProjectModel::Mode::looks, std::string_view("looks")},
};

// realpath allocates its result with malloc, hence the free deleter. When it fails, for instance
// on a missing path, the path is returned as given.
std::string canonicalPath(const fs::path& path) {
    std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
    return resolved ? std::string(resolved.get()) : path.string();
}

std::optional<std::string> spreadOf(const Project& project,
                                    const std::optional<std::string>& slideID) {
    if (!slideID) {
        return std::nullopt;
    }
    if (std::optional<Spread> spread = project.spreadContaining(*slideID)) {
        return spread->id;
    }
    return std::nullopt;
}

}  // namespace

std::string_view ProjectModel::rawValue(Mode mode) {
    for (const auto& [value, name] : modeNames) {
        if (value == mode) {
            return name;
        }
    }
    // Reached only for a value outside the table, which then reads as "slide", the first entry.
    return modeNames.front().second;
}

std::optional<ProjectModel::Mode> ProjectModel::modeNamed(std::string_view raw) {
    for (const auto& [value, name] : modeNames) {
        if (name == raw) {
            return value;
        }
    }
    return std::nullopt;
}

std::unique_ptr<ProjectModel> ProjectModel::open(const fs::path& url, Runtime& runtime, UiHooks& ui,
                                                 Options options) {
    // std::make_unique cannot reach the private constructor, so the object is created here and
    // owned at once.
    return std::unique_ptr<ProjectModel>(new ProjectModel(url, runtime, ui, options));
}

std::unique_ptr<ProjectModel> ProjectModel::open(const fs::path& url, Runtime& runtime,
                                                 UiHooks& ui) {
    return open(url, runtime, ui, Options());
}

// Values stored while opening bypass the hooks: nobody watches yet, and the
// opening arms no save, undo step or prewarm.
ProjectModel::ProjectModel(const fs::path& url, Runtime& runtime, UiHooks& ui, Options options)
    : runtime_(runtime), ui_(ui), options_(options), store_(url), activityLog_(store_.root()) {
    // An error from load leaves the constructor, so a model exists only with a project that was
    // read.
    Project loaded = store_.load();
    project_ = std::make_shared<const Project>(loaded);
    baseProject_ = loaded;
    synced_ = loaded;
    if (!loaded.slides.empty()) {
        selection_ = loaded.slides.front().id;
    }
    // A project without targets still needs one to be shown; the same goes for the locale below.
    targetID_ = loaded.targets.empty() ? StoreTarget::iphone69().id : loaded.targets.front();
    locale_ =
        loaded.locales.empty() ? std::string(LocalizedText::defaultLocale) : loaded.locales.front();
    try {
        lastWritten_ = AtomicFile::read(store_.projectFile());
    } catch (const std::exception&) {
        // Unknown bytes: the first save merges with what it finds.
        lastWritten_.reset();
    }
    readActivityAtOpen();
    scanCaptures();
    scanFonts();
    canonicalRoot_ = canonicalPath(store_.root());
    // Watching starts last, once the fields above, canonicalRoot_ included, hold their opening
    // values.
    startWatching();
}

ProjectModel::~ProjectModel() {
    *alive_ = false;
    // The flag is lowered first, so that a callback holding a copy of it sees the model as gone
    // from here on.
    stopWatching();
}

void ProjectModel::setUndoSink(UndoSink* sink) {
    if (undoSink_ != sink) {
        undoSink_ = sink;
        announce(Field::undoManager);
    }
}

void ProjectModel::addObserver(ModelObserver& observer) {
    observers_.push_back(&observer);
}

void ProjectModel::removeObserver(ModelObserver& observer) {
    // Removes every entry of this observer, so one call also undoes a double registration.
    std::erase(observers_, &observer);
}

void ProjectModel::announce(Field field) {
    // An observer may remove itself while it is told.
    const std::vector<ModelObserver*> observers = observers_;
    // Walking the copy keeps the loop valid while observers come and go. One removed by an earlier
    // observer is skipped, as it may already be destroyed; one added meanwhile first hears the
    // next announcement.
    for (ModelObserver* observer : observers) {
        if (std::ranges::find(observers_, observer) != observers_.end()) {
            observer->changed(field);
        }
    }
}

// Compared by pointer first: handing back the snapshot already shown costs
// nothing, and an equal project is not announced.
void ProjectModel::assignProject(std::shared_ptr<const Project> project) {
    // Neither pointer may be null, since different pointers lead to a comparison of the projects
    // themselves.
    if (project == project_ || *project == *project_) {
        return;
    }
    project_ = std::move(project);
    announce(Field::project);
    announce(Field::lintIssues);
    announce(Field::customFrames);
}

void ProjectModel::assignProject(Project project) {
    // Compared before the shared copy is made, so an unchanged project costs no allocation.
    if (project == *project_) {
        return;
    }
    assignProject(std::make_shared<const Project>(std::move(project)));
}

void ProjectModel::setProject(Project project) {
    assignProject(std::move(project));
}

void ProjectModel::setBaseProject(Project base) {
    baseProject_ = std::move(base);
    // The base has no field of its own: views learn of it through this counter. Nothing is
    // compared, so an equal base is announced too.
    ++looksRevision_;
    announce(Field::looksRevision);
}

void ProjectModel::setTextOwnership(TextOwnership ownership) {
    textOwnership_ = std::move(ownership);
    ++looksRevision_;
    announce(Field::looksRevision);
}

void ProjectModel::setSelection(std::optional<std::string> selection) {
    if (selection == selection_) {
        return;
    }
    // Both spreads are looked up before selection_ is overwritten, as the old one could not be
    // found afterwards.
    const std::optional<std::string> oldSpread = spreadOf(*project_, selection_);
    const std::optional<std::string> newSpread = spreadOf(*project_, selection);
    selection_ = std::move(selection);
    announce(Field::selection);
    dropHeldFollow(heldFollow_, heldFollowTask_);
    // Time and playback belong to what was selected before and do not carry over.
    setMotionTime(std::nullopt);
    setPlayingMotion(false);
    // Between slides of one spread its shared elements stay selectable.
    if (!oldSpread || !newSpread || *oldSpread != *newSpread) {
        // Two slides outside any spread count as different here, so moving between them clears the
        // element.
        setSelectedElement(std::nullopt);
    }
}

void ProjectModel::setSelectedElement(std::optional<std::string> uid) {
    assign(selectedElement_, std::move(uid), Field::selectedElement);
}

void ProjectModel::setTargetID(std::string targetID) {
    // Setting the target already shown returns false, and leaves a waiting follow in place.
    if (assign(targetID_, std::move(targetID), Field::targetID)) {
        dropHeldFollow(heldFollow_, heldFollowTask_);
        schedulePrewarm();
    }
}

void ProjectModel::setLocale(std::string locale) {
    if (assign(locale_, std::move(locale), Field::locale)) {
        dropHeldFollow(heldFollow_, heldFollowTask_);
        schedulePrewarm();
    }
}

void ProjectModel::setCanvasScale(double scale) {
    if (canvasScale_ == scale) {
        return;
    }
    // No field is announced for the scale; only the prewarm depends on it here.
    canvasScale_ = scale;
    schedulePrewarm();
}

void ProjectModel::setMode(Mode mode) {
    if (assign(mode_, mode, Field::mode)) {
        dropHeldFollow(heldFollow_, heldFollowTask_);
    }
}

void ProjectModel::setMotionTime(std::optional<double> time) {
    assign(motionTime_, time, Field::motionTime);
}

void ProjectModel::setPlayingMotion(bool playing) {
    assign(isPlayingMotion_, playing, Field::isPlayingMotion);
}

void ProjectModel::setLooksFocus(std::optional<int> index) {
    assign(looksFocus_, index, Field::looksFocus);
}

void ProjectModel::setZoom(Mode mode, Zoom zoom) {
    // The change is made on a copy because assign compares it with the stored map; editing zooms_
    // in place would leave no difference to announce.
    std::map<Mode, Zoom> zooms = zooms_;
    zooms[mode] = zoom;
    assign(zooms_, std::move(zooms), Field::zooms);
}

void ProjectModel::setZoomFit(Mode mode, double scale) {
    std::map<Mode, double> fits = zoomFits_;
    fits[mode] = scale;
    assign(zoomFits_, std::move(fits), Field::zoomFits);
}

void ProjectModel::setFollowAgent(bool follow) {
    if (!follow) {
        // Dropped before the announcement, so an observer of followAgent finds no follow waiting.
        heldFollow_.reset();
        heldFollowTask_.reset();
    }
    assign(followAgent_, follow, Field::followAgent);
}

void ProjectModel::requestTextFocus(std::string elementUID) {
    // The new id makes each request differ from the last, so asking twice for one element is
    // announced twice.
    textFocusRequest_ = TextFocusRequest{.element = std::move(elementUID), .id = makeUUID()};
    announce(Field::textFocusRequest);
}

void ProjectModel::requestInlineEdit(std::string elementUID) {
    inlineEditRequest_ = TextFocusRequest{.element = std::move(elementUID), .id = makeUUID()};
    announce(Field::inlineEditRequest);
}

void ProjectModel::setDemoDrag(std::optional<DemoDrag> drag) {
    assign(demoDrag_, std::move(drag), Field::demoDrag);
}

// Selection repair after the project was replaced: a selection that names
// nothing any more moves to the first slide.
void ProjectModel::repairSelection() {
    if (selection_ && !project_->slide(*selection_) && !project_->creative(*selection_)) {
        // setSelection drops a waiting follow. With it set aside, there is nothing to drop, and it
        // is put back when this block ends.
        const KeptFollow kept(heldFollow_, heldFollowTask_);
        setSelection(project_->slides.empty() ? std::nullopt
                                              : std::optional(project_->slides.front().id));
    }
}

// ---- Derived ----

StoreTarget ProjectModel::editedTarget() const {
    // An id that names no known target falls back to iphone69, so callers get a usable target in
    // any case.
    return StoreTarget::named(targetID_).value_or(StoreTarget::iphone69());
}

StoreTarget ProjectModel::target(std::string_view slideOrCreativeID) const {
    if (std::optional<Creative> creative = project_->creative(slideOrCreativeID)) {
        if (std::optional<StoreTarget> canvas = StoreTarget::canvas(creative->canvas)) {
            return *canvas;
        }
    }
    // Slides end up here, and so does a creative whose canvas is not known.
    return editedTarget();
}

StoreTarget ProjectModel::target() const {
    return selection_ ? target(*selection_) : editedTarget();
}

std::vector<StoreTarget> ProjectModel::targets() const {
    std::vector<StoreTarget> result;
    for (const std::string& id : project_->targets) {
        if (std::optional<StoreTarget> target = StoreTarget::named(id)) {
            result.push_back(std::move(*target));
        }
    }
    return result;
}

std::optional<Slide> ProjectModel::selectedSlide() const {
    return selection_ ? project_->board(*selection_) : std::nullopt;
}

std::optional<Creative> ProjectModel::selectedCreative() const {
    return selection_ ? project_->creative(*selection_) : std::nullopt;
}

std::optional<Motion> ProjectModel::selectedMotion() const {
    // Motion counts only in slide mode: in overview or looks the answer is none, even with a
    // moving creative selected.
    if (mode_ != Mode::slide) {
        return std::nullopt;
    }
    const std::optional<Creative> creative = selectedCreative();
    return creative ? creative->motion : std::nullopt;
}

}  // namespace kelto::app
