#include "KeltoKit/Model/DeviceSlot.hpp"

#include <algorithm>
#include <cmath>

#include "KeltoKit/Coding/Encoder.hpp"
#include "KeltoKit/Model/StoredName.hpp"

namespace kelto {
namespace {

// Raised to at least `lowest`, then lowered to at most `highest`. NaN counts
// as too small: std::clamp would pass it through, and a crop made in code
// could hold one while the result must still lie inside the capture.
double limited(double value, double lowest, double highest) {
    // NaN needs its own test because every `<` with it is false. The upper limit is applied last,
    // so it wins if rounding makes the two limits cross.
    const double raised = std::isnan(value) || value < lowest ? lowest : value;
    return std::min(raised, highest);
}

// A fraction of the capture's side: 20 pixels of a side of 1000.
constexpr double smallestCropSide = 0.02;

// The search resumes behind the inserted text, so a locale that itself held the placeholder could
// not loop forever. With "de", "{locale}/a-{locale}.png" is changed at 0, searched again from 2,
// and ends as "de/a-de.png".
std::string replacingLocale(std::string path, std::string_view locale) {
    constexpr std::string_view placeholder = "{locale}";
    for (std::size_t at = path.find(placeholder); at != std::string::npos;
         at = path.find(placeholder, at + locale.size())) {
        path.replace(at, placeholder.size(), locale);
    }
    return path;
}

// Returns a copy of the path. An entry holding an empty path still counts as found and ends the
// search in pathFor().
std::optional<std::string> entry(const ScreenshotRef::ByTarget& paths, std::string_view key) {
    const auto found = paths.find(std::string(key));
    if (found == paths.end()) {
        return std::nullopt;
    }
    return found->second;
}

// The first entry found wins. A platform's entry comes before the foldable fallback, so a foldable
// uses the large iPhones' captures only when its platform has none.
std::optional<std::string> pathFor(const ScreenshotRef::ByTarget& paths,
                                   const StoreTarget& target) {
    if (auto own = entry(paths, target.id)) {
        return own;
    }
    if (auto platform = entry(paths, enumName(target.platform))) {
        return platform;
    }
    // A foldable that has no capture of its own shows the large iPhones'.
    if (target.family == DeviceFamily::foldable) {
        // The order matters: with captures for both iPhones, the first one listed is used.
        for (const StoreTarget* fallback : {&StoreTarget::iphone69(), &StoreTarget::iphone65()}) {
            if (auto path = entry(paths, fallback->id)) {
                return path;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

// The corner is settled first because the room left for the size depends on it. An x of 0.9 with
// width 0.5 keeps its corner and is cut to width 0.1; an x of 1.5 moves to 0.98, which leaves just
// the smallest width of 0.02.
CropRect CropRect::clamped() const {
    const double left = limited(x, 0, 1 - smallestCropSide);
    const double top = limited(y, 0, 1 - smallestCropSide);
    return CropRect{
        .x = left,
        .y = top,
        .width = limited(width, smallestCropSide, 1 - left),
        .height = limited(height, smallestCropSide, 1 - top),
    };
}

// A single path serves any target, so only a map can give no result. The locale is filled in after
// the choice and plays no part in it.
std::optional<std::string> ScreenshotRef::resolve(const StoreTarget& target,
                                                  std::string_view locale) const {
    std::optional<std::string> path;
    if (const auto* single = std::get_if<Path>(&source)) {
        path = *single;
    } else {
        path = pathFor(std::get<ByTarget>(source), target);
    }
    if (!path) {
        return std::nullopt;
    }
    return replacingLocale(std::move(*path), locale);
}

// Fields are merged one by one: a store that sets only `finish` keeps the slot's frame and crop. A
// crop is replaced whole, never side by side.
DeviceLook DeviceSlot::look(Platform platform) const {
    DeviceLook own{.frame = frame, .finish = finish, .crop = crop};
    if (!platforms) {
        return own;
    }
    const auto found = platforms->find(std::string(enumName(platform)));
    if (found == platforms->end()) {
        return own;
    }
    const DeviceLook& store = found->second;
    return DeviceLook{
        .frame = store.frame ? store.frame : own.frame,
        .finish = store.finish ? store.finish : own.finish,
        .crop = store.crop ? store.crop : own.crop,
    };
}

// Width, offset, rotation and outline carry over unchanged. With `platforms` cleared, look() on
// the copy gives the same answer for every platform, so the choice of store is final.
DeviceSlot DeviceSlot::flattened(Platform platform) const {
    DeviceLook folded = look(platform);
    DeviceSlot slot = *this;
    slot.frame = std::move(folded.frame);
    slot.finish = std::move(folded.finish);
    slot.crop = folded.crop;
    slot.platforms = std::nullopt;
    return slot;
}

// All four sides are required, so a partial crop is an error and is not filled up with zeros.
CropRect JSONCoding<CropRect>::decode(const Decoder& decoder) {
    return CropRect{
        .x = decoder.required<double>("x"),
        .y = decoder.required<double>("y"),
        .width = decoder.required<double>("width"),
        .height = decoder.required<double>("height"),
    };
}

nlohmann::json JSONCoding<CropRect>::encode(const CropRect& crop) {
    ObjectEncoder encoder;
    encoder.field("x", crop.x);
    encoder.field("y", crop.y);
    encoder.field("width", crop.width);
    encoder.field("height", crop.height);
    return std::move(encoder).json();
}

// No key is required: an empty object reads as an empty look, which changes nothing.
DeviceLook JSONCoding<DeviceLook>::decode(const Decoder& decoder) {
    return DeviceLook{
        .frame = StoredName::optional(decoder, "frame", StoredName::Kind::path),
        .finish = decoder.optional<std::string>("finish"),
        .crop = decoder.optional<CropRect>("crop"),
    };
}

nlohmann::json JSONCoding<DeviceLook>::encode(const DeviceLook& look) {
    ObjectEncoder encoder;
    encoder.optional("frame", look.frame);
    encoder.optional("finish", look.finish);
    encoder.optional("crop", look.crop);
    return std::move(encoder).json();
}

// Target keys are taken as they come, without a check that they name a target or platform. An
// empty object is accepted too and gives a map for which resolve() finds nothing.
ScreenshotRef JSONCoding<ScreenshotRef>::decode(const Decoder& decoder) {
    if (decoder.json().is_string()) {
        return ScreenshotRef(StoredName::decode(decoder, StoredName::Kind::path));
    }
    ScreenshotRef::ByTarget byTarget;
    for (const auto& [target, path] : decoder.members()) {
        byTarget.emplace(target, StoredName::decode(path, StoredName::Kind::path));
    }
    return ScreenshotRef(std::move(byTarget));
}

// Writes whichever form is held, so a single path stays a string and is not spread over the
// targets.
nlohmann::json JSONCoding<ScreenshotRef>::encode(const ScreenshotRef& screenshot) {
    return std::visit([](const auto& source) { return encodeJSON(source); }, screenshot.source);
}

// Only the screenshot is required. Numbers get no range check here, so code that uses a slot must
// cope with any width or rotation.
DeviceSlot JSONCoding<DeviceSlot>::decode(const Decoder& decoder) {
    return DeviceSlot{
        .screenshot = decoder.required<ScreenshotRef>("screenshot"),
        .frame = StoredName::optional(decoder, "frame", StoredName::Kind::path),
        .finish = decoder.optional<std::string>("finish"),
        .width = decoder.optional<double>("width"),
        .offsetY = decoder.optional<double>("offsetY"),
        .rotation = decoder.optional<double>("rotation"),
        .crop = decoder.optional<CropRect>("crop"),
        .outline = decoder.optional<RGBColor>("outline"),
        .platforms = decoder.optional<std::map<std::string, DeviceLook>>("platforms"),
    };
}

// Keep these keys in step with decode, so that a slot survives saving and loading.
nlohmann::json JSONCoding<DeviceSlot>::encode(const DeviceSlot& slot) {
    ObjectEncoder encoder;
    encoder.field("screenshot", slot.screenshot);
    encoder.optional("frame", slot.frame);
    encoder.optional("finish", slot.finish);
    encoder.optional("width", slot.width);
    encoder.optional("offsetY", slot.offsetY);
    encoder.optional("rotation", slot.rotation);
    encoder.optional("crop", slot.crop);
    encoder.optional("outline", slot.outline);
    encoder.optional("platforms", slot.platforms);
    return std::move(encoder).json();
}

}  // namespace kelto
