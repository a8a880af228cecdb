/*
 * Defines the table of named finishes and derives variants of a device frame: the bare screen, the
 * turned device, a cropped detail and an outlined one. Each variant is a changed copy, and the
 * frame it starts from is left untouched. A change adds a suffix to the id, so variants can be
 * told apart by id alone. Variants can be chained, but some clear what others set, so the order of
 * the calls matters.
 */
#include "KeltoKit/Devices/DeviceFrame.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "KeltoKit/Platform/Format.hpp"

namespace kelto {
namespace {

// Both parsed colours are dereferenced without a check, so the arguments must be strings that
// RGBColor::fromHex accepts.
Finish finish(std::string id, std::string_view light, std::string_view dark) {
    return Finish{std::move(id), *RGBColor::fromHex(light), *RGBColor::fromHex(dark)};
}

// A fraction of a capture side in whole pixels: halves away from zero, and at
// least one. The fraction is at most 1, so the product fits an int.
int pixelsOf(double fraction, int side) {
    // 0.5 of 3 pixels is 1.5 and becomes 2. The test below is written so that zero, negative and
    // NaN products all end up as 1.
    const double pixels = std::round(fraction * static_cast<double>(side));
    return pixels >= 1 ? static_cast<int>(pixels) : 1;
}

// Starts from a default FrameSpec and copies only the finishes, so a body part added to FrameSpec
// later is left out here without further work.
FrameSpec bareScreen(const FrameSpec& spec) {
    FrameSpec bare;
    bare.defaultFinish = spec.defaultFinish;
    bare.finishes = spec.finishes;
    return bare;
}

}  // namespace

// The frame's own finishes come first in their own order, followed by the flat ones it does not
// list already, so no flat finish is added twice.
std::vector<std::string> FrameSpec::allFinishes() const {
    std::vector<std::string> all = finishes;
    for (std::string_view flat : Finish::flat) {
        if (std::find(finishes.begin(), finishes.end(), flat) == finishes.end()) {
            all.emplace_back(flat);
        }
    }
    return all;
}

// Built on the first call and kept until the program ends, so references into it stay valid.
const std::map<std::string, Finish, std::less<>>& Finish::all() {
    static const std::map<std::string, Finish, std::less<>> table = [] {
        std::map<std::string, Finish, std::less<>> made;
        for (const Finish& each : {
                 finish("natural", "#CFCCC6", "#7E7B76"),
                 finish("black", "#4D4D50", "#1E1E20"),
                 finish("silver", "#F2F2F4", "#B9BABD"),
                 finish("deep-blue", "#4A5C7A", "#1F2A3D"),
                 finish("cosmic-orange", "#F08A4B", "#A4461C"),
                 finish("graphite", "#5B5D61", "#2A2B2E"),
                 finish("porcelain", "#F3F0EA", "#C9C4BA"),
                 finish("obsidian", "#3E3F43", "#141416"),
                 finish("moonstone", "#A4AEBA", "#56606C"),
                 finish("titanium-black", "#47484B", "#18191B"),
                 finish("titanium-gray", "#BEBDB8", "#6F6E6A"),
                 finish("titanium-blue", "#A3B6CB", "#4C5F75"),
                 finish("night-sky", "#6B82A4", "#1A2230"),
                 finish("star-white", "#EEECE8", "#ABA49C"),
                 finish("flat-black", "#121314", "#121314"),
                 finish("flat-white", "#F6F6F4", "#F6F6F4"),
             }) {
            // Elements of an initializer list are const and cannot be moved from, so the id and
            // the finish are copied.
            std::string key = each.id;
            made.emplace(std::move(key), each);
        }
        return made;
    }();
    return table;
}

std::optional<Finish> Finish::named(const std::optional<std::string>& id) {
    if (!id) {
        return std::nullopt;
    }
    const auto& table = all();
    const auto found = table.find(*id);
    if (found == table.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Decided by the id, not by comparing the two colours.
bool Finish::isFlat() const {
    return std::find(flat.begin(), flat.end(), id) != flat.end();
}

// Looks only at the extension and never at the disk: "Frames/Phone.PNG" counts, while a file named
// just ".png" has no extension and does not.
bool DeviceFrame::isCustomPath(std::string_view id) {
    std::string extension = std::filesystem::path(id).extension().string();
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char may hold for bytes outside ASCII.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png" || extension == ".webp" || extension == ".tiff";
}

// Keeps the screen size, corner radius, mask and any turn; only the body and what is drawn over or
// around it go.
DeviceFrame DeviceFrame::screenOnly() const {
    DeviceFrame frame = *this;
    frame.id += "+screen";
    frame.name += " (no frame)";
    frame.spec = bareScreen(spec);
    frame.overlay.reset();
    frame.crop.reset();
    frame.outline.reset();
    return frame;
}

// A frame that is already turned, is a detail or has an overlay comes back unchanged, so a second
// call adds no second suffix. Screen width and height are not swapped; the turn alone records the
// orientation.
DeviceFrame DeviceFrame::turned() const {
    if (turn || crop || overlay) {
        return *this;
    }
    DeviceFrame frame = *this;
    frame.id += "+landscape";
    frame.turn = spec.landscape.value_or(Turn::counterclockwise);
    return frame;
}

// Sizes the screen from the capture, not from the device. Half the width and a quarter of the
// height of a 1170 by 2532 capture give 585 by 633 pixels and a corner radius of 40.95. The id
// uses the clamped area, so requests that clamp to the same area share it.
DeviceFrame DeviceFrame::detail(const CropRect& requested, int captureWidth,
                                int captureHeight) const {
    const CropRect shown = requested.clamped();
    DeviceFrame frame = *this;
    frame.id += "+crop(" + fixed(shown.x, 4) + "," + fixed(shown.y, 4) + "," +
                fixed(shown.width, 4) + "," + fixed(shown.height, 4) + ")";
    frame.name += " (detail)";
    frame.screenWidth = pixelsOf(shown.width, captureWidth);
    frame.screenHeight = pixelsOf(shown.height, captureHeight);
    frame.screenCornerRadius = 0.07 * std::min(frame.screenWidth, frame.screenHeight);
    // The mask describes the whole screen. If it stayed, DeviceCatalog::resolved could replace the
    // radius set above with the measured one.
    frame.maskPDFPath.reset();
    frame.spec = bareScreen(spec);
    frame.crop = shown;
    frame.overlay.reset();
    frame.outline.reset();
    frame.turn.reset();
    return frame;
}

// Call this after screenOnly or detail, since both clear the outline. On a frame that has one
// already, the new colour replaces the old while the id gains a second ring suffix.
DeviceFrame DeviceFrame::outlined(const RGBColor& color) const {
    DeviceFrame frame = *this;
    frame.id += "+ring(" + color.hex() + ")";
    frame.outline = color;
    return frame;
}

}  // namespace kelto
