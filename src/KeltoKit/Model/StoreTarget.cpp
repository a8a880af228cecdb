/*
 * Holds the fixed tables of store screenshot sizes and creative canvases, and derives aspect,
 * video size and text sizing from a row. Each row is a static built on first use, and the two
 * lists copy the rows in a fixed order. Lookups by id search those lists and return copies, with
 * screenshot targets and canvases kept apart unless a caller asks for either. The hash at the end
 * lets targets serve as keys in unordered containers.
 */
#include "KeltoKit/Model/StoreTarget.hpp"

#include <algorithm>

namespace kelto {
namespace {

// Compares ids exactly, including case, and returns a copy that the caller may change without
// touching the table.
std::optional<StoreTarget> find(const std::vector<StoreTarget>& table, std::string_view id) {
    const auto found = std::ranges::find(table, id, &StoreTarget::id);
    if (found == table.end()) {
        return std::nullopt;
    }
    return *found;
}

}  // namespace

// Shorter side over longer, so orientation does not matter. A 1080 × 1920 phone gives 0.5625 and a
// 1200 × 1920 tablet 0.625, which leaves little room to move the threshold. The result is never
// foldable: 2007 × 2853 gives about 0.70 and reads as a tablet.
DeviceFamily deviceFamilyOf(double width, double height) {
    // 0 × 0 gives NaN, which is not above the threshold: a phone.
    const double ratio = std::min(width, height) / std::max(width, height);
    return ratio > 0.6 ? DeviceFamily::tablet : DeviceFamily::phone;
}

// A function with a local static rather than a global, so the row is ready whenever other static
// data asks for it, and the reference stays valid until the program ends. The other rows work the
// same way. A new row is found by id only once all() or canvases() lists it.
const StoreTarget& StoreTarget::iphone69() {
    static const StoreTarget row{
        .id = "ios.iphone-6.9",
        .name = "iPhone 6.9\u2033",
        .platform = Platform::ios,
        .width = 1320,
        .height = 2868,
        .family = DeviceFamily::phone,
        .maxCount = 10,
        .minCount = 1,
        .note = "Required for iPhone apps. Smaller iPhones are scaled from this.",
        .kind = Kind::screenshot,
        .safeArea = std::nullopt,
    };
    return row;
}

const StoreTarget& StoreTarget::iphone65() {
    static const StoreTarget row{
        .id = "ios.iphone-6.5",
        .name = "iPhone 6.5\u2033",
        .platform = Platform::ios,
        .width = 1284,
        .height = 2778,
        .family = DeviceFamily::phone,
        .maxCount = 10,
        .minCount = 1,
        .note = "Only needed when 6.9\u2033 is not provided.",
        .kind = Kind::screenshot,
        .safeArea = std::nullopt,
    };
    return row;
}

// The family is stated in the row because deviceFamilyOf cannot tell a foldable from its size.
const StoreTarget& StoreTarget::iphoneDuo() {
    static const StoreTarget row{
        .id = "ios.iphone-duo",
        .name = "iPhone Duo",
        .platform = Platform::ios,
        .width = 2007,
        .height = 2853,
        .family = DeviceFamily::foldable,
        .maxCount = 10,
        .minCount = 1,
        .note =
            "Optional now; Apple requires iPhone Duo screenshots for new submissions from "
            "April 2027.",
        .kind = Kind::screenshot,
        .safeArea = std::nullopt,
    };
    return row;
}

const StoreTarget& StoreTarget::ipad13() {
    static const StoreTarget row{
        .id = "ios.ipad-13",
        .name = "iPad 13\u2033",
        .platform = Platform::ios,
        .width = 2064,
        .height = 2752,
        .family = DeviceFamily::tablet,
        .maxCount = 10,
        .minCount = 1,
        .note = "Required when the app runs on iPad.",
        .kind = Kind::screenshot,
        .safeArea = std::nullopt,
    };
    return row;
}

const StoreTarget& StoreTarget::playPhone() {
    static const StoreTarget row{
        .id = "play.phone",
        .name = "Play phone",
        .platform = Platform::android,
        .width = 1080,
        .height = 1920,
        .family = DeviceFamily::phone,
        .maxCount = 8,
        .minCount = 2,
        .note = "9:16 at 1080px qualifies for featuring.",
        .kind = Kind::screenshot,
        .safeArea = std::nullopt,
    };
    return row;
}

// A minCount of 0 marks a target that may be left without screenshots.
const StoreTarget& StoreTarget::playTablet7() {
    static const StoreTarget row{
        .id = "play.tablet-7",
        .name = "Play 7\u2033 tablet",
        .platform = Platform::android,
        .width = 1200,
        .height = 1920,
        .family = DeviceFamily::tablet,
        .maxCount = 8,
        .minCount = 0,
        .note = "Optional.",
        .kind = Kind::screenshot,
        .safeArea = std::nullopt,
    };
    return row;
}

const StoreTarget& StoreTarget::playTablet10() {
    static const StoreTarget row{
        .id = "play.tablet-10",
        .name = "Play 10\u2033 tablet",
        .platform = Platform::android,
        .width = 1600,
        .height = 2560,
        .family = DeviceFamily::tablet,
        .maxCount = 8,
        .minCount = 0,
        .note = "Optional.",
        .kind = Kind::screenshot,
        .safeArea = std::nullopt,
    };
    return row;
}

// The safe area is in canvas pixels as x, y, width and height. It is centred across: 1097 + 1646 /
// 2 = 1920, half of 3840. If the canvas size changes, the area has to change with it.
const StoreTarget& StoreTarget::appStoreHeader() {
    static const StoreTarget row{
        .id = "ios.header",
        .name = "Product page header",
        .platform = Platform::ios,
        .width = 3840,
        .height = 1646,
        .family = DeviceFamily::phone,
        .maxCount = 1,
        .minCount = 0,
        .note =
            "21:9, the first thing on the product page. Brand, a season, new content: one "
            "clear idea.",
        .kind = Kind::creative,
        .safeArea = Rect(1097, 493, 1646, 661),
    };
    return row;
}

const StoreTarget& StoreTarget::appStoreSearch() {
    static const StoreTarget row{
        .id = "ios.search-results",
        .name = "Search results",
        .platform = Platform::ios,
        .width = 3840,
        .height = 2560,
        .family = DeviceFamily::phone,
        .maxCount = 1,
        .minCount = 0,
        .note =
            "3:2, replaces the first screenshots in search results. Make the app's purpose "
            "obvious; show it in use.",
        .kind = Kind::creative,
        .safeArea = Rect(836, 765, 2168, 1030),
    };
    return row;
}

// The safe area sits above the middle, with 660 pixels over it and 2950 - 660 - 962 = 1328 under
// it, so content centred on the canvas is not centred in the area.
const StoreTarget& StoreTarget::appStoreUniversal() {
    static const StoreTarget row{
        .id = "ios.universal",
        .name = "Universal creative",
        .platform = Platform::ios,
        .width = 5244,
        .height = 2950,
        .family = DeviceFamily::phone,
        .maxCount = 1,
        .minCount = 0,
        .note =
            "16:9 PNG that can serve as both the header and the search results asset. Its "
            "safe area is small.",
        .kind = Kind::creative,
        .safeArea = Rect(1921, 660, 1402, 962),
    };
    return row;
}

// Screenshot targets only. Canvases stay out because named() searches this list, and the spread
// edits rely on it to pick a screenshot target as reference.
const std::vector<StoreTarget>& StoreTarget::all() {
    static const std::vector<StoreTarget> rows{
        iphone69(), iphone65(), iphoneDuo(), ipad13(), playPhone(), playTablet7(), playTablet10(),
    };
    return rows;
}

const std::vector<StoreTarget>& StoreTarget::canvases() {
    static const std::vector<StoreTarget> rows{
        appStoreHeader(),
        appStoreSearch(),
        appStoreUniversal(),
    };
    return rows;
}

std::optional<StoreTarget> StoreTarget::named(std::string_view id) {
    return find(all(), id);
}

std::optional<StoreTarget> StoreTarget::canvas(std::string_view id) {
    return find(canvases(), id);
}

// No id occurs in both tables, so the order of the two searches does not affect the result. A new
// row has to keep it that way.
std::optional<StoreTarget> StoreTarget::any(std::string_view id) {
    if (auto target = named(id)) {
        return target;
    }
    return canvas(id);
}

double StoreTarget::aspect() const {
    // The casts prevent integer division, which would turn 1320 / 2868 into 0 instead of about
    // 0.46.
    return static_cast<double>(width) / static_cast<double>(height);
}

PixelSize StoreTarget::videoSize() const {
    // The video is 0.8 times the still canvas in both directions, so the 3:2 shape is kept. Other
    // targets use their own size. The test goes by id, so a copy of the row matches too.
    if (id == appStoreSearch().id) {
        return {3072, 2048};
    }
    return {width, height};
}

double StoreTarget::textUnit() const {
    // With a safe area, text is sized by that area and not by the canvas. The header gives min(2.4
    // × 661, 1646) = 1586.4, bound by height, and the universal canvas min(2308.8, 1402) = 1402,
    // bound by width.
    if (safeArea) {
        return std::min(2.4 * safeArea->height(), safeArea->width());
    }
    // The width wins only on targets taller than about 2.17 times their width. The 6.9-inch iPhone
    // gives min(1319.28, 1320) = 1319.28, and the 13-inch iPad is held to 1265.92 although it is
    // 2064 wide.
    return std::min(0.46 * height, static_cast<double>(width));
}

// Nothing means that no minimum is set, which includes the header canvas. Callers must treat that
// as absent and not as zero.
std::optional<double> StoreTarget::minReadableText() const {
    if (id == appStoreSearch().id) {
        return 110;
    }
    if (id == appStoreUniversal().id) {
        return 130;
    }
    return std::nullopt;
}

}  // namespace kelto

namespace {

// Mixing in the shifted seed makes the result depend on order, so swapped width and height hash
// differently as a rule and two equal values do not cancel as they would under a plain XOR.
// Unsigned overflow simply wraps.
void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

// Equal targets must give equal hashes, so a field that equality ignores must not be mixed in
// here. Strings are hashed through views, without copying them.
std::size_t std::hash<kelto::StoreTarget>::operator()(
    const kelto::StoreTarget& target) const noexcept {
    const std::hash<std::string_view> text;
    const std::hash<int> number;
    const std::hash<double> real;
    std::size_t seed = 0;
    combine(seed, text(target.id));
    combine(seed, text(target.name));
    combine(seed, text(kelto::enumName(target.platform)));
    combine(seed, number(target.width));
    combine(seed, number(target.height));
    combine(seed, text(kelto::enumName(target.family)));
    combine(seed, number(target.maxCount));
    combine(seed, number(target.minCount));
    combine(seed, text(target.note));
    combine(seed, text(kelto::enumName(target.kind)));
    // Whether there is a safe area is mixed in first, and its coordinates follow only when it
    // exists.
    combine(seed, std::hash<bool>()(target.safeArea.has_value()));
    if (const auto& area = target.safeArea) {
        for (const double coordinate : {area->x(), area->y(), area->width(), area->height()}) {
            combine(seed, real(coordinate));
        }
    }
    return seed;
}
