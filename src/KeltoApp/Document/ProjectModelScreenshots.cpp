// Screenshots put into devices: which device, the copy under captures/, and
// the device slots behind laid-out devices.
#include <algorithm>
#include <cctype>
#include <system_error>

#include "KeltoKit/Devices/DeviceSlotEditing.hpp"
#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/Files/PackageFolder.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Render/Layout/ElementLayout.hpp"
#include "KeltoKit/Store/FileName.hpp"

#include "KeltoApp/Document/DisplayNames.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {

namespace fs = std::filesystem;

namespace {

// Only narrows the file picker. setScreenshot() does not check the extension; a file that cannot
// be loaded fails in storeScreenshot().
const std::vector<std::string> screenshotExtensions = {"png",  "jpg", "jpeg", "heic",
                                                       "heif", "tif", "tiff"};

// The capture name of a chosen file: its name without the extension, in
// lower-case ASCII letters and digits, every other run of characters one
// "-"; "screen" when nothing is left.
std::string captureName(const fs::path& file) {
    std::string name;
    bool separated = false;
    for (const char byte : file.stem().string()) {
        // The cast matters because std::tolower is undefined for negative values, which bytes
        // beyond ASCII can have as plain char.
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(byte)));
        if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) {
            name += lower;
            // Together with the empty check this gives one "-" per run and none at the start; the
            // step after the loop drops one at the end. "My App (2).png" becomes "my-app-2".
            separated = false;
        } else if (!separated && !name.empty()) {
            name += '-';
            separated = true;
        }
    }
    if (!name.empty() && name.back() == '-') {
        name.pop_back();
    }
    return name.empty() ? "screen" : name;
}

// The kind is checked first, so only a regular file is read and compared.
bool holdsBytes(const PackageFolder& folder, const std::string& name, const std::string& bytes) {
    return folder.kind(name) == PackageFolder::Kind::regularFile &&
           folder.read(name, AtomicFile::defaultReadLimit) == bytes;
}

}  // namespace

// Another capture of the same name is never replaced: devices on other
// slides, and undo, still show it. A copy with the same pixels is reused.
std::optional<std::string> ProjectModel::storeScreenshot(const fs::path& file) {
    // The locale becomes a folder name below, so it is checked before the image is loaded or a
    // folder made. Its own try block keeps the message from reading as an image error.
    try {
        FileName::check(locale_, "Locale");
    } catch (const std::exception& error) {
        showToast(error.what(), false);
        return std::nullopt;
    }
    try {
        // Whatever the source format, the copy is written as PNG, so the name can always end in
        // ".png" and equal pictures can be found by comparing bytes.
        const std::vector<std::uint8_t> encoded =
            Images::encode(Images::load(file, false), ImageType::png(), 0.9);
        const std::string bytes(encoded.begin(), encoded.end());
        // Reached through the package's folder: a link the package holds on
        // the way is refused, never followed.
        const PackageFolder folder = PackageFolder::open(store_.root())
                                         .folder(fs::path("captures") / locale_,
                                                 PackageFolder::Missing::make);
        const std::string stem = captureName(file);
        // Tries "home.png", then "home-2.png", "home-3.png" and so on, until a name already holds
        // these bytes or is free to write.
        for (int attempt = 1;; ++attempt) {
            const std::string name =
                (attempt == 1 ? stem : stem + "-" + std::to_string(attempt)) + ".png";
            if (holdsBytes(folder, name, bytes)) {
                // The path keeps "{locale}" as literal text although the file lies in the folder
                // of the shown locale; capturePath() builds paths of the same form.
                return "captures/{locale}/" + name;
            }
            try {
                folder.write(name, bytes, PackageFolder::Write::noReplace);
                return "captures/{locale}/" + name;
            } catch (const std::system_error& error) {
                // A name already in use, even one that appeared after the check above, leads to
                // the next number. Any other failure goes to the outer handler and ends the search
                // with a toast.
                if (error.code() != std::errc::file_exists) {
                    throw;
                }
            }
        }
    } catch (const std::exception& error) {
        showToast(std::string("Couldn't read that image: ") + error.what(), false);
        return std::nullopt;
    }
}

// Looks first at the named element, then at the board's own device, then at the first device in
// the layout. A named element that is no device falls through to the later choices.
std::optional<ProjectModel::ScreenshotTarget> ProjectModel::screenshotTarget(
    const std::optional<std::string>& uid) const {
    const std::optional<ComposedSlide> composed = selectionLayout();
    if (!composed) {
        return std::nullopt;
    }
    // An explicit uid wins over the selected element, which is used only when none is given.
    const std::optional<std::string> named = uid ? uid : selectedElement_;
    if (const ElementLayout* element = named ? composed->element(*named) : nullptr;
        element != nullptr && element->kind == ElementLayout::Kind::device) {
        // A slide's built-in device is returned by board id, because its slot is stored on the
        // board itself and not in a free element. deviceSlot() makes the same test and must stay
        // in step with it.
        if (element->owner.kind == ElementOwner::Kind::slide && element->id == "device") {
            return BuiltInDevice{element->owner.id};
        }
        return *element;
    }
    // selection_ is read unchecked here: this relies on selectionLayout() giving a layout only
    // when something is selected.
    if (const std::optional<Slide> board = project_->board(*selection_); board && board->device) {
        return BuiltInDevice{*selection_};
    }
    const auto device =
        std::ranges::find(composed->elements, ElementLayout::Kind::device, &ElementLayout::kind);
    if (device == composed->elements.end()) {
        return std::nullopt;
    }
    return *device;
}

// The device is settled before the file is stored, so a call with no device to fill leaves no
// stray copy under captures/.
void ProjectModel::setScreenshot(const fs::path& file, const std::optional<std::string>& uid) {
    const std::optional<ScreenshotTarget> device = screenshotTarget(uid);
    if (!device) {
        showToast("Select a device first.", false);
        return;
    }
    const std::optional<std::string> path = storeScreenshot(file);
    if (!path) {
        return;
    }
    const std::function<void(DeviceSlot&)> change = screenshotChange(*path);
    if (const auto* builtIn = std::get_if<BuiltInDevice>(&*device)) {
        editBoard(builtIn->boardID, "Set Screenshot", std::nullopt, [&](Slide& board) {
            // The slot is optional on the board the edit hands over, so it is checked again before
            // the change is applied.
            if (board.device) {
                change(*board.device);
            }
        });
    } else {
        updateElement(std::get<ElementLayout>(*device), ElementEdits::screenshot(change));
    }
}

void ProjectModel::chooseScreenshot(const std::optional<std::string>& uid) {
    const std::optional<fs::path> file = ui_.chooseFile(FileRequest{
        .title = "Choose a screenshot of your app. It's copied into the project for " +
                 shortLocaleName(locale_, project_->locales) + " on " + shortName(target()) + ".",
        .extensions = screenshotExtensions});
    // A cancelled choice changes nothing.
    if (file) {
        setScreenshot(*file, uid);
    }
}

// Builds one change that suits both kinds of slot, the board's own and a free element's.
std::function<void(DeviceSlot&)> ProjectModel::screenshotChange(const std::string& path) const {
    const StoreTarget shown = target();
    const std::vector<StoreTarget> enabled = targets();
    // True as soon as one enabled target is on another platform than the shown one, so the change
    // is told that another store's screenshot is at stake.
    const bool keepingOtherStore = std::ranges::any_of(
        enabled, [&](const StoreTarget& other) { return other.platform != shown.platform; });
    // Everything is captured by value, as the function is returned and runs after these locals are
    // gone.
    return [path, shown, keepingOtherStore](DeviceSlot& slot) {
        kelto::setScreenshot(slot, path, shown, keepingOtherStore);
    };
}

// Reads the slot from the project and not from the layout, which only describes where the device
// was placed. Empty when the board or element is no longer found, or has no device.
std::optional<DeviceSlot> ProjectModel::deviceSlot(const ElementLayout& layout) const {
    if (layout.owner.kind == ElementOwner::Kind::slide && layout.id == "device") {
        const std::optional<Slide> board = project_->board(layout.owner.id);
        return board ? board->device : std::nullopt;
    }
    const SlideElement* element = findFreeElement(*project_, layout);
    return element == nullptr ? std::nullopt : element->device;
}

}  // namespace kelto::app
