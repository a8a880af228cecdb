#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "KeltoKit/Export/ExportLayout.hpp"
#include "KeltoKit/Model/LookTexts.hpp"
#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Render/Compose/RenderReport.hpp"
#include "KeltoKit/Render/Layout/ComposedSlide.hpp"
#include "KeltoKit/Store/ActivityEvent.hpp"
#include "KeltoKit/Store/ActivityLog.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "KeltoApp/Document/ElementEdits.hpp"
#include "KeltoApp/Document/FileWatcher.hpp"
#include "KeltoApp/Document/ModelObserver.hpp"
#include "KeltoApp/Document/RenderKey.hpp"
#include "KeltoApp/Document/Runtime.hpp"
#include "KeltoApp/Document/UiHooks.hpp"
#include "KeltoApp/Document/UndoSink.hpp"

namespace kelto::app {

class RenderService;
struct RenderCaller;
class SaveRun;
struct SaveOutcome;

// The document model of one project window: the project being edited and
// everything the window's views show of it (selection, target, locale, mode,
// zoom, toasts, agent activity). Every edit goes through it as one undoable
// step, and it writes project.json shortly after the last edit, merging with
// what another program wrote meanwhile.
//
// Everything here runs on the main thread. Timers and threads come from the
// `Runtime`, dialogs from the `UiHooks`, undo steps go to the window's
// `UndoSink`. The model owns all of its pending timers: destroying it cancels
// them, and a background save that ends after it is gone changes nothing.
class ProjectModel {
public:
    // The view mode of the window's centre.
    enum class Mode { slide, overview, looks };
    static std::string_view rawValue(Mode mode);
    // Exactly "slide", "overview" or "looks".
    static std::optional<Mode> modeNamed(std::string_view raw);

    // The zoom of one mode: a fixed factor, or fit (no factor).
    struct Zoom {
        std::optional<double> factor;

        static Zoom fit() { return {}; }
        static Zoom scale(double factor) { return {factor}; }
        bool isFit() const { return !factor; }
        bool operator==(const Zoom&) const = default;
    };

    // A transient message over the canvas. The id is new for every toast, so
    // that a toast's timer clears only its own toast.
    struct Toast {
        std::string id;
        std::string text;
        bool fromAgent = false;
        bool operator==(const Toast&) const = default;
    };

    // Asks a view to edit an element's text; the id makes two requests for
    // one element two changes.
    struct TextFocusRequest {
        std::string element;  // the element's layout uid
        std::string id;
        bool operator==(const TextFocusRequest&) const = default;
    };

    // A drag the demo driver asks the canvas to perform.
    struct DemoDrag {
        std::string uid;
        Point to;
        double seconds = 1.0;
        std::string id;
        bool operator==(const DemoDrag&) const = default;
    };

    // Why the model's edits must be on disk now.
    enum class Closing { window, quit };

    // Where following the agent takes the window; what is absent stays as
    // it is. A slide without a mode shows the slide.
    struct FollowStep {
        std::optional<std::string> target;
        std::optional<std::string> locale;
        std::optional<std::string> slide;  // a slide's or creative's id
        std::optional<Mode> mode;
        bool operator==(const FollowStep&) const = default;
    };

    // What the user has open that a move of the window would take away: a
    // text being edited on the board, a form field with the focus, a press
    // or drag on the board's elements.
    enum class UserEdit { boardText, formField, gesture };

    struct Options {
        // How long a save waits for the package's lock before it gives up
        // and says so, keeping the edits.
        double lockPatience = 5.0;
        // Where the prewarm lays out and renders; none: RenderService::shared().
        RenderService* renderService = nullptr;
        // Watches the package for other programs' changes; none: unwatched.
        // Must outlive the model.
        FileWatcherFactory* fileWatchers = nullptr;
    };

    // The model of the package folder at `url`, which holds project.json.
    // Throws the errors of FileProjectStore::load: KeltoError::notFound "No
    // project at <path>. Create one with project_create.", KeltoError::invalid
    // for a file that does not decode or is of a newer schema, and the
    // system's error when it cannot be read. The runtime and the hooks must
    // outlive the model.
    static std::unique_ptr<ProjectModel> open(const std::filesystem::path& url, Runtime& runtime,
                                              UiHooks& ui, Options options);
    static std::unique_ptr<ProjectModel> open(const std::filesystem::path& url, Runtime& runtime,
                                              UiHooks& ui);
    ~ProjectModel();
    ProjectModel(const ProjectModel&) = delete;
    ProjectModel& operator=(const ProjectModel&) = delete;

    // ---- Seams ----

    // The window's undo history; none until the window hands it over. The
    // sink must outlive the model or be replaced by none before it goes.
    void setUndoSink(UndoSink* sink);
    UndoSink* undoSink() const { return undoSink_; }

    // The dialogs of the window, for views that ask before they call the
    // model (tests answer them).
    UiHooks& ui() const { return ui_; }

    // Observers are not owned; one must be removed before it goes away.
    void addObserver(ModelObserver& observer);
    void removeObserver(ModelObserver& observer);

    // ---- State ----

    const FileProjectStore& store() const { return store_; }
    // What the views show and edit: the base, or the shown look applied.
    const Project& project() const { return *project_; }
    // The same as a shared immutable value, cheap to hand to a render job.
    std::shared_ptr<const Project> projectSnapshot() const { return project_; }
    // For controls that assign the project directly, without an undo step.
    void setProject(Project project);

    const std::optional<std::string>& variantID() const { return variantID_; }
    const Project& baseProject() const { return baseProject_; }
    std::int64_t looksRevision() const { return looksRevision_; }
    const TextOwnership& textOwnership() const { return textOwnership_; }
    bool toldSharedText() const { return toldSharedText_; }
    // The project as last read from or written to project.json.
    const Project& synced() const { return synced_; }

    const std::optional<std::string>& selection() const { return selection_; }
    void setSelection(std::optional<std::string> selection);
    const std::optional<std::string>& selectedElement() const { return selectedElement_; }
    void setSelectedElement(std::optional<std::string> uid);
    const std::string& targetID() const { return targetID_; }
    void setTargetID(std::string targetID);
    const std::string& locale() const { return locale_; }
    void setLocale(std::string locale);
    double canvasScale() const { return canvasScale_; }
    void setCanvasScale(double scale);
    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    const std::optional<double>& motionTime() const { return motionTime_; }
    void setMotionTime(std::optional<double> time);
    bool isPlayingMotion() const { return isPlayingMotion_; }
    void setPlayingMotion(bool playing);
    const std::optional<int>& looksFocus() const { return looksFocus_; }
    void setLooksFocus(std::optional<int> index);
    const std::map<Mode, Zoom>& zooms() const { return zooms_; }
    // Stores the setting as it is, announcing only a change.
    void setZoom(Mode mode, Zoom zoom);
    const std::map<Mode, double>& zoomFits() const { return zoomFits_; }
    void setZoomFit(Mode mode, double scale);
    bool followAgent() const { return followAgent_; }
    // Turning it off drops a follow that waits.
    void setFollowAgent(bool follow);
    // Views tell what the user opens and closes. While anything is open,
    // following the agent waits: its marks still show where it works, and
    // the window follows where it went last once the last edit closes. That
    // happens on the next turn of the loop, so that the focus moving from
    // one field straight into another keeps the window where it is.
    void setUserEdit(UserEdit edit, bool open);
    bool isUserEditing() const { return !userEdits_.empty(); }
    // The follow that waits for the user's edits to close.
    const std::optional<FollowStep>& heldFollow() const { return heldFollow_; }
    const std::optional<Toast>& toast() const { return toast_; }
    const std::optional<TextFocusRequest>& textFocusRequest() const { return textFocusRequest_; }
    void requestTextFocus(std::string elementUID);
    const std::optional<TextFocusRequest>& inlineEditRequest() const { return inlineEditRequest_; }
    void requestInlineEdit(std::string elementUID);
    const std::vector<ActivityEvent>& feed() const { return feed_; }
    const std::map<std::string, ActivityEvent>& inflight() const { return inflight_; }
    const std::optional<ActivityTime>& lastAgentEvent() const { return lastAgentEvent_; }
    const std::string& agentName() const { return agentName_; }
    const std::map<std::string, ActivityTime>& agentTouched() const { return agentTouched_; }
    std::int64_t agentRevision() const { return agentRevision_; }
    const std::optional<DemoDrag>& demoDrag() const { return demoDrag_; }
    void setDemoDrag(std::optional<DemoDrag> drag);
    const std::vector<std::string>& captureScenes() const { return captureScenes_; }
    const std::map<std::string, std::string>& captureExtensions() const {
        return captureExtensions_;
    }
    std::int64_t filesGeneration() const { return filesGeneration_; }
    const std::vector<std::string>& projectFonts() const { return projectFonts_; }
    const std::map<std::string, RenderReport>& reports() const { return reports_; }
    const std::map<std::string, ComposedSlide>& layouts() const { return layouts_; }
    bool isExporting() const { return isExporting_; }
    // The package's path with symbolic links resolved.
    const std::string& canonicalRoot() const { return canonicalRoot_; }
    // The bytes of project.json as this model last wrote or read them.
    const std::optional<std::string>& lastWritten() const { return lastWritten_; }

    // ---- Derived ----

    // The store target or creative canvas shown: the selected creative's
    // canvas, else the toolbar's target.
    StoreTarget target() const;
    // The target of one slide or creative: a creative's canvas, else the
    // toolbar's target.
    StoreTarget target(std::string_view slideOrCreativeID) const;
    // The toolbar's target even while a creative is selected.
    StoreTarget editedTarget() const;
    // The project's screenshot targets, in order; unknown ids left out.
    std::vector<StoreTarget> targets() const;
    std::optional<Slide> selectedSlide() const;
    std::optional<Creative> selectedCreative() const;
    std::optional<Motion> selectedMotion() const;

    // ---- Edits and undo ----

    // The one sequence of every edit: when `changed` differs from the shown
    // project it is published, one undo step restoring the old project is
    // registered (or merged into the last one with the same key), and a save
    // and a render prewarm are scheduled. An equal project changes nothing.
    void commitEdit(Project changed, const std::string& label,
                    const std::optional<std::string>& key = std::nullopt);

    // The edit commit on a copy of the shown project changed by `change`.
    template <typename Change>
    void edit(const std::string& label, const std::optional<std::string>& key, Change&& change) {
        Project changed = project();
        std::forward<Change>(change)(changed);
        commitEdit(std::move(changed), label, key);
    }

    // An edit of one slide or creative's board; the key is prefixed with the
    // board's id so that edits of two boards never merge.
    template <typename Change>
    void editBoard(const std::string& boardID, const std::string& label,
                   const std::optional<std::string>& key, Change&& change) {
        Project changed = project();
        changed.modifyBoard(boardID, std::forward<Change>(change));
        commitEdit(std::move(changed), label, boardKey(boardID, key));
    }

    // Registers the step that restores `snapshot`, unless an edit with the
    // same key came less than 1.0 s ago, which the earlier step then covers.
    void registerUndo(Project snapshot, const std::string& label,
                      const std::optional<std::string>& key);

    // Changes the motion of the creative `creativeID` ("Make It Move", "Make
    // It a Still"); playback stops when the creative is left without one.
    void updateMotion(const std::string& creativeID, const std::string& label,
                      const std::optional<std::string>& key,
                      const std::function<void(std::optional<Motion>&)>& change);

    // ---- Saving ----

    // Saves 0.18 s after the last call.
    void scheduleSave();
    // 0.3 s after the last call (and while the canvas has a scale), lays out
    // the slides, the selected one first and then outward, and renders their
    // element layers into the rendering service's caches. A newer call ends
    // the walk under way at its next step.
    void schedulePrewarm();

    // Some edit is not yet in project.json: pending, in flight, or failed.
    bool isDirty() const { return editCount_ != savedThrough_; }
    bool isSaving() const { return saveInFlight_ != nullptr; }
    bool hasPendingSave() const { return saveTask_ != nullptr; }
    // Some edit is not in project.json because a save could not write it (it
    // failed, or found the file broken), and no save has written it since.
    // An edit only waiting for its save does not count.
    bool hasUnsavedEdits() const { return unsavedEdits_; }
    // The message of the last save that failed, until a save succeeds.
    const std::optional<std::string>& lastSaveError() const { return lastSaveError_; }

    // Writes now when there is anything unsaved and waits for the outcome
    // (bounded by the lock's patience and the write). True when nothing is
    // left unsaved afterwards.
    bool flush();

    // Flushes, and when that fails asks the user what to do ("Try Again",
    // "Close Without Saving" or "Quit Without Saving", "Cancel", and "Replace
    // It" for an unreadable project.json). False when the user cancelled:
    // the window stays open.
    bool flushAsking(Closing reason);

    // Called when the window is about to close: stops watching the package
    // and saves what is unsaved. False when the user cancelled the close.
    bool close();

    // ---- Outside changes and toasts ----

    // Takes in a project written by another program (or by a save that
    // merged): a new base, the look resolved again, one undo step named after
    // the agent (beneath the steps of an edit the user still has open), the
    // touched slides marked, a toast.
    void show(const Project& incoming);

    // Shows a toast for 2.8 s, replacing the one shown.
    void showToast(std::string text, bool fromAgent);

    // ---- Live package: the watcher's reports and the agent's activity ----

    // The call the agent works on now: the latest started of the calls in
    // progress.
    std::optional<ActivityEvent> currentAgentAction() const;
    // Where the reading of the activity log stopped.
    const ActivityLog::Cursor& activityOffset() const { return activityOffset_; }

    // ---- Texts ----

    // The text shown for the laid-out element in the current locale.
    std::optional<std::string> text(const ElementLayout& layout) const;
    // Sets the text shown in the current locale, as one undo step while
    // typing: a slide's or creative's own eyebrow, headline or subhead, or a
    // free text element. An empty text removes the locale's string.
    void setText(const ElementLayout& layout, const std::string& text);

    // ---- Looks ----
    // Every look operation works on the current base: the shown project
    // while the base is shown, else baseProject(). Showing, creating,
    // deleting and promoting a look first write what is unsaved and stop,
    // changing nothing, when that fails: the history they clear would
    // otherwise take the unsaved edits with it.

    // One entry of the looks list.
    struct Look {
        std::optional<std::string> id;  // none for the base
        std::string name;               // "Base", else the look's name, else its id
        // The design as the look shows it; null when the look does not apply.
        std::shared_ptr<const Project> project;
        std::optional<std::string> error;  // why the look does not apply
    };

    // Shows the look `id`, or the base for none, with a new history. An id
    // that names no look shows the engine's message and changes nothing.
    void showVariant(const std::optional<std::string>& id);
    // A new look named `name` (an empty name stores none), a copy of what is
    // shown with its edits; written at once and shown.
    void createVariant(const std::string& name);
    // Renames the look (an empty name clears it) and saves shortly after;
    // the history is cleared, since its steps hold the older list of looks.
    void renameVariant(const std::string& id, const std::string& name);
    // Removes the look, showing the base first when it is shown; written at
    // once, and not undoable.
    void deleteVariant(const std::string& id);
    // Makes the look the base, as one step "Make Base", written at once.
    void promoteVariant(const std::string& id);
    // The base first, then every look in order; the shown look with its
    // unsaved edits.
    std::vector<Look> looks() const;
    // What the look changes against the base as stored, in one line.
    std::string changesSummary(const std::string& id) const;

    // ---- Text ownership between looks ----
    // While a look is shown a text is either shared (an edit reaches the
    // base and every look at the next save) or the look's own.

    // The scope of the laid-out text; none while the base is shown.
    std::optional<LookTextScope> textScope(const ElementLayout& layout) const;
    // Keeps the text in the shown look from the next save on; no undo step.
    void makeTextLookOnly(const ElementLayout& layout);
    // The shown look takes the base's text and shares it from now on, as one
    // step "Use Base Text". Nothing for a text the base lacks.
    void useBaseText(const ElementLayout& layout);

    // ---- Export ----

    // Writes what is unsaved, then exports the shown design (into the look's
    // own folder while a look is shown), or the base and every look, off the
    // main thread. A toast tells the outcome, and the folder is revealed on
    // success. Ignored while an export runs.
    void exportProject(ExportLayout layout, bool allLooks);

    // ---- Slides and creatives ----
    // New ids are free among slides and creatives together; every step here
    // stands alone (no coalescing).

    // A starter slide right after the selected slide, or at the end while a
    // creative or nothing is selected; it becomes the selection.
    void addSlide();
    // Where the capture `name` lies for any locale: "captures/{locale}/",
    // the name and the extension the captures scan found (else "png").
    std::string capturePath(const std::string& name) const;
    // A copy of the slide or creative right after it, selected; its free
    // elements keep their ids.
    void duplicate(const std::string& id);
    // Removes the slide or creative; when it was selected, its neighbour
    // becomes the selection.
    void deleteBoard(const std::string& id);
    void addCreative(const StoreTarget& canvas);
    // Moves the slides at `positions` before the slide at `destination` (or
    // to the end), keeping their order, as a list view drops rows. Positions
    // out of range are ignored and the destination is clamped.
    void move(const std::set<int>& positions, int destination);

    // ---- Placement, transforms and element order ----
    // A hand placement is kept per target: a creative's under its canvas, a
    // spread element's and a slide's under the target being edited.

    // Stores or clears (none) the placement of element `elementID`. The
    // coalescing word merges a drag into one step per element.
    void setPlacement(const ElementOwner& owner, const std::string& elementID,
                      const std::optional<Placement>& placement, const std::string& label,
                      const std::optional<std::string>& coalesce = std::nullopt);
    // The placement stored for exactly this element's target, else where the
    // layout put it.
    Placement currentPlacement(const ElementLayout& layout) const;
    // Resizes about the centre; a text's font scales with it. "Resize <label>".
    void scale(const ElementLayout& layout, double factor,
               const std::optional<std::string>& coalesce = std::nullopt);
    // Turns to `degrees` (to 0.1°; below 0.5° none). "Rotate <label>".
    void rotate(const ElementLayout& layout, double degrees);
    // The free element behind a layout; none for the built-in texts and
    // device, which are fields of their slide.
    std::optional<SlideElement> freeElement(const ElementLayout& layout) const;
    // Deletes the free element with this uid in the selection's recorded
    // layout, with its placements on every target, or hides the board's
    // eyebrow, subhead or device; the headline stays.
    void deleteElement(const std::string& uid);
    // Moves the element one step up or down the drawing order of the
    // selection's recorded layout.
    void restack(const ElementLayout& layout, bool forward);

    // ---- Element property edits ----

    // Runs `change` on the first free element behind the layout, as one
    // undoable step. The coalescing word makes the key of this element's
    // property, so that a slider drag is one step per element.
    void updateElement(const ElementLayout& layout, const std::string& label,
                       const std::optional<std::string>& coalesce,
                       const std::function<void(SlideElement&)>& change);
    void updateElement(const ElementLayout& layout, const ElementEdit& edit);
    // Asks for an image, copies it into assets/ and shows it in the image
    // element. Cancelling changes nothing.
    void replaceImage(const ElementLayout& layout);

    // ---- Text colours ----
    // A slide's own texts keep their colours in the slide's `textColors`, a
    // free text in its own `color`; none means the layout's default.

    std::optional<RGBColor> textColor(const ElementLayout& layout) const;
    void setTextColor(const ElementLayout& layout, const std::optional<RGBColor>& color,
                      const std::optional<std::string>& coalesce = std::nullopt);
    // Gives the text an issue names the colour the issue suggests, and
    // selects it; an issue about anything not in the selection's recorded
    // layout changes nothing.
    void applySuggestedColor(const Issue& issue);

    // ---- Screenshots and device slots ----
    // A device is named by a laid-out element's uid, else by the selected
    // element; without either, the selected board's own device or else the
    // first device of its recorded layout.

    // Asks for a screenshot and puts it into the device. Cancelling changes
    // nothing.
    void chooseScreenshot(const std::optional<std::string>& uid = std::nullopt);
    // Copies the image into captures/<locale>/ as PNG and points the device
    // at it. "Set Screenshot".
    void setScreenshot(const std::filesystem::path& file,
                       const std::optional<std::string>& uid = std::nullopt);

    // The change that points a device at `path` for the target shown. In a
    // project for both stores, a device's single capture splits into one per
    // store, so that the other store keeps its own.
    std::function<void(DeviceSlot&)> screenshotChange(const std::string& path) const;
    // The slot behind a laid-out device: a board's own or a free device's.
    std::optional<DeviceSlot> deviceSlot(const ElementLayout& layout) const;

    // ---- Overrides, spreads and backgrounds ----

    // Whether the slide carries its own settings for its target.
    bool hasOverride(const Slide& slide) const;
    // Removes them. "Reset <target> Layout".
    void clearOverride(const std::string& id);
    void joinWithNext(const std::string& slideID);
    void leaveSpread(const std::string& slideID);
    // Moves a free element from its spread onto the slide under its centre,
    // or from its slide onto the slide's spread, and selects it there.
    void toggleSpan(const ElementLayout& layout);
    // A fill across the spread (none clears it); each slide's texts invert
    // where the fill is dark behind them.
    void setSpreadBackground(const std::string& spreadID, const std::optional<Fill>& fill);
    // The slide's or creative's own fill; with a fill its brightness decides
    // `inverted`, without one `dark` does.
    void setSlideBackground(const std::string& id, const std::optional<Fill>& fill, bool dark);

    // ---- Inserting elements and assets ----
    // Insertions go into the selected slide or creative, placed for its
    // target only, and select the new element.

    void insert(const SlideElement& element, const Placement& placement);
    // A new text, opened for inline editing.
    void insertText();
    void insertSymbol(const std::string& name);
    void insertShape(ShapeKind kind);
    // The selected board's own device when it has none, else a free device.
    void insertDevice();
    void insertComponent(const ComponentSpec& spec);
    // Brings back the board's "eyebrow", "subhead" or "headline" with a
    // starter text in the current locale, opened for inline editing.
    void addBuiltInText(const std::string& field);
    // `base`, "-" and the first number no element of a slide or spread, nor
    // of the selected board, uses.
    std::string newElementID(const std::string& base) const;
    // Asks for an image and copies it into assets/ (a file already in the
    // package stays where it is); its package path, or none.
    std::optional<std::string> pickImageAsset(const std::string& message);
    // Asks for a frame image, checks that Kelto can find its screen, and
    // copies it into assets/frames/; its package path, or none.
    std::optional<std::string> pickFrameAsset();
    // The frame images in assets/frames/, as package paths in name order.
    std::vector<std::string> customFrames() const;

    // ---- Render keys ----

    // The key of a picture of `slide`. Absent target: the slide's target;
    // absent locale: the model's. `in` is the project to take the slide's
    // spread, theme and motion from (absent: the shown project); `look`
    // counts only with it. `time` is put on a frame of a creative in motion.
    RenderKey renderKey(const Slide& slide, const std::optional<std::string>& target,
                        const std::optional<std::string>& locale, double scale,
                        const Project* in = nullptr,
                        const std::optional<std::string>& look = std::nullopt,
                        const std::optional<double>& time = std::nullopt) const;

    // ---- Render reports, layouts and issues ----
    // Kept per slide or creative, target and locale ("<id>|<target>|<locale>")
    // and never emptied while the window is open: entries are replaced.

    // Remembers the newest report; an equal one changes and announces nothing.
    void record(RenderReport report);
    // Remembers the newest layout, always announcing it: a view that loaded
    // the same layout again still wants its elements looked at afresh.
    void record(ComposedSlide layout);
    // What was recorded for the id under its current target and the current
    // locale; a record for another target or locale is not found.
    std::optional<RenderReport> report(std::string_view slideOrCreativeID) const;
    std::optional<ComposedSlide> layout(std::string_view slideOrCreativeID) const;
    // The issues under one slide or creative: those of its newest layout (else
    // of its newest report) that concern it, then the linter's for it in the
    // current locale; each code and message once, errors first.
    std::vector<Issue> issues(std::string_view slideOrCreativeID) const;

    // ---- Zoom ----
    // Each mode shows a fixed scale or its fit, the scale at which its
    // content fits the window, as the scroll view last measured it. A fit
    // that is not a positive, finite number counts as not measured (1.0).

    static constexpr std::array<double, 11> zoomSteps = {0.25, 0.33, 0.5, 0.67, 0.75, 1.0,
                                                         1.25, 1.5,  2.0, 3.0,  4.0};
    // The scale the current mode shows.
    double zoomScale() const;
    // The scale `mode` shows when its fit is `fit`: a stored fit shows the
    // fit (at most the upper bound), a fixed scale or none (1.0) is held to
    // the bounds: the smaller of the fit and 0.5, and 4.0 for a slide or 3.0
    // for the other modes.
    double zoomScale(Mode mode, double fit) const;
    // Stores the scale held to the bounds, or fit when it is within 0.005 of
    // the fit; always announced. A scale that is not finite is ignored.
    void setZoom(double scale, std::optional<Mode> mode = std::nullopt);
    void zoomToFit();
    // The next stop in (direction > 0) or out: of the fit and zoomSteps
    // within the bounds, the first beyond 1 % of the current scale; none
    // when there is none.
    std::optional<double> zoomStop(int direction) const;
    // Whether the current mode has anything to zoom.
    bool canZoom() const;

private:
    struct PrewarmRun;
    // Tests set the captures a scan would find.
    friend struct ProjectModelProbe;

    ProjectModel(const std::filesystem::path& url, Runtime& runtime, UiHooks& ui, Options options);

    static std::optional<std::string> boardKey(const std::string& boardID,
                                               const std::optional<std::string>& key);

    void announce(Field field);
    // Stores and announces a value that differs from the stored one.
    template <typename T>
    bool assign(T& stored, T value, Field field) {
        if (stored == value) {
            return false;
        }
        stored = std::move(value);
        announce(field);
        return true;
    }
    void assignProject(std::shared_ptr<const Project> project);
    void assignProject(Project project);
    void setBaseProject(Project base);
    void setTextOwnership(TextOwnership ownership);
    void repairSelection();

    // The shown look and its base, which an agent's step that hid the look
    // puts back with the project.
    struct ShownLook {
        std::optional<std::string> variantID;
        Project baseProject;
    };
    void restore(const Project& snapshot, const TextOwnership& ownership, const std::string& label,
                 const std::optional<ShownLook>& look = std::nullopt);
    UndoSink::Handler undoHandler(Project snapshot, TextOwnership ownership,
                                  std::function<std::string()> label,
                                  std::optional<ShownLook> look = std::nullopt);

    Project baseForSaving() const;
    void debouncedSave();
    void startSave();
    std::shared_ptr<SaveRun> makeSaveRun();
    void finishSave(SaveRun& run);
    void takeInWrittenProject(const SaveOutcome& outcome, const Project& saved,
                              bool sharedTextChanged);

    // ---- Looks ----
    const Project& currentBase() const;
    // Shows the look, or the base, without writing anything first.
    void enterVariant(const std::optional<std::string>& id);
    // A new current base: also the shown project while the base is shown.
    void setCurrentBase(Project base);
    // Forgets every undo and redo step and ends any coalescing.
    void forgetHistory();
    // Writes now, whether or not a save is pending; true when it succeeded.
    bool saveNow();
    // A target or locale the shown project lacks becomes its first one.
    void repairTargetAndLocale();
    // The key under which the look texts name the laid-out text.
    std::string textKey(const ElementLayout& layout) const;
    void claimText(const ElementLayout& layout, bool own);
    struct ExportRun;
    void finishExport(const ExportRun& run);

    void show(const Project& incoming, const std::optional<std::string>& toastText);
    std::vector<std::string> changedSlideIDs(const Project& from, const Project& to) const;
    // Registers the outside change from `old` beneath the open edit's steps,
    // each of them now taking back its edit from the incoming project. False
    // when the history no longer ends with them.
    bool registerBeneathOpenSteps(const Project& old, const std::function<std::string()>& label);
    // Tells what an undo or redo changed when the window shows none of it.
    void tellUnseenRestore(const Project& before, const std::string& label);
    std::string describe(const std::vector<std::string>& ids) const;
    void clearTouchedLater();

    // A slide's or creative's own eyebrow, headline or subhead, which are
    // fields of the board and never free elements.
    static bool isBuiltInText(const ElementLayout& layout);
    std::optional<LocalizedText> builtInText(const ElementLayout& layout) const;

    std::string reportKey(std::string_view slideOrCreativeID) const;
    RenderService& renderService() const;
    RenderCaller renderCaller() const;
    void startPrewarm();
    void prewarmSlide(std::shared_ptr<PrewarmRun> run);
    void prewarmLayer(std::shared_ptr<PrewarmRun> run);
    double fitScale(Mode mode) const;
    // The linter's findings for the shown project, linted again only when the
    // project differs from the one linted last.
    const std::vector<Issue>& lintIssues() const;

    // The device of a starter slide: the first capture found, else none.
    std::optional<DeviceSlot> starterDevice() const;
    // The coalescing key of a property of one element: the owner's key, the
    // element's id and the word; none without a word.
    static std::optional<std::string> elementKey(const ElementOwner& owner,
                                                 const std::string& elementID,
                                                 const std::optional<std::string>& coalesce);
    // The target id a placement of the owner's elements is stored under.
    std::string placementTargetID(const ElementOwner& owner) const;
    // The first free element behind the layout in `project`, or null.
    static const SlideElement* findFreeElement(const Project& project, const ElementLayout& layout);
    void editSpread(const std::string& spreadID, const std::string& label,
                    const std::optional<std::string>& key,
                    const std::function<void(Spread&)>& change);
    // Copies a file into the package folder `folder`; none after a toast
    // naming `what` when it cannot.
    std::optional<std::string> importAsset(const std::filesystem::path& file,
                                           const std::string& folder, const std::string& what);
    // The layout last recorded for the selection.
    std::optional<ComposedSlide> selectionLayout() const;
    // The device a screenshot goes to: a board's own, named by the board's
    // id, or a free device as laid out.
    struct BuiltInDevice {
        std::string boardID;
    };
    using ScreenshotTarget = std::variant<BuiltInDevice, ElementLayout>;
    std::optional<ScreenshotTarget> screenshotTarget(const std::optional<std::string>& uid) const;
    // Copies the image into captures/<locale>/ as PNG under its own clean
    // name, never over another capture; the device path to it, or none
    // after a toast.
    std::optional<std::string> storeScreenshot(const std::filesystem::path& file);
    // Whether the fill is dark at (x, y) of an area of `size`.
    bool isDark(const Fill& fill, double x, double y, Size size) const;

    // ---- Live package: the watcher's reports and the agent's activity ----
    void readActivityAtOpen();
    void startWatching();
    void stopWatching();
    void handleFileEvents(const std::vector<std::string>& paths);
    void scanCaptures();
    void scanFonts();
    void filesDidChange();
    void reloadFromDisk();
    void readActivity();
    // Notes the event as applied; false when it was applied before.
    bool noteSeen(const ActivityEvent& event);
    void follow(const ActivityEvent& event);
    // Follows now, or later when the user has an edit open; `newRevision`
    // marks what comes next as the agent's doing (an outside change has
    // marked it already).
    void takeFollow(const FollowStep& step, bool newRevision);
    void applyFollow(const FollowStep& step, bool newRevision);
    void sweepStaleCalls();

    Runtime& runtime_;
    UiHooks& ui_;
    Options options_;
    // Lets callbacks that may outlive the model (background saves, undo
    // handlers kept by the window) see that it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<ModelObserver*> observers_;
    UndoSink* undoSink_ = nullptr;

    FileProjectStore store_;
    std::shared_ptr<const Project> project_;
    std::optional<std::string> variantID_;
    Project baseProject_;
    std::int64_t looksRevision_ = 0;
    TextOwnership textOwnership_;
    bool toldSharedText_ = false;
    Project synced_;
    std::optional<std::string> selection_;
    std::optional<std::string> selectedElement_;
    std::string targetID_;
    std::string locale_;
    double canvasScale_ = 0;
    Mode mode_ = Mode::slide;
    std::optional<double> motionTime_;
    bool isPlayingMotion_ = false;
    std::optional<int> looksFocus_;
    std::map<Mode, Zoom> zooms_;
    std::map<Mode, double> zoomFits_;
    bool followAgent_ = true;
    std::set<UserEdit> userEdits_;
    std::optional<FollowStep> heldFollow_;
    PendingCallHandle heldFollowTask_;
    std::optional<Toast> toast_;
    std::optional<TextFocusRequest> textFocusRequest_;
    std::optional<TextFocusRequest> inlineEditRequest_;
    std::vector<ActivityEvent> feed_;
    std::map<std::string, ActivityEvent> inflight_;
    std::optional<ActivityTime> lastAgentEvent_;
    std::string agentName_ = "Claude";
    std::map<std::string, ActivityTime> agentTouched_;
    std::int64_t agentRevision_ = 0;
    std::optional<DemoDrag> demoDrag_;
    std::vector<std::string> captureScenes_;
    std::map<std::string, std::string> captureExtensions_;
    std::int64_t filesGeneration_ = 0;
    std::vector<std::string> projectFonts_;
    std::map<std::string, RenderReport> reports_;
    std::map<std::string, ComposedSlide> layouts_;
    // The project linted last and its findings; refilled on demand by a
    // const lookup, so it is a cache, not state.
    mutable std::optional<std::pair<std::shared_ptr<const Project>, std::vector<Issue>>> lintCache_;
    bool isExporting_ = false;
    // The resolved looks of one base, so that the looks list resolves them
    // again only when the base changes. A cache, not state.
    struct ResolvedLook {
        std::shared_ptr<const Project> project;
        std::optional<std::string> error;
    };
    struct LookCache {
        std::shared_ptr<const Project> base;
        std::map<std::string, ResolvedLook> looks;
    };
    mutable std::optional<LookCache> lookCache_;
    std::string canonicalRoot_;
    ActivityLog activityLog_;
    ActivityLog::Cursor activityOffset_;
    std::optional<std::string> lastWritten_;

    std::optional<std::string> lastUndoKey_;
    ActivityTime lastUndoTime_ = ActivityTime::min();
    // The steps of the user's edit that is still open, oldest first, while
    // they are the newest of the history: an outside change that comes
    // meanwhile goes beneath them, so that Undo in the field being typed in
    // takes back that typing first.
    struct OpenStep {
        Project snapshot;
        TextOwnership ownership;
        std::string label;
    };
    std::vector<OpenStep> openSteps_;

    // Saving. Every call of scheduleSave counts one edit; a save that
    // succeeds covers the edits counted when it started.
    PendingCallHandle saveTask_;
    std::uint64_t editCount_ = 0;
    std::uint64_t savedThrough_ = 0;
    std::shared_ptr<SaveRun> saveInFlight_;
    std::uint64_t saveStartCount_ = 0;  // editCount_ when the latest save started
    bool saveSharedText_ = false;       // that save carries a shared text into the base
    bool saveAgain_ = false;
    bool replaceUnreadable_ = false;
    bool lastSaveFailedUnreadable_ = false;
    std::optional<std::string> lastSaveError_;
    bool unsavedEdits_ = false;

    PendingCallHandle prewarmTask_;
    // Raised by every schedule: a walk of an older one stops.
    std::uint64_t prewarmGeneration_ = 0;
    PendingCallHandle toastTimer_;
    // One removal of stale agent marks per change taken in, with its due time.
    std::deque<std::pair<ActivityTime, PendingCallHandle>> touchedTimers_;

    // ---- Live package: the watcher's reports and the agent's activity ----
    std::unique_ptr<FileWatcher> watcher_;
    bool closed_ = false;
    PendingCallHandle filesTask_;
    PendingCallHandle inflightSweep_;
    // A report of project.json that came while a save was on its way: read
    // once the save's outcome is in.
    bool reloadAfterSave_ = false;
    // The (id, phase) of the events applied, the newest kept: a log read
    // again from its start after compaction must not replay the agent.
    std::set<std::pair<std::string, ActivityEvent::Phase>> seenEvents_;
    std::deque<std::pair<std::string, ActivityEvent::Phase>> seenOrder_;
};

}  // namespace kelto::app
