// New elements on the selected board, and images and frames brought into the
// package.
#include <algorithm>
#include <cctype>
#include <set>
#include <system_error>

#include "KeltoKit/Devices/CustomFrame.hpp"
#include "KeltoKit/Devices/DeviceFrame.hpp"
#include "KeltoKit/Model/SpreadEditing.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {

namespace fs = std::filesystem;

namespace {

// The filter handed to the file chooser by pickImageAsset. importAsset does not look at the
// extension again.
const std::vector<std::string> imageExtensions = {"png", "jpg",  "jpeg", "heic", "heif",
                                                  "tif", "tiff", "pdf",  "svg"};
// Narrower than the image list: a frame needs a transparent screen, which a JPEG, for one, cannot
// hold.
const std::vector<std::string> frameExtensions = {"png", "tif", "tiff"};

// Changes the first byte only, so "text" becomes "Text". An empty word is returned as it is, since
// front() on it would be undefined, and the cast to unsigned char keeps toupper defined for bytes
// above 127.
std::string capitalized(std::string word) {
    if (!word.empty()) {
        word.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(word.front())));
    }
    return word;
}

// The form in which a board's parts are selected: board "intro" and element "text" give
// "slide:intro/text". Built-in parts use it too, with a fixed name such as "device" in place of an
// element id.
std::string uid(const std::string& board, const std::string& elementID) {
    return "slide:" + board + "/" + elementID;
}

// A new component casts a shadow unless its card is see-through: clear by
// choice, or by default for the kinds drawn without a card.
bool castsShadow(const ComponentSpec& spec) {
    // A style that is set decides alone: an award with any style but clear casts a shadow, though
    // an award without a style does not.
    if (spec.style) {
        return *spec.style != ComponentSpec::Style::clear;
    }
    return spec.type != ComponentSpec::Kind::award && spec.type != ComponentSpec::Kind::stat &&
           spec.type != ComponentSpec::Kind::checklist;
}

// Ratings, awards and reviews quote the App Store; Google Play forbids them.
bool isAppStoreOnly(ComponentSpec::Kind kind) {
    return kind == ComponentSpec::Kind::rating || kind == ComponentSpec::Kind::award ||
           kind == ComponentSpec::Kind::review;
}

}  // namespace

// Nothing is reserved here: the id counts as taken only once an element carrying it is on a board,
// so insert one before asking for the next.
std::string ProjectModel::newElementID(const std::string& base) const {
    std::set<std::string> avoiding;
    if (const std::optional<Slide> board = selectedSlide()) {
        for (const SlideElement& element : board->elements) {
            avoiding.insert(element.id);
        }
    }
    return uniqueElementID(*project_, base, avoiding);
}

// The common end of the insert methods. Without a selected board it does nothing. The edit carries
// no coalescing key, so two quick inserts are not merged into one undo step.
void ProjectModel::insert(const SlideElement& element, const Placement& placement) {
    if (!selection_) {
        return;
    }
    const std::string board = *selection_;
    const std::string targetID = target(board).id;
    editBoard(board, "Insert " + capitalized(std::string(enumName(element.kind))), std::nullopt,
              [&](Slide& slide) {
                  slide.elements.push_back(element);
                  // Placed in the same edit as the element, so that one undo takes back both. The
                  // placement is filed under the id of the board's target.
                  kelto::setPlacement(slide.overrides, placement, element.id, targetID);
              });
    // Selected only after the edit, when the element is on the board to be found.
    setSelectedElement(uid(board, element.id));
}

// The starter words are stored for the current locale alone, and the inline edit is asked for
// last, once insert has selected the new element.
void ProjectModel::insertText() {
    const std::string id = newElementID("text");
    insert(SlideElement{.id = id,
                        .kind = SlideElement::Kind::text,
                        .text = LocalizedText(
                            std::map<std::string, std::string>{{locale_, "New text"}}),
                        .role = TextRole::subhead},
           Placement{.x = 0.5, .y = 0.5, .width = 0.6});
    requestInlineEdit(selectedElement_.value_or(id));
}

void ProjectModel::insertSymbol(const std::string& name) {
    insert(
        SlideElement{
            .id = newElementID("icon"), .kind = SlideElement::Kind::symbol, .symbol = name},
        Placement{.x = 0.5, .y = 0.5, .width = 0.12});
}

void ProjectModel::insertShape(ShapeKind kind) {
    insert(SlideElement{.id = newElementID("shape"),
                        .kind = SlideElement::Kind::shape,
                        .shape = kind,
                        .fill = Fill{Fill::Solid{project_->theme.accent}}},
           Placement{.x = 0.5, .y = 0.5, .width = kind == ShapeKind::circle ? 0.3 : 0.5});
}

// Fills the board's own device slot when it is free and adds a free device element otherwise. With
// no captured scenes the screenshot path is empty.
void ProjectModel::insertDevice() {
    const std::string path = captureScenes_.empty() ? "" : capturePath(captureScenes_.front());
    const std::optional<Slide> board = selectedSlide();
    if (board && !board->device) {
        // Reading the selection unchecked relies on selectedSlide giving a board only when one is
        // selected.
        const std::string id = *selection_;
        editBoard(id, "Add Device", std::nullopt, [&](Slide& slide) {
            slide.device = DeviceSlot{.screenshot = path};
            // Part of the same edit, so undoing the new device also brings the text-only archetype
            // back. Other archetypes stay as they are.
            if (slide.archetype == Archetype::textOnly) {
                slide.archetype = Archetype::hero;
            }
        });
        setSelectedElement(uid(id, "device"));
        return;
    }
    insert(SlideElement{.id = newElementID("device"),
                        .kind = SlideElement::Kind::device,
                        .device = DeviceSlot{.screenshot = path}},
           Placement{.x = 0.5, .y = 0.6, .width = 0.7});
}

void ProjectModel::insertComponent(const ComponentSpec& spec) {
    SlideElement element{.id = newElementID(std::string(enumName(spec.type))),
                         .kind = SlideElement::Kind::component,
                         .component = spec};
    if (castsShadow(spec)) {
        // Otherwise the shadow is left unset rather than set to false.
        element.shadow = true;
    }
    if (isAppStoreOnly(spec.type)) {
        // The element is limited to iOS, not refused, whatever target is being shown.
        element.platforms = std::vector{Platform::ios};
    }
    insert(element, Placement{.x = 0.5, .y = 0.5, .width = ComponentSpec::defaultWidth(spec.type)});
}

// Any field other than "eyebrow" and "subhead" is written to the headline, but the name is used
// unchanged for the selection, so pass exactly the built-in part's name.
void ProjectModel::addBuiltInText(const std::string& field) {
    if (!selection_) {
        return;
    }
    const std::string board = *selection_;
    const std::string words = field == "eyebrow"   ? "FEATURE"
                              : field == "subhead" ? "One more detail."
                                                   : "Say one thing.";
    const LocalizedText starter(std::map<std::string, std::string>{{locale_, words}});
    editBoard(board, "Add " + capitalized(field), std::nullopt, [&](Slide& slide) {
        if (field == "eyebrow") {
            slide.eyebrow = starter;
        } else if (field == "subhead") {
            slide.subhead = starter;
        } else {
            // Sets one locale's entry and keeps the headline's other languages, whereas the
            // eyebrow and subhead above are assigned whole.
            slide.headline.values[locale_] = words;
        }
    });
    setSelectedElement(uid(board, field));
    requestInlineEdit(uid(board, field));
}

// Turns a failed copy into a message and an empty result, so callers need no handling of their own
// for a std::exception.
std::optional<std::string> ProjectModel::importAsset(const fs::path& file,
                                                     const std::string& folder,
                                                     const std::string& what) {
    try {
        return store_.importFile(file, folder);
    } catch (const std::exception& error) {
        showToast("Couldn't copy the " + what + ": " + error.what(), false);
        return std::nullopt;
    }
}

// Empty both when the user cancels and when the copy fails; only the failure shows a message.
// replaceImage then leaves its element unchanged.
std::optional<std::string> ProjectModel::pickImageAsset(const std::string& message) {
    const std::optional<fs::path> file =
        ui_.chooseFile(FileRequest{.title = message, .extensions = imageExtensions});
    return file ? importAsset(*file, "assets", "image") : std::nullopt;
}

std::optional<std::string> ProjectModel::pickFrameAsset() {
    const std::optional<fs::path> file = ui_.chooseFile(FileRequest{
        .title = "Choose a device frame: a PNG whose screen is transparent. Kelto finds the "
                 "screen and fits captures into it.",
        .extensions = frameExtensions});
    if (!file) {
        return std::nullopt;
    }
    // Checked before it is copied, so that a picture Kelto cannot use as a
    // frame never lands in the package.
    try {
        // The loaded frame is discarded: what counts is whether loading throws for the current
        // target's platform. The exception's text is shown to the user as it stands.
        CustomFrame::load(*file, file->filename().string(), target().platform);
    } catch (const std::exception& error) {
        showToast(error.what(), false);
        return std::nullopt;
    }
    return importAsset(*file, "assets/frames", "frame");
}

// Reads the folder anew on each call and returns paths relative to the project root, such as
// "assets/frames/phone.png".
std::vector<std::string> ProjectModel::customFrames() const {
    std::vector<std::string> names;
    std::error_code error;
    // The error code overloads keep this from throwing: a missing folder gives an empty list, and
    // a failure midway ends the loop with the names found so far.
    for (fs::directory_iterator entry(store_.root() / "assets" / "frames", error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // Kept apart from the loop's own error, so that one entry whose type cannot be read does
        // not end the listing. Such an entry counts as not a directory and stays in.
        std::error_code kindError;
        if (DeviceFrame::isCustomPath(name) && !entry->is_directory(kindError)) {
            names.push_back(name);
        }
    }
    // Directory iteration has no set order; sorting keeps the list the same from call to call.
    std::ranges::sort(names);
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        paths.push_back("assets/frames/" + name);
    }
    return paths;
}

}  // namespace kelto::app
