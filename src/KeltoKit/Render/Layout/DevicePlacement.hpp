#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Devices/DeviceFrame.hpp"
#include "KeltoKit/Model/DeviceSlot.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Render/Layout/ElementLayout.hpp"
#include "KeltoKit/Render/Layout/IssueSink.hpp"

// From a device slot to something drawable on one store target in one
// locale: the capture file and image, the frame really shown, the finish, and
// finally the positioned device element. Nothing here throws; whatever the
// user can fix is reported through the issue sink, and the device is still
// shown unless no frame at all can be found.
namespace kelto::DevicePlacement {

// A slot made drawable.
struct ResolvedDevice {
    // After every derivation (bare screen, landscape, detail card, ring),
    // or the frame of a custom frame image.
    DeviceFrame frame;
    // The slot's finish when it is accepted; absent: the frame's default.
    std::optional<std::string> finish;
    // The screenshot shown, possibly another locale's; absent exactly when
    // `capture` is.
    std::optional<std::string> captureURL;
    // The screenshot's size in pixels, from its header: layout needs no more
    // of it. Whether the rest of it reads is learned as its device is placed
    // (deviceElement), by the one decode for the size it is drawn at.
    std::optional<PixelSize> capture;
    // The screenshot shown as findings name it, its path in the package;
    // absent exactly when `capture` is.
    std::optional<std::string> captureName;

    bool operator==(const ResolvedDevice&) const = default;
};

// The capture, frame and finish of `slot` (already flattened for the
// target's platform) on `target` in `locale`; `root` is the package folder.
// Absent only when no frame can be found, or the frame found has no usable
// body size ("frame.none"). A screenshot that is missing, or whose header
// Kelto cannot read or would not decode, is reported here
// ("capture.missing"); one damaged past its header, by deviceElement. The
// one refusal: a locale that fails the file-name rule where the
// screenshot's path puts it in place of "{locale}" throws
// FileName::check's KeltoError::invalid.
std::optional<ResolvedDevice> resolveDevice(const DeviceCatalog& catalog, const DeviceSlot& slot,
                                            const std::filesystem::path& root,
                                            const StoreTarget& target, const std::string& locale,
                                            const IssueSink& issue);

// The frame for the slot before any derivation: the named catalog frame
// (or an exact match of the target's family for a capture shown on another
// family's frame), else one picked from the capture's size, else the
// target's default. Absent when the catalog has none.
std::optional<DeviceFrame> pickFrame(const DeviceCatalog& catalog, const DeviceSlot& slot,
                                     const std::optional<PixelSize>& capture,
                                     const StoreTarget& target, const IssueSink& issue);

// For a screenshot path still holding "{locale}": the first locale folder of
// root/captures (hidden names skipped; "en-US" first, the rest in byte order)
// for which the path names an existing file, with that file.
std::optional<std::pair<std::string, std::filesystem::path>> otherLocaleCapture(
    const std::string& pathTemplate, const std::filesystem::path& root);

// What the device element is made of. `body` is the rectangle the whole
// device fills, in canvas pixels (y down), of the body aspect of its frame
// (DeviceGeometry); `canvasWidth` and `canvasHeight` are the canvas size.
struct DeviceElementRequest {
    std::string id;
    std::string label;
    ElementOwner owner;
    ResolvedDevice resolved;
    DeviceSlot slot;
    Rect body;
    double rotation = 0;  // degrees clockwise
    bool manual = false;  // positioned from a hand placement
    double z = 0;
    double opacity = 1;
    double canvasWidth = 0;
    double canvasHeight = 0;

    bool operator==(const DeviceElementRequest&) const = default;
};

// The device element, after checking the capture against the screen it
// fills: its aspect ratio ("capture.aspect", with a better frame of
// `catalog` when one fits exactly), its resolution ("capture.lowres") and a
// crop's magnification ("capture.zoom"). The capture is decoded, and
// kept, for the canvas pixels the body covers, which its painter asks for;
// one that does not decode is reported as resolveDevice reports an
// unreadable one ("capture.missing"), unchecked, and the element shows no
// capture.
ElementLayout deviceElement(const DeviceCatalog& catalog, const DeviceElementRequest& request,
                            const IssueSink& issue);

// Everything the device's layer image depends on: frame id, finish, capture
// path, body width and opacity.
std::string contentKey(const ResolvedDevice& resolved, double bodyWidth, double opacity);

}  // namespace kelto::DevicePlacement
