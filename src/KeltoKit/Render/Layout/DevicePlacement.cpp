#include "KeltoKit/Render/Layout/DevicePlacement.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <variant>
#include <vector>

#include "KeltoKit/Cache/ImageCache.hpp"
#include "KeltoKit/Cache/VideoFrames.hpp"
#include "KeltoKit/Devices/CustomFrame.hpp"
#include "KeltoKit/Devices/DeviceGeometry.hpp"
#include "KeltoKit/Platform/Codecs/DecodedImage.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Store/FileName.hpp"

namespace kelto::DevicePlacement {
namespace {

constexpr std::string_view localePlaceholder = "{locale}";
// Aspect ratios this close count as the same screen shape.
constexpr double aspectTolerance = 0.005;

using Severity = Issue::Severity;

// Whether anything is at the path, of any type: a folder or FIFO there is
// "present" and then fails to decode, which reports it as unreadable rather
// than as absent.
bool isPresent(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// A path naming a moment of a recording is present when the recording is.
bool captureFileExists(const std::filesystem::path& path) {
    if (const auto moment = RecordingMoment::parse(path.string())) {
        return isPresent(moment->file);
    }
    return isPresent(path);
}

std::string replacingAll(std::string text, std::string_view pattern, std::string_view with) {
    std::size_t at = 0;
    while ((at = text.find(pattern, at)) != std::string::npos) {
        text.replace(at, pattern.size(), with);
        at += with.size();
    }
    return text;
}

std::string lastPathComponent(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) {
            text += separator;
        }
        text += part;
    }
    return text;
}

// Whether a header's size is one the decoder takes: it refuses any other
// before reading a pixel.
bool isDecodable(Size size) {
    return size.width >= 1 && size.height >= 1 && size.width <= largestCanvasSide &&
           size.height <= largestCanvasSide &&
           codecs::isDecodableSize(static_cast<std::int64_t>(size.width),
                                   static_cast<std::int64_t>(size.height));
}

// The capture's size in pixels, or absent when it cannot be shown, so that
// such a capture is reported here rather than drawn as a blank screen. A
// picture's size comes from its header alone: where its screen will be
// placed, and how large, is not known yet, and the one decode it costs is
// the one for that size (placedCapture), which tells whether the rest of it
// reads. A recording's frame, and a file without a header that Kelto reads,
// only tell their size by decoding.
std::optional<PixelSize> measuredCapture(const std::filesystem::path& path) {
    if (!RecordingMoment::parse(path.string())) {
        if (const std::optional<ImageHeader> header = Images::header(path)) {
            if (!isDecodable(header->size)) {
                return std::nullopt;
            }
            return PixelSize{static_cast<int>(header->size.width),
                             static_cast<int>(header->size.height)};
        }
    }
    try {
        const Image decoded = ImageCache::shared().image(path);
        return PixelSize{decoded.width(), decoded.height()};
    } catch (const KeltoError&) {
        return std::nullopt;
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

// Decodes the capture, once its device is placed, for the canvas pixels
// its body covers: no screen is larger than its body, a card's screen shows
// only its crop of the whole, and a turned body lies as the capture does.
// Every drawing of the device at the canvas's size, an export's or a
// poster's, then finds it kept, and a smaller one, a filmstrip's tile,
// draws from several times its own pixels as a capture averaged down
// beforehand would. A body with no size asks for the least the decoder
// reduces to, which still reads every row. Whether the capture decoded.
bool placedCapture(const std::string& captureURL, const std::optional<CropRect>& crop,
                   const Rect& body) {
    const Rect area = body.standardized();
    Size drawn{1, 1};
    if (!area.isEmpty() && std::isfinite(area.width()) && std::isfinite(area.height())) {
        drawn = Size{area.width(), area.height()};
        if (crop && crop->width > 0 && crop->height > 0) {
            drawn.width /= std::min(crop->width, 1.0);
            drawn.height /= std::min(crop->height, 1.0);
        }
    }
    try {
        ImageCache::shared().image(captureURL, drawn);
        return true;
    } catch (const KeltoError&) {
        return false;
    } catch (const std::system_error&) {
        return false;
    }
}

void reportMissingCapture(const std::string& path, const IssueSink& issue) {
    issue(Severity::error, "capture.missing",
          "Screenshot " + echoed(path) +
              " is missing. Drop an image on the phone, or choose one in the inspector.");
}

void reportUnreadableCapture(const std::string& shown, const IssueSink& issue) {
    issue(Severity::error, "capture.missing",
          "Screenshot " + echoed(shown) +
              " cannot be read: the file is damaged or not an image Kelto can open. "
              "Drop another image on the phone, or choose one in the inspector.");
}

// The frame of a custom frame image, or the reason it cannot be one.
std::variant<DeviceFrame, std::string> loadCustomFrame(const std::filesystem::path& path,
                                                       const std::string& id, Platform platform) {
    try {
        return CustomFrame::load(path, id, platform);
    } catch (const KeltoError& error) {
        return std::string(error.what());
    } catch (const std::system_error& error) {
        return std::string(error.what());
    }
}

bool isBare(const DeviceFrame& frame) {
    return frame.spec.bezel == 0 && frame.spec.band == 0 && !frame.overlay;
}

// Drawing, placing and checking a device all divide by its body's size.
bool hasUsableBody(const DeviceFrame& frame) {
    const Size native = DeviceGeometry::nativeBodySize(frame);
    const double aspect = DeviceGeometry::bodyAspect(frame);
    return std::isfinite(native.width) && std::isfinite(native.height) && native.width > 0 &&
           native.height > 0 && std::isfinite(aspect) && aspect > 0;
}

std::optional<std::string> acceptedFinish(const DeviceCatalog& catalog,
                                          const std::optional<std::string>& finish,
                                          const DeviceFrame& frame, Platform platform,
                                          const IssueSink& issue) {
    if (!finish) {
        return std::nullopt;
    }
    const std::vector<std::string> own = frame.spec.allFinishes();
    if (std::find(own.begin(), own.end(), *finish) != own.end()) {
        return finish;
    }
    if (!Finish::all().contains(*finish)) {
        issue(Severity::warning, "frame.finish",
              "Unknown finish " + *finish + ". Options: " + joined(own, ", ") + ".");
        return std::nullopt;
    }
    // A real finish another device of the store comes in: the renderer can
    // colour this body with it too.
    const bool offered = std::any_of(
        catalog.frames.begin(), catalog.frames.end(), [&](const DeviceFrame& candidate) {
            if (candidate.platform != platform) {
                return false;
            }
            const std::vector<std::string> finishes = candidate.spec.allFinishes();
            return std::find(finishes.begin(), finishes.end(), *finish) != finishes.end();
        });
    return offered ? finish : std::nullopt;
}

void reportNoFrame(const StoreTarget& target, const IssueSink& issue) {
    issue(Severity::error, "frame.none",
          "No device frame available for " + std::string(enumName(target.platform)) + " " +
              std::string(enumName(target.family)) + ".");
}

// The number as content keys write it: the shortest text that reads back as
// the same double, whole numbers with ".0".
std::string keyNumber(double value) {
    std::string text = shortest(value);
    const bool whole = std::all_of(text.begin(), text.end(),
                                   [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
    if (whole) {
        text += ".0";
    }
    return text;
}

double fraction(double part, double whole) {
    return whole > 0 && std::isfinite(whole) ? part / whole : 0;
}

// A detail card magnifies part of the capture; past 1/0.6 it looks soft.
void checkZoom(const DeviceFrame& detail, double pixelsPerNative, const IssueSink& issue) {
    const double cropWidth = detail.screenWidth;
    const double shown = pixelsPerNative * cropWidth;
    if (cropWidth > 0 && 0.6 * shown > cropWidth) {
        issue(Severity::info, "capture.zoom",
              "The cropped region is shown at " + fixed(shown / cropWidth, 1) +
                  "× its pixels; it may look soft. Crop a larger region or show it smaller.");
    }
}

void checkAspect(const DeviceCatalog& catalog, const DeviceFrame& frame, const PixelSize& capture,
                 const IssueSink& issue) {
    const double aspect = static_cast<double>(capture.width) / capture.height;
    const double screenAspect = frame.screenAspect();
    if (!std::isfinite(screenAspect) || !(screenAspect > 0)) {
        return;
    }
    const double mismatch = std::abs(aspect - screenAspect) / screenAspect;
    if (mismatch <= aspectTolerance) {
        return;
    }
    std::string message = "Capture aspect differs from the " + frame.name + " screen by " +
                          fixed(mismatch * 100, 1) +
                          "%; it was fitted to the width, so the bottom is trimmed or extended.";
    const auto better =
        catalog.bestMatch(capture.width, capture.height, frame.platform, frame.family);
    if (better && std::abs(better->screenAspect() - aspect) / aspect < aspectTolerance) {
        message +=
            " The " + better->name + " frame fits this capture exactly (Automatic picks it).";
    } else {
        message += " Use a capture from a matching device.";
    }
    issue(Severity::warning, "capture.aspect", message);
}

void checkResolution(const DeviceFrame& frame, const PixelSize& capture, double pixelsPerNative,
                     const IssueSink& issue) {
    const double shown = pixelsPerNative * frame.shownWidth();
    if (capture.width < 0.9 * shown) {
        issue(Severity::warning, "capture.lowres",
              "Capture is " + std::to_string(capture.width) + "px wide but shown at " +
                  wholeNumber(shown) + "px; it will look soft.");
    }
}

void checkCapture(const DeviceCatalog& catalog, const DeviceFrame& frame, const PixelSize& capture,
                  double bodyWidth, double nativeWidth, const IssueSink& issue) {
    if (!(nativeWidth > 0) || !std::isfinite(nativeWidth) || capture.height <= 0) {
        return;
    }
    const double pixelsPerNative = bodyWidth / nativeWidth;
    if (frame.crop) {
        checkZoom(frame, pixelsPerNative, issue);
        return;
    }
    checkAspect(catalog, frame, capture, issue);
    checkResolution(frame, capture, pixelsPerNative, issue);
}

}  // namespace

std::optional<std::pair<std::string, std::filesystem::path>> otherLocaleCapture(
    const std::string& pathTemplate, const std::filesystem::path& root) {
    std::vector<std::string> locales;
    std::error_code error;
    for (std::filesystem::directory_iterator entries(root / "captures", error), end;
         !error && entries != end; entries.increment(error)) {
        std::string name = entries->path().filename().string();
        if (!name.starts_with('.')) {
            locales.push_back(std::move(name));
        }
    }
    std::stable_sort(locales.begin(), locales.end(),
                     [](const std::string& a, const std::string& b) {
                         const bool aFirst = a == "en-US";
                         const bool bFirst = b == "en-US";
                         if (aFirst != bFirst) {
                             return aFirst;
                         }
                         return a < b;
                     });
    for (const std::string& locale : locales) {
        std::filesystem::path candidate =
            root / replacingAll(pathTemplate, localePlaceholder, locale);
        if (captureFileExists(candidate)) {
            return std::pair{locale, std::move(candidate)};
        }
    }
    return std::nullopt;
}

std::optional<DeviceFrame> pickFrame(const DeviceCatalog& catalog, const DeviceSlot& slot,
                                     const std::optional<PixelSize>& capture,
                                     const StoreTarget& target, const IssueSink& issue) {
    const auto& named = slot.frame;
    if (named && *named != DeviceFrame::noFrame && !DeviceFrame::isCustomPath(*named)) {
        if (const auto frame = catalog.frame(*named)) {
            if (frame->platform == target.platform) {
                // A phone frame kept on a tablet target gives way to the
                // target's own device when the capture was taken on one.
                if (frame->family != target.family && capture) {
                    const auto exact =
                        catalog.exactMatch(capture->width, capture->height, frame->platform);
                    if (exact && exact->family == target.family) {
                        return exact;
                    }
                }
                return frame;
            }
        } else {
            issue(Severity::warning, "frame.unknown",
                  "Unknown frame " + *named + "; picked one from the capture size.");
        }
    }
    if (!capture) {
        return catalog.defaultFrame(target.platform, target.family);
    }
    const int width = capture->width;
    const int height = capture->height;
    if (auto exact = catalog.exactMatch(width, height, target.platform)) {
        return exact;
    }
    const double shorter = std::min(width, height);
    const double longer = std::max(width, height);
    const double ratio = longer > 0 ? shorter / longer : 0;
    auto best = catalog.bestMatch(width, height, target.platform, deviceFamilyOf(width, height));
    if (target.platform == Platform::android) {
        // Android screens come in every size: a capture that no catalog
        // device fits closely gets a generic device of exactly its size.
        if (best && ratio > 0 &&
            std::abs(best->screenAspect() - ratio) / ratio <= aspectTolerance) {
            return best;
        }
        return DeviceCatalog::genericAndroid(width, height);
    }
    return best;
}

std::optional<ResolvedDevice> resolveDevice(const DeviceCatalog& catalog, const DeviceSlot& slot,
                                            const std::filesystem::path& root,
                                            const StoreTarget& target, const std::string& locale,
                                            const IssueSink& issue) {
    std::optional<std::string> captureURL;
    std::optional<std::string> captureName;
    std::optional<PixelSize> capture;

    // Here the locale becomes a folder of the path, whoever chose it: one
    // that climbs out of captures/, that the system would cut at a NUL or
    // that a listing shows reversed picks no file, for any caller.
    const auto pathTemplate = slot.screenshot.resolve(target, localePlaceholder);
    if (pathTemplate && pathTemplate->find(localePlaceholder) != std::string::npos) {
        FileName::check(locale, "Locale");
    }
    const auto path = slot.screenshot.resolve(target, locale);
    if (!path || path->empty()) {
        issue(Severity::warning, "capture.none",
              "This phone has no screenshot yet. Drop an image on it, or choose one in the "
              "inspector.");
    } else {
        std::filesystem::path url = root / *path;
        if (!captureFileExists(url)) {
            if (pathTemplate && pathTemplate->find(localePlaceholder) != std::string::npos) {
                if (auto other = otherLocaleCapture(*pathTemplate, root)) {
                    issue(Severity::warning, "capture.locale",
                          "No " + echoed(locale) + " screenshot for " +
                              echoed(lastPathComponent(*path)) + " yet; showing the " +
                              echoed(other->first) + " one.");
                    url = std::move(other->second);
                }
            }
        }
        // The one shown may be another locale's.
        std::string shown = url == root / *path ? *path : url.lexically_relative(root).string();
        capture = measuredCapture(url);
        if (capture) {
            captureURL = url.string();
            captureName = std::move(shown);
        } else if (captureFileExists(url)) {
            reportUnreadableCapture(shown, issue);
        } else {
            reportMissingCapture(*path, issue);
        }
    }

    const auto& named = slot.frame;
    if (named && DeviceFrame::isCustomPath(*named)) {
        auto custom = loadCustomFrame(root / *named, *named, target.platform);
        if (auto* frame = std::get_if<DeviceFrame>(&custom); frame && hasUsableBody(*frame)) {
            // A picture of a device is shown as it is: never turned,
            // cropped, ringed or recoloured.
            return ResolvedDevice{std::move(*frame), std::nullopt, captureURL, capture,
                                  captureName};
        }
        if (const auto* reason = std::get_if<std::string>(&custom)) {
            issue(Severity::error, "frame.custom", "Frame " + *named + ": " + *reason);
        }
    }

    auto frame = pickFrame(catalog, slot, capture, target, issue);
    if (!frame || !hasUsableBody(*frame)) {
        reportNoFrame(target, issue);
        return std::nullopt;
    }
    if (target.family == DeviceFamily::foldable && frame->family != DeviceFamily::foldable &&
        !slot.crop) {
        issue(Severity::info, "capture.duo",
              "On iPhone Duo this slide shows " + frame->name +
                  " and its capture. Capture the app on the iPhone Duo simulator (Xcode 27.1 or "
                  "later) and set it for ios.iphone-duo in device.screenshot, so the Duo itself "
                  "appears.");
    }
    if (named && *named == DeviceFrame::noFrame) {
        frame = frame->screenOnly();
    }
    if (capture) {
        if (slot.crop) {
            frame = frame->detail(*slot.crop, capture->width, capture->height);
        } else if (capture->height < capture->width) {
            frame = frame->turned();
        }
    }
    if (slot.outline) {
        if (isBare(*frame)) {
            frame = frame->outlined(*slot.outline);
        } else {
            issue(Severity::info, "device.outline",
                  "Outlines draw only around bare screens and detail cards (frame none, or a "
                  "crop).");
        }
    }
    auto finish = acceptedFinish(catalog, slot.finish, *frame, target.platform, issue);
    if (!hasUsableBody(*frame)) {
        reportNoFrame(target, issue);
        return std::nullopt;
    }
    return ResolvedDevice{std::move(*frame), std::move(finish), std::move(captureURL),
                          std::move(capture), std::move(captureName)};
}

std::string contentKey(const ResolvedDevice& resolved, double bodyWidth, double opacity) {
    return "device|" + resolved.frame.id + "|" + resolved.finish.value_or("-") + "|" +
           resolved.captureURL.value_or("-") + "|" + keyNumber(bodyWidth) + "|o" +
           keyNumber(opacity);
}

ElementLayout deviceElement(const DeviceCatalog& catalog, const DeviceElementRequest& request,
                            const IssueSink& issue) {
    ResolvedDevice resolved = request.resolved;
    const Rect& body = request.body;
    if (resolved.captureURL && !placedCapture(*resolved.captureURL, resolved.frame.crop, body)) {
        const std::string shown = resolved.captureName.value_or(*resolved.captureURL);
        if (captureFileExists(*resolved.captureURL)) {
            reportUnreadableCapture(shown, issue);
        } else {
            reportMissingCapture(shown, issue);
        }
        // Its painter leaves the screen blank.
        resolved.captureURL.reset();
        resolved.capture.reset();
        resolved.captureName.reset();
    }
    if (resolved.capture) {
        checkCapture(catalog, resolved.frame, *resolved.capture, body.width(),
                     DeviceGeometry::nativeBodySize(resolved.frame).width, issue);
    }

    ElementLayout element;
    element.id = request.id;
    element.owner = request.owner;
    element.kind = ElementLayout::Kind::device;
    element.label = request.label;
    element.frame = body;
    element.rotation = request.rotation;
    element.content =
        ElementLayout::DeviceContent{resolved.frame, resolved.finish, resolved.captureURL};
    element.opacity = request.opacity;
    element.shadow = true;
    element.z = request.z;
    element.isManual = request.manual;
    element.placement = Placement{
        .x = fraction(body.midX(), request.canvasWidth),
        .y = fraction(body.midY(), request.canvasHeight),
        .width = fraction(body.width(), request.canvasWidth),
        .height = std::nullopt,
        .fontScale = std::nullopt,
        .rotation = request.rotation != 0 ? std::optional(request.rotation) : std::nullopt,
    };
    element.bleed = 0.2 * body.width();
    element.contentKey = contentKey(resolved, body.width(), request.opacity);
    return element;
}

}  // namespace kelto::DevicePlacement
