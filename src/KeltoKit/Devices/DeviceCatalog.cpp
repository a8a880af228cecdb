/*
 * Builds the list of device frames from the simulator device types on disk plus a built-in table,
 * and picks frames from it by id, screen size or family. Loading turns the displays of each bundle
 * into frames, drops repeated ids and sorts by a preferred name order, so the position in the list
 * decides what the lookups return first. A loaded frame with a mask may carry only an estimated
 * corner radius; the lookups pass their pick through a step that swaps in the measured one. Both
 * stages share one corner radius cache and must build its keys from the same path, screen size and
 * hinge side.
 */
#include "KeltoKit/Devices/DeviceCatalog.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <system_error>
#include <utility>

#include "KeltoKit/Devices/BuiltinSpecs.hpp"
#include "KeltoKit/Devices/PropertyList.hpp"
#include "KeltoKit/Devices/XcodeDisplay.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;

// Has to stay above the number of listed names, or unlisted devices would sort in among the listed
// ones.
constexpr int unrankedName = 1000;
// The island of a device type that says it has one but whose body has none, in points.
constexpr FrameSpec::Island defaultIsland{126, 37.33, 11};
// iPad's product family in a profile's "supportedProductFamilyIDs".
constexpr std::int64_t tabletProductFamily = 2;

// The reference borrows from the shared pointer when there is one, so the pointer must outlive its
// use.
CornerRadiusCache& cacheOf(const std::shared_ptr<CornerRadiusCache>& cache) {
    return cache ? *cache : CornerRadiusCache::shared();
}

// Entry names in byte order: a folder's own order is arbitrary on Linux, and
// the first device type listed with an id wins.
std::vector<std::string> sortedEntries(const fs::path& folder) {
    std::vector<std::string> names;
    // A listing that fails part way keeps what it found: the error forms of
    // the iterator's calls never throw.
    std::error_code failed;
    // For a folder that is missing or unreadable the constructor sets the error, the loop body
    // never runs and the result is empty.
    for (fs::directory_iterator entry(folder, failed); !failed && entry != fs::directory_iterator();
         entry.increment(failed)) {
        names.push_back(entry->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// One element that is not an integer discards the whole list, so a profile listing 2 next to a
// string yields no families and its displays are not taken for tablets.
std::vector<std::int64_t> productFamilies(const PlistNode& profile) {
    std::vector<std::int64_t> families;
    const auto elements = profile.member("supportedProductFamilyIDs").elements();
    if (!elements) {
        return families;
    }
    for (const PlistNode& element : *elements) {
        const std::optional<std::int64_t> family = element.integer();
        if (!family) {
            return {};
        }
        families.push_back(*family);
    }
    return families;
}

// The capability has three states. True adds the default island only where the spec has none, so a
// more exact one is kept; false removes the island; an absent value equals neither and leaves the
// spec as it came.
FrameSpec adjustedForIsland(FrameSpec spec, const PlistNode& capabilities) {
    const std::optional<bool> hasIsland =
        capabilities.member("DeviceSupportsDynamicIsland").boolean();
    if (hasIsland == true && !spec.island) {
        spec.island = defaultIsland;
    } else if (hasIsland == false) {
        spec.island.reset();
    }
    return spec;
}

// Goes into the corner radius cache key, so a body without a hinge and one with its hinge on the
// right share the same value, false.
bool hingeOnLeft(const FrameSpec& spec) {
    return spec.hinge && spec.hinge->side == FrameSpec::Hinge::Side::left;
}

// A mask name is joined below the resources folder even when it begins with
// "/", as a path component would be.
fs::path maskPath(const fs::path& resources, const std::string& mask) {
    // Taking the relative path drops a leading slash: "/Mask" becomes "Mask.pdf" below the folder.
    // Joining the absolute path directly would replace the resources folder instead of extending
    // it.
    return resources / fs::path(mask + ".pdf").relative_path();
}

// What every display of one device type shares.
struct DeviceType {
    // These are references to values owned by xcodeFrames or its caller, so a DeviceType must not
    // be kept after that call.
    const std::string& name;
    const fs::path& resources;
    const std::vector<std::int64_t>& productFamilies;
    const FrameSpec& spec;
};

// Chooses the built-in frame a folding device is modelled on, or null for other devices. The
// display's sides are sorted before they are compared with the closed frame, so its orientation
// does not matter; any size other than the closed one gets the open frame. The caller does not own
// the result.
const DeviceFrame* foldableTemplate(const DeviceType& type, const XcodeDisplay& display) {
    if (!type.name.starts_with("iPhone Duo")) {
        return nullptr;
    }
    const DeviceFrame& closed = BuiltinSpecs::duoClosedFrame();
    const int shorter = std::min(display.width, display.height);
    const int longer = std::max(display.width, display.height);
    if (shorter == closed.screenWidth && longer == closed.screenHeight) {
        return &closed;
    }
    return &BuiltinSpecs::duoOpenFrame();
}

// Makes the frame for one display, or nothing when it names no mask, the mask file does not exist
// or its path cannot be made absolute. The corner radius comes from the first source that has one:
// corners stated by the device type, a value already in the cache, the foldable's built-in radius,
// then a share of the width.
std::optional<DeviceFrame> displayFrame(const DeviceType& type, const XcodeDisplay& display,
                                        CornerRadiusCache& cornerRadii) {
    const DeviceFrame* foldable = foldableTemplate(type, display);
    DeviceFamily family = DeviceFamily::phone;
    if (foldable != nullptr) {
        // Being foldable takes precedence over the product families, so a folding device that also
        // lists the tablet family is still filed as foldable.
        family = DeviceFamily::foldable;
    } else if (std::ranges::find(type.productFamilies, tabletProductFamily) !=
               type.productFamilies.end()) {
        family = DeviceFamily::tablet;
    }
    if (!display.mask) {
        return std::nullopt;
    }
    std::error_code failed;
    fs::path mask = maskPath(type.resources, *display.mask);
    if (!fs::exists(mask, failed)) {
        return std::nullopt;
    }
    // The path becomes part of the cache key and is kept in the frame for later lookups, so it
    // must not depend on the working directory.
    mask = fs::absolute(mask, failed);
    if (failed) {
        return std::nullopt;
    }

    FrameSpec body = foldable != nullptr ? foldable->spec : type.spec;
    double cornerRadius = 0;
    if (const auto& corners = display.corners) {
        // Each side is represented by its tighter corner. With 10 and 12 on the left and 55 twice
        // on the right, left is 10 and right is 55.
        const double left = std::min(corners->topLeft, corners->bottomLeft);
        const double right = std::min(corners->topRight, corners->bottomRight);
        // The hinge goes on the side whose screen corners are tighter.
        if (body.hinge && std::abs(left - right) > 0.5) {
            // For 10 and 55 the hinge moves to the left with a screen radius of 10. A difference
            // of 0.5 or less leaves the template's hinge as it is, so rounding in the stated
            // corners cannot flip it.
            body.hinge = FrameSpec::Hinge{.side = left >= right ? FrameSpec::Hinge::Side::right
                                                                : FrameSpec::Hinge::Side::left,
                                          .thickness = body.hinge->thickness,
                                          .screenRadius = std::min(left, right)};
        }
        // The larger side counts here, because the tighter one belongs to the hinge. Multiplying
        // by the scale brings it to the pixels of the display size: 55 at scale 3 gives 165.
        cornerRadius = display.scale * std::max(left, right);
        // Seeding has to follow the hinge adjustment above, since the key includes the hinge side;
        // a key made earlier could differ from the one resolved builds from the finished frame.
        cornerRadii.seed(
            CornerRadiusCache::key(mask, display.width, display.height, hingeOnLeft(body)),
            cornerRadius);
    } else if (const std::optional<double> stored = cornerRadii.stored(CornerRadiusCache::key(
                   mask, display.width, display.height, hingeOnLeft(body)))) {
        cornerRadius = *stored;
    } else if (foldable != nullptr) {
        cornerRadius = foldable->screenCornerRadius;
    } else {
        // A rough estimate that stands until resolved finds a measured radius: a phone 1200 pixels
        // wide gets 168, a tablet 2000 pixels wide gets 90.
        cornerRadius = display.width * (family == DeviceFamily::tablet ? 0.045 : 0.14);
    }

    DeviceFrame frame;
    // A foldable takes the id of its template because the slug of the type name would be the same
    // for its closed and open displays, and FrameCollector would drop the second.
    frame.id = foldable != nullptr ? foldable->id : BuiltinSpecs::slug(type.name);
    frame.name = foldable != nullptr ? foldable->name : type.name;
    frame.platform = Platform::ios;
    frame.family = family;
    frame.screenWidth = display.width;
    frame.screenHeight = display.height;
    frame.scale = display.scale;
    frame.screenCornerRadius = cornerRadius;
    frame.maskPDFPath = mask.string();
    frame.spec = std::move(body);
    frame.source = DeviceFrame::Source::xcode;
    return frame;
}

// Collects frames by id in the order they are first offered.
class FrameCollector {
public:
    // A frame whose id was seen before is dropped silently, so the order of the calls decides
    // which source wins. The set keeps its own copy of the id, which makes moving the frame
    // afterwards harmless to it.
    void offer(DeviceFrame frame) {
        if (ids_.insert(frame.id).second) {
            frames_.push_back(std::move(frame));
        }
    }
    // Callable only on an rvalue, which makes the caller write std::move and shows that the
    // collector is spent afterwards.
    std::vector<DeviceFrame> take() && { return std::move(frames_); }

private:
    std::set<std::string, std::less<>> ids_;
    std::vector<DeviceFrame> frames_;
};

// One piece of a generic id as a whole number: "+" once, then decimal digits
// with an optional "-", all of the piece, within 64 bits.
std::optional<std::int64_t> wholeNumber(std::string_view piece) {
    // std::from_chars accepts a minus sign but no plus sign, so the plus is removed by hand.
    if (piece.starts_with('+')) {
        piece.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // Stopping before the end counts as failure too: "12a" parses as 12 but leaves the "a", so it
    // gives nothing. Overflow and a piece without digits are reported through the error.
    if (error != std::errc() || end != piece.data() + piece.size()) {
        return std::nullopt;
    }
    return value;
}

// Splits the rest of the id at each "x" and keeps the pieces that are whole numbers; empty and
// non-numeric pieces are skipped, not treated as errors. The sides may come in either order, and
// the frame's own id is normalised: "android-generic-2400x1080" returns a frame with the id
// "android-generic-1080x2400".
std::optional<DeviceFrame> genericFromId(std::string_view id) {
    if (!id.starts_with(DeviceCatalog::genericAndroidPrefix)) {
        return std::nullopt;
    }
    std::string_view rest = id.substr(DeviceCatalog::genericAndroidPrefix.size());
    std::vector<std::int64_t> numbers;
    while (!rest.empty()) {
        const std::size_t cut = rest.find('x');
        const std::string_view piece = rest.substr(0, cut);
        if (!piece.empty()) {
            if (const std::optional<std::int64_t> number = wholeNumber(piece)) {
                numbers.push_back(*number);
            }
        }
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
    const auto inRange = [](std::int64_t side) {
        return side >= DeviceCatalog::minimumGenericSide &&
               side <= DeviceCatalog::maximumGenericSide;
    };
    // The range is checked on the 64-bit values, before the casts below, so a huge number is
    // refused and cannot wrap into a plausible int.
    if (numbers.size() != 2 || !inRange(numbers[0]) || !inRange(numbers[1])) {
        return std::nullopt;
    }
    return DeviceCatalog::genericAndroid(static_cast<int>(numbers[0]),
                                         static_cast<int>(numbers[1]));
}

// Only the capture's sides are sorted; the frame is expected to hold its short side as the width.
// A 2400 by 1080 capture therefore matches a frame of 1080 by 2400.
bool isExactly(const DeviceFrame& frame, int width, int height) {
    return frame.screenWidth == std::min(width, height) &&
           frame.screenHeight == std::max(width, height);
}

}  // namespace

CatalogSources CatalogSources::standard() {
    CatalogSources sources;
    sources.developerDir = DeviceCatalog::xcodeDeveloperDir();
    return sources;
}

std::vector<std::filesystem::path> CatalogSources::deviceTypeDirectories() const {
    return {machineDeviceTypes,
            developerDir /
                "Platforms/iPhoneOS.platform/Library/Developer/CoreSimulator/Profiles/"
                "DeviceTypes"};
}

const DeviceCatalog& DeviceCatalog::shared() {
    static const DeviceCatalog catalog = load();
    return catalog;
}

DeviceCatalog DeviceCatalog::load() {
    return load(CatalogSources::standard());
}

DeviceCatalog DeviceCatalog::load(const CatalogSources& sources) {
    FrameCollector collector;
    for (const fs::path& folder : sources.deviceTypeDirectories()) {
        for (const std::string& entry : sortedEntries(folder)) {
            const fs::path bundle = folder / entry;
            if (bundle.extension() != ".simdevicetype") {
                continue;
            }
            const std::string name = bundle.stem().string();
            // The built-in table decides which device types are used: a bundle whose name has no
            // spec there is skipped.
            const std::optional<FrameSpec> spec = BuiltinSpecs::apple(name);
            if (!spec) {
                continue;
            }
            for (DeviceFrame& frame :
                 xcodeFrames(name, bundle, *spec, cacheOf(sources.cornerRadii))) {
                collector.offer(std::move(frame));
            }
        }
    }
    // Offered last, so a built-in frame only fills in for an id that no installed device type
    // supplied.
    for (const DeviceFrame& frame : BuiltinSpecs::fallbackFrames()) {
        collector.offer(frame);
    }
    std::vector<DeviceFrame> frames = std::move(collector).take();
    // Stability matters because names can share a rank, as all unlisted ones do; these keep the
    // order they were found in, and exactMatch and defaultFrame return the first hit.
    std::stable_sort(frames.begin(), frames.end(), [](const DeviceFrame& a, const DeviceFrame& b) {
        return preferredRank(a.name) < preferredRank(b.name);
    });
    return DeviceCatalog{.frames = std::move(frames), .cornerRadii = sources.cornerRadii};
}

std::filesystem::path DeviceCatalog::xcodeDeveloperDir(const std::filesystem::path& selectLink) {
    if (const char* developerDir = std::getenv("DEVELOPER_DIR")) {
        return developerDir;
    }
    std::error_code failed;
    fs::path linked = fs::read_symlink(selectLink, failed);
    if (!failed) {
        return linked;
    }
    return "/Applications/Xcode.app/Contents/Developer";
}

// A readable profile with a dictionary at its root is required, while the capabilities are
// optional. Displays that displayFrame turns down are left out, so the result may be empty for a
// valid bundle.
std::vector<DeviceFrame> DeviceCatalog::xcodeFrames(const std::string& name,
                                                    const std::filesystem::path& bundle,
                                                    const FrameSpec& spec,
                                                    CornerRadiusCache& cornerRadii) {
    const fs::path resources = bundle / "Contents" / "Resources";
    const std::optional<PropertyList> profile = PropertyList::read(resources / "profile.plist");
    if (!profile || !profile->root().isDictionary()) {
        return {};
    }
    const std::optional<PropertyList> capabilityList =
        PropertyList::read(resources / "capabilities.plist");
    // Stays a default node when the list is missing or its member is no dictionary; the displays
    // are then still looked up, with the profile to go by.
    PlistNode capabilities;
    if (capabilityList) {
        if (const PlistNode member = capabilityList->root().member("capabilities");
            member.isDictionary()) {
            capabilities = member;
        }
    }
    const std::vector<std::int64_t> families = productFamilies(profile->root());
    const FrameSpec adjusted = adjustedForIsland(spec, capabilities);
    const DeviceType type{name, resources, families, adjusted};

    std::vector<DeviceFrame> frames;
    for (const XcodeDisplay& display : XcodeDisplay::all(capabilities, profile->root())) {
        if (std::optional<DeviceFrame> frame = displayFrame(type, display, cornerRadii)) {
            frames.push_back(std::move(*frame));
        }
    }
    return frames;
}

// Sorts and limits the sides first, so everything below works on a portrait size. 1080 by 2400 has
// a ratio of 0.45 and becomes a phone with a corner radius of 97.2; 1600 by 2560 has 0.625 and
// becomes a tablet with a radius of 40.
DeviceFrame DeviceCatalog::genericAndroid(int width, int height) {
    const int shorter = std::clamp(std::min(width, height), minimumGenericSide, maximumGenericSide);
    const int longer = std::clamp(std::max(width, height), minimumGenericSide, maximumGenericSide);
    const bool tablet = static_cast<double>(shorter) / static_cast<double>(longer) > 0.6;
    using Side = FrameSpec::Button::Side;

    DeviceFrame frame;
    frame.id =
        std::string(genericAndroidPrefix) + std::to_string(shorter) + "x" + std::to_string(longer);
    frame.name = tablet ? "Android Tablet" : "Android Phone";
    frame.platform = Platform::android;
    frame.family = tablet ? DeviceFamily::tablet : DeviceFamily::phone;
    frame.screenWidth = shorter;
    frame.screenHeight = longer;
    // Fixes the short side at 800 units for a tablet and 412 for a phone, whatever the pixel
    // count: 1600 pixels give a tablet scale of 2.
    frame.scale = shorter / (tablet ? 800.0 : 412.0);
    frame.screenCornerRadius = (tablet ? 0.025 : 0.09) * shorter;
    if (tablet) {
        frame.spec.bezel = 28;
        frame.spec.band = 2.5;
        frame.spec.buttons = {{Side::top, 0.75, 0.08}};
    } else {
        frame.spec.bezel = 13;
        frame.spec.band = 4;
        frame.spec.punchHole = FrameSpec::PunchHole{.diameter = 11, .top = 11};
        frame.spec.buttons = {{Side::right, 0.22, 0.06}, {Side::right, 0.31, 0.12}};
    }
    frame.spec.defaultFinish = "black";
    frame.spec.finishes = {"black", "porcelain", "silver"};
    frame.source = DeviceFrame::Source::builtin;
    return frame;
}

// Stored frames are tried first, and only an id that none of them has is parsed as a generic one.
// Generic frames have no mask and need no resolving.
std::optional<DeviceFrame> DeviceCatalog::frame(std::string_view id) const {
    const auto stored =
        std::ranges::find_if(frames, [&](const DeviceFrame& frame) { return frame.id == id; });
    if (stored != frames.end()) {
        return resolved(*stored);
    }
    return genericFromId(id);
}

std::optional<DeviceFrame> DeviceCatalog::exactMatch(int width, int height,
                                                     Platform platform) const {
    const auto found = std::ranges::find_if(frames, [&](const DeviceFrame& frame) {
        return frame.platform == platform && isExactly(frame, width, height);
    });
    if (found == frames.end()) {
        return std::nullopt;
    }
    return resolved(*found);
}

std::optional<DeviceFrame> DeviceCatalog::bestMatch(int width, int height, Platform platform,
                                                    DeviceFamily family) const {
    std::vector<const DeviceFrame*> candidates;
    for (const DeviceFrame& frame : frames) {
        if (frame.platform == platform && frame.family == family) {
            candidates.push_back(&frame);
        }
    }
    if (candidates.empty()) {
        return std::nullopt;
    }
    // An exact size needs its own pass before the aspect comparison, because an earlier frame of
    // the same proportions but another size, such as 540 by 1200 against 1080 by 2400, would
    // otherwise win.
    for (const DeviceFrame* candidate : candidates) {
        if (isExactly(*candidate, width, height)) {
            return resolved(*candidate);
        }
    }
    // A capture without pixels has no aspect (NaN): no candidate is nearer
    // than the first.
    const double aspect =
        static_cast<double>(std::min(width, height)) / static_cast<double>(std::max(width, height));
    const DeviceFrame* nearest = candidates.front();
    double nearestDifference = std::abs(nearest->screenAspect() - aspect);
    for (const DeviceFrame* candidate : candidates) {
        const double difference = std::abs(candidate->screenAspect() - aspect);
        // The strict comparison keeps the earlier frame on a tie, and it is false for NaN, which
        // leaves the first candidate in place.
        if (difference < nearestDifference) {
            nearest = candidate;
            nearestDifference = difference;
        }
    }
    return resolved(*nearest);
}

// Depends on the catalog's sorting: the first match is the one with the best preferred rank.
std::optional<DeviceFrame> DeviceCatalog::defaultFrame(Platform platform,
                                                       DeviceFamily family) const {
    const auto found = std::ranges::find_if(frames, [&](const DeviceFrame& frame) {
        return frame.platform == platform && frame.family == family;
    });
    if (found == frames.end()) {
        return std::nullopt;
    }
    return resolved(*found);
}

// Returns a changed copy and leaves the stored frame alone, so the shared catalog stays constant.
// The arguments must match those displayFrame used for its key, or a radius seeded there would not
// be found here.
DeviceFrame DeviceCatalog::resolved(const DeviceFrame& frame) const {
    if (!frame.maskPDFPath) {
        return frame;
    }
    const std::optional<double> measured = cacheOf(cornerRadii)
                                               .radius(*frame.maskPDFPath, frame.screenWidth,
                                                       frame.screenHeight, hingeOnLeft(frame.spec));
    if (!measured) {
        return frame;
    }
    DeviceFrame measuredFrame = frame;
    measuredFrame.screenCornerRadius = *measured;
    return measuredFrame;
}

int DeviceCatalog::preferredRank(std::string_view name) {
    const auto& order = BuiltinSpecs::preferredOrder();
    const auto found = std::ranges::find(order, name);
    return found == order.end() ? unrankedName : static_cast<int>(found - order.begin());
}

}  // namespace kelto
