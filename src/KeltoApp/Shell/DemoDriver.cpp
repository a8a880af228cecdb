/*
 * Reads a growing file of JSON lines and turns each into calls on the window's model. The timer
 * runs poll(), which takes the finished lines, decodes them and passes them to perform(); from
 * there they reach the model, the bridge's signals, the undo stack or writeReport(). The text
 * actions and the report first go through element() to turn a uid into a layout. Between polls,
 * offset_ remembers how far the file has been consumed.
 */
#include "KeltoApp/Shell/DemoDriver.hpp"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QUndoStack>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Export/ExportLayout.hpp"
#include "KeltoKit/Model/ComponentSpec.hpp"
#include "KeltoKit/Platform/Files/PackageFolder.hpp"
#include "KeltoKit/Platform/UUID.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto {

// Only `action` is required; perform() checks the other keys an action needs. The specialization
// has to stand before decodeAction(), whose decodeJSON<DemoAction> call uses it.
template <>
struct JSONCoding<app::DemoAction> {
    static app::DemoAction decode(const Decoder& decoder) {
        decoder.expectObject();
        return {
            .action = decoder.required<std::string>("action"),
            .slide = decoder.optional<std::string>("slide"),
            .uid = decoder.optional<std::string>("uid"),
            .type = decoder.optional<std::string>("type"),
            .to = decoder.optional<std::vector<double>>("to"),
            .seconds = decoder.optional<double>("seconds"),
            .text = decoder.optional<std::map<std::string, std::string>>("text"),
            .scale = decoder.optional<double>("scale"),
        };
    }
};

namespace app {
namespace {

// Sixty polls a second: a script's line runs within a frame.
constexpr int pollInterval = 16;

std::optional<DemoAction> decodeAction(const std::string& line) {
    try {
        return decodeJSON<DemoAction>(line);
    } catch (const std::exception&) {
        // A line that is no action is consumed and does nothing.
        return std::nullopt;
    }
}

// "1.00", with a point whatever the user's locale.
std::string twoDecimals(double value) {
    // 0.333 becomes "0.33". A number too long for the buffer, such as 1e300 written out in full,
    // makes to_chars report an error and gives an empty string.
    char text[64];
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    return written.ec == std::errc() ? std::string(text, written.ptr) : std::string();
}

// The position a "looks-focus" line names, truncated toward zero; none for
// a number that no position can be: below the first, or too large to convert.
std::optional<int> focusPosition(double seconds) {
    // Both bounds allow for truncation: -0.5 becomes 0 while -1 is refused, and with a 32-bit int
    // 2147483647.9 still fits but 2147483648 doesn't. Converting a number outside the range would
    // be undefined behaviour.
    if (!std::isfinite(seconds) || seconds <= -1 ||
        seconds >= double(std::numeric_limits<int>::max()) + 1) {
        return std::nullopt;
    }
    return static_cast<int>(seconds);
}

std::string sharingName(const std::optional<LookTextScope>& scope) {
    if (!scope) {
        return "base";
    }
    return *scope == LookTextScope::shared ? "all looks" : "this look";
}

}  // namespace

DemoDriver::DemoDriver(ModelBridge& bridge, QUndoStack* history, QObject* parent)
    : QObject(parent),
      bridge_(bridge),
      history_(history),
      actionsFile_(bridge.model().store().root() / actionsFileName) {
    // Comes before the timer starts, so that no poll sees lines left from an earlier run.
    std::error_code ignored;
    std::filesystem::remove(actionsFile_, ignored);
    timer_.setInterval(pollInterval);
    connect(&timer_, &QTimer::timeout, this, &DemoDriver::poll);
    timer_.start();
}

void DemoDriver::stop() {
    // Only the timer stops: a batch that poll() is working through still runs to its end.
    timer_.stop();
}

void DemoDriver::poll() {
    // A modal question (a failed save, say) or an open menu runs its own
    // event loop, in which the timer still fires: the script waits for it as
    // a user would, and no poll runs inside another.
    if (polling_ || QApplication::activeModalWidget() != nullptr ||
        QApplication::activePopupWidget() != nullptr) {
        return;
    }
    polling_ = true;
    // The whole batch is taken and offset_ moved before the first action runs, so lines added
    // meanwhile wait for the next poll.
    for (const std::string& line : takeCompleteLines()) {
        if (const std::optional<DemoAction> action = decodeAction(line)) {
            perform(*action);
        }
    }
    polling_ = false;
}

std::vector<std::string> DemoDriver::takeCompleteLines() {
    // Binary mode keeps positions equal to byte counts, which offset_ relies on.
    std::ifstream file(actionsFile_, std::ios::binary);
    if (!file) {
        return {};
    }
    file.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(std::max<std::streamoff>(file.tellg(), 0));
    // A script that started the file anew: its first lines are new too.
    if (size < offset_) {
        offset_ = 0;
    }
    file.seekg(static_cast<std::streamoff>(offset_));
    std::string data(size - offset_, '\0');
    // A failed read returns before offset_ moves, so the next poll tries the same bytes again.
    // With nothing new, `data` is empty, the read succeeds and the search below finds no line
    // feed.
    if (!file.read(data.data(), static_cast<std::streamsize>(data.size()))) {
        return {};
    }
    const std::size_t lastFeed = data.rfind('\n');
    if (lastFeed == std::string::npos) {
        return {};  // a partial line waits for its line feed
    }
    // With "A\nB\nC" and offset_ at 0, the last feed is at 3, so offset_ becomes 4, A and B are
    // returned, and C is read again once its line feed is there.
    offset_ += lastFeed + 1;
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Up to lastFeed there is a feed still to find, so find() can't fail here. A feed right at
    // `start` is an empty line, which is skipped.
    while (start <= lastFeed) {
        const std::size_t feed = data.find('\n', start);
        if (feed > start) {
            lines.push_back(data.substr(start, feed - start));
        }
        start = feed + 1;
    }
    return lines;
}

// An unknown name matches no branch and does nothing. A missing argument often does the same, but
// for "select-slide", "select", "motion-time" and "looks-focus" it is passed on as none.
void DemoDriver::perform(const DemoAction& action) {
    ProjectModel& model = bridge_.model();
    const std::string& name = action.action;
    if (name == "select-slide") {
        // Cleared first, so an element of the old slide isn't left selected beside the new one.
        model.setSelectedElement(std::nullopt);
        model.setSelection(action.slide);
    } else if (name == "motion-time") {
        model.setPlayingMotion(false);
        model.setMotionTime(action.seconds);
    } else if (name == "play-motion") {
        model.setPlayingMotion(true);
    } else if (name == "open-library") {
        emit bridge_.showLibraryRequested();
    } else if (name == "reveal-component") {
        if (const auto kind = enumValue<ComponentSpec::Kind>(action.type.value_or(""))) {
            emit bridge_.revealComponent(*kind);
        }
    } else if (name == "insert-component") {
        if (const auto kind = enumValue<ComponentSpec::Kind>(action.type.value_or(""))) {
            ComponentSpec spec = ComponentSpec::starter(*kind, model.locale());
            if (action.text) {
                // Replaces the starter's whole title, not just the entry for the current locale.
                spec.title = LocalizedText(*action.text);
            }
            model.insertComponent(spec);
            emit bridge_.hideLibraryRequested();
        }
    } else if (name == "select") {
        model.setSelectedElement(action.uid);
    } else if (name == "mode") {
        model.setMode(
            ProjectModel::modeNamed(action.type.value_or("")).value_or(ProjectModel::Mode::slide));
    } else if (name == "zoom") {
        // `type` wins over `scale`: "in" with a scale of 2 moves one stop and ignores the 2. Where
        // zoomStop() gives no stop, the zoom stays.
        if (action.type == "in" || action.type == "out") {
            if (const std::optional<double> stop = model.zoomStop(action.type == "in" ? 1 : -1)) {
                model.setZoom(*stop);
            }
        } else if (action.type == "fit") {
            model.zoomToFit();
        } else if (action.scale) {
            model.setZoom(*action.scale);
        }
    } else if (name == "looks-focus") {
        // No number clears the focus, while one that focusPosition() refuses leaves it as it is.
        // 2.7 focuses position 2.
        if (!action.seconds) {
            model.setLooksFocus(std::nullopt);
        } else if (const std::optional<int> position = focusPosition(*action.seconds)) {
            model.setLooksFocus(position);
        }
    } else if (name == "show-look") {
        model.showVariant(action.uid && !action.uid->empty() ? action.uid : std::nullopt);
    } else if (name == "set-text") {
        if (const std::optional<ElementLayout> found = element(action.uid); found && action.text) {
            // Only the current locale's entry is used: with the model in "de", a text holding just
            // "en" changes nothing.
            if (const auto entry = action.text->find(model.locale()); entry != action.text->end()) {
                model.setText(*found, entry->second);
            }
        }
    } else if (name == "look-only") {
        if (const std::optional<ElementLayout> found = element(action.uid)) {
            model.makeTextLookOnly(*found);
        }
    } else if (name == "use-base-text") {
        if (const std::optional<ElementLayout> found = element(action.uid)) {
            model.useBaseText(*found);
        }
    } else if (name == "promote") {
        if (action.uid) {
            model.promoteVariant(*action.uid);
        }
    } else if (name == "export-all") {
        model.exportProject(ExportLayout::kelto, true);
    } else if (name == "report") {
        writeReport(action.uid);
    } else if (name == "undo") {
        if (history_ != nullptr) {
            history_->undo();
        }
    } else if (name == "redo") {
        if (history_ != nullptr) {
            history_->redo();
        }
    } else if (name == "drag") {
        // Anything but two finite coordinates is ignored. The new id tells a repeated drag from an
        // identical one before it.
        if (action.uid && action.to && action.to->size() == 2 && std::isfinite((*action.to)[0]) &&
            std::isfinite((*action.to)[1])) {
            model.setDemoDrag(ProjectModel::DemoDrag{.uid = *action.uid,
                                                     .to = {(*action.to)[0], (*action.to)[1]},
                                                     .seconds = action.seconds.value_or(1.0),
                                                     .id = makeUUID()});
        }
    }
}

// The selected board first, then every other: an agent's call may have
// moved the selection since the script wrote its line.
std::optional<ElementLayout> DemoDriver::element(const std::optional<std::string>& uid) const {
    const ProjectModel& model = bridge_.model();
    if (!uid) {
        return std::nullopt;
    }
    std::vector<std::string> boards;
    if (model.selection()) {
        boards.push_back(*model.selection());
    }
    const Project& project = model.project();
    // The selected slide is listed twice, which costs at most a second failed search.
    for (const Slide& slide : project.slides) {
        boards.push_back(slide.id);
    }
    for (const Creative& creative : project.creatives) {
        boards.push_back(creative.id());
    }
    for (const std::string& board : boards) {
        if (const std::optional<ComposedSlide> layout = model.layout(board)) {
            // The pointer leads into `layout`, which ends with this block, so the element is
            // returned as a copy.
            if (const ElementLayout* found = layout->element(*uid)) {
                return *found;
            }
        }
    }
    return std::nullopt;
}

void DemoDriver::writeReport(const std::optional<std::string>& uid) const {
    const ProjectModel& model = bridge_.model();
    nlohmann::json report = {
        {"focus", model.looksFocus() ? std::to_string(*model.looksFocus()) : std::string()},
        {"look", model.variantID().value_or("")},
        {"mode", std::string(ProjectModel::rawValue(model.mode()))},
        {"zoom", twoDecimals(model.zoomScale())},
    };
    // "shared" and "text" are added only when the uid is found; the other four keys are there in
    // each report.
    if (const std::optional<ElementLayout> found = element(uid)) {
        report["shared"] = sharingName(model.textScope(*found));
        report["text"] = model.text(*found).value_or("");
    }
    // dump() is inside the try as well, since it throws on text that isn't valid UTF-8.
    try {
        // Whole or not at all: the script reads the report as soon as it is
        // there. The report is the driver's own file: a link in its place is
        // replaced, never written through.
        PackageFolder::open(model.store().root())
            .write(reportFileName, report.dump(), PackageFolder::Write::replaceEntry);
    } catch (const std::exception&) {
        // Nobody to tell: the script sees no report and says so itself.
    }
}

}  // namespace app
}  // namespace kelto
