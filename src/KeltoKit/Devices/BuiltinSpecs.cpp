/*
 * Makes device bodies and frames out of fixed measurements and device names. The name lookup tests
 * prefixes to choose a body, and the table of fallback frames uses that lookup for its iPhone and
 * iPad rows while its Android rows spell their bodies out. The shared constants are static locals
 * handed out by reference, so one may depend on another without any order of initialisation
 * between source files. The id rule works on the name alone and touches none of the tables.
 */
#include "KeltoKit/Devices/BuiltinSpecs.hpp"

#include <charconv>

#include "KeltoKit/Platform/Text/Unicode.hpp"

namespace kelto::BuiltinSpecs {
namespace {

using Side = FrameSpec::Button::Side;

FrameSpec::Button button(Side side, double start, double length) {
    return FrameSpec::Button{side, start, length};
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// substr clamps the length, so a text shorter than the prefix compares unequal instead of reading
// past its end.
bool beginsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Continues after each match, so inserted text is not searched again. The target must not be
// empty: it would match at the same position forever.
std::string replacingAll(std::string_view text, std::string_view target,
                         std::string_view replacement) {
    std::string result;
    std::size_t from = 0;
    for (std::size_t found = text.find(target); found != std::string_view::npos;
         found = text.find(target, from)) {
        result.append(text.substr(from, found - from)).append(replacement);
        from = found + target.size();
    }
    result.append(text.substr(from));
    return result;
}

// The model number of an iPhone name: the run of number characters right
// after "iPhone ", read as a decimal int. Absent when the run is empty, holds
// digits other than ASCII ones, or does not fit, as for the SE and Air.
std::optional<int> iPhoneNumber(std::string_view name) {
    // Counts in graphemes, so the number starts at cluster 7. "iPhone 17 Pro" yields the run "17"
    // and stops at the space, "iPhone 16e" yields "16", and "iPhone SE" yields nothing.
    const std::vector<std::string_view> clusters = Unicode::graphemes(name);
    constexpr std::size_t skipped = 7;  // "iPhone" and a space
    std::string run;
    for (std::size_t index = skipped; index < clusters.size(); ++index) {
        const std::u32string points = Unicode::codePoints(clusters[index]);
        if (points.empty() || !Unicode::isNumber(points.front())) {
            break;
        }
        run += clusters[index];
    }
    if (run.empty()) {
        return std::nullopt;
    }
    int number = 0;
    const char* end = run.data() + run.size();
    const auto [stop, error] = std::from_chars(run.data(), end, number);
    // from_chars succeeds on a leading part of the text, so the end must be checked too; otherwise
    // a run that mixes ASCII digits with other number characters would give a shortened number.
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return number;
}

FrameSpec iPhone(std::string_view name) {
    const bool pro = contains(name, "Pro");
    const std::optional<int> number = iPhoneNumber(name);
    // Only the plain 14 models lose the island here; "iPhone 14 Pro" keeps it. The prefixes below
    // apply to Pro names as well, so "iPhone 13 Pro" has none. A name that matches neither test
    // gets an island, which means a new model without one has to be listed.
    bool noIsland = (!pro && beginsWith(name, "iPhone 14"));
    for (std::string_view plain :
         {"iPhone 16e", "iPhone 17e", "iPhone SE", "iPhone 13", "iPhone 12", "iPhone 11"}) {
        noIsland = noIsland || beginsWith(name, plain);
    }
    FrameSpec spec;
    spec.bezel = pro ? 10.5 : 11.5;
    spec.band = 5;
    if (!noIsland) {
        spec.island = FrameSpec::Island{126, 37.33, 11};
    }
    // Tests for a number first, so a name without one, such as "iPhone Air", takes the classic
    // buttons. "iPhone 16e" reads as 16 and takes the longer list although it is not a Pro.
    const bool recent = number && *number >= 16;
    spec.buttons = recent ? proButtons() : classicButtons();
    if (pro) {
        spec.finishes = number && *number >= 17
                            ? std::vector<std::string>{"deep-blue", "cosmic-orange", "silver"}
                            : std::vector<std::string>{"natural", "black", "silver"};
    } else {
        spec.finishes = {"black", "silver", "porcelain"};
    }
    // The first finish is the default, so the order of the lists above matters and the list must
    // be filled before this line.
    spec.defaultFinish = spec.finishes.front();
    return spec;
}

FrameSpec iPad(std::string_view name) {
    FrameSpec spec;
    spec.bezel = contains(name, "Pro") ? 40 : contains(name, "mini") ? 34 : 44;
    spec.band = 2.5;
    spec.buttons = {button(Side::top, 0.78, 0.07)};
    spec.defaultFinish = "graphite";
    spec.finishes = {"graphite", "silver"};
    return spec;
}

// The body of an Android device: no island, a centred punch hole.
FrameSpec android(double bezel, double band, FrameSpec::PunchHole punchHole,
                  std::vector<FrameSpec::Button> buttons, std::vector<std::string> finishes,
                  std::optional<double> bodyRadius, std::optional<FrameSpec::Edge> edge) {
    FrameSpec spec;
    spec.bezel = bezel;
    spec.band = band;
    spec.punchHole = punchHole;
    spec.buttons = std::move(buttons);
    // Must come before the move on the next line, which empties the argument. At least one finish
    // is required, since front() of an empty vector is undefined.
    spec.defaultFinish = finishes.front();
    spec.finishes = std::move(finishes);
    spec.bodyRadius = bodyRadius;
    spec.edge = edge;
    return spec;
}

// Ids are passed in as literals, not derived. Each id used in this namespace equals what slug()
// gives for the name beside it, so change the two together.
DeviceFrame builtin(std::string id, std::string name, Platform platform, DeviceFamily family,
                    int width, int height, double scale, double cornerRadius, FrameSpec spec) {
    DeviceFrame frame;
    frame.id = std::move(id);
    frame.name = std::move(name);
    frame.platform = platform;
    frame.family = family;
    frame.screenWidth = width;
    frame.screenHeight = height;
    frame.scale = scale;
    frame.screenCornerRadius = cornerRadius;
    frame.spec = std::move(spec);
    frame.source = DeviceFrame::Source::builtin;
    return frame;
}

// Rows 3 to 5 take their bodies from their names, which are always drawn.
FrameSpec appleSpec(std::string_view name) {
    // Dereferencing an empty optional is undefined, so a name passed here must begin with "iPhone"
    // or "iPad" and must not contain "GB)".
    return *apple(name);
}

}  // namespace

const FrameSpec& duoOpen() {
    // Running a lambda as the initialiser lets the spec be filled field by field and still be
    // const. The language makes threads that arrive during the first call wait until it is
    // finished.
    static const FrameSpec spec = [] {
        FrameSpec made;
        made.bezel = 17;
        made.band = 3.67;
        made.buttons = {button(Side::left, 0.127, 0.066), button(Side::left, 0.208, 0.066),
                        button(Side::top, 0.285, 0.158)};
        made.defaultFinish = "night-sky";
        made.finishes = {"night-sky", "star-white"};
        made.fold = 0.5;
        made.landscape = DeviceTurn::clockwise;
        return made;
    }();
    return spec;
}

const FrameSpec& duoClosed() {
    static const FrameSpec spec = [] {
        FrameSpec made;
        made.bezel = 10;
        made.band = 6;
        made.punchHole = FrameSpec::PunchHole{36, 29.67, 418.33};
        made.buttons = {button(Side::right, 0.287, 0.158), button(Side::top, 0.464, 0.129),
                        button(Side::top, 0.622, 0.129)};
        made.defaultFinish = "night-sky";
        made.finishes = {"night-sky", "star-white"};
        made.hinge = FrameSpec::Hinge{FrameSpec::Hinge::Side::left, 9.67, 8};
        return made;
    }();
    return spec;
}

const DeviceFrame& duoOpenFrame() {
    // The frame holds its own copy of the spec, because builtin() takes it by value.
    static const DeviceFrame frame =
        builtin("iphone-duo", "iPhone Duo", Platform::ios, DeviceFamily::foldable, 2007, 2853, 3.0,
                165, duoOpen());
    return frame;
}

const DeviceFrame& duoClosedFrame() {
    static const DeviceFrame frame =
        builtin("iphone-duo-closed", "iPhone Duo (closed)", Platform::ios, DeviceFamily::foldable,
                1398, 2034, 3.0, 177, duoClosed());
    return frame;
}

const std::vector<FrameSpec::Button>& classicButtons() {
    static const std::vector<FrameSpec::Button> buttons = {
        button(Side::left, 0.17, 0.035), button(Side::left, 0.245, 0.07),
        button(Side::left, 0.335, 0.07), button(Side::right, 0.27, 0.11)};
    return buttons;
}

// The choice between the two lists goes by model number alone: "iPhone 17e" gets this one and
// "iPhone 15 Pro" does not.
const std::vector<FrameSpec::Button>& proButtons() {
    static const std::vector<FrameSpec::Button> buttons = {
        button(Side::left, 0.185, 0.04), button(Side::left, 0.255, 0.07),
        button(Side::left, 0.345, 0.07), button(Side::right, 0.255, 0.11),
        button(Side::right, 0.545, 0.07)};
    return buttons;
}

const std::vector<DeviceFrame>& fallbackFrames() {
    // Making this table calls the foldable frames and apple(), which set up their own statics on
    // the way. None of them may ever call back into this function, since re-entering a static's
    // initialiser is undefined.
    static const std::vector<DeviceFrame> frames = [] {
        using Edge = FrameSpec::Edge;
        using Hole = FrameSpec::PunchHole;
        const auto ios = Platform::ios;
        const auto droid = Platform::android;
        const auto phone = DeviceFamily::phone;
        const auto tablet = DeviceFamily::tablet;
        // These lists serve several rows. android() takes them by value, so each row ends up with
        // its own copy and can be changed without affecting the others.
        const std::vector<FrameSpec::Button> pixelButtons = {button(Side::right, 0.2, 0.065),
                                                             button(Side::right, 0.3, 0.13)};
        const std::vector<FrameSpec::Button> galaxyButtons = {button(Side::right, 0.2, 0.13),
                                                              button(Side::right, 0.37, 0.065)};
        const std::vector<std::string> pixelFinishes = {"obsidian", "porcelain", "moonstone"};
        return std::vector<DeviceFrame>{
            duoOpenFrame(),
            duoClosedFrame(),
            builtin("iphone-17-pro-max", "iPhone 17 Pro Max", ios, phone, 1320, 2868, 3.0, 186,
                    appleSpec("iPhone 17 Pro Max")),
            builtin("iphone-17-pro", "iPhone 17 Pro", ios, phone, 1206, 2622, 3.0, 186,
                    appleSpec("iPhone 17 Pro")),
            builtin("ipad-pro-13-inch-m5", "iPad Pro 13-inch (M5)", ios, tablet, 2064, 2752, 2.0,
                    36, appleSpec("iPad Pro 13-inch (M5)")),
            builtin("pixel-11-pro", "Pixel 11 Pro", droid, phone, 1280, 2856, 3.107, 125,
                    android(13, 5.5, Hole{13, 9.5, std::nullopt}, pixelButtons, pixelFinishes, 62,
                            Edge::rounded)),
            builtin("pixel-11-pro-xl", "Pixel 11 Pro XL", droid, phone, 1344, 2992, 3.262, 132,
                    android(13, 5.5, Hole{13, 9.5, std::nullopt}, pixelButtons, pixelFinishes, 63,
                            Edge::rounded)),
            builtin("galaxy-s26-ultra", "Galaxy S26 Ultra", droid, phone, 1440, 3120, 3.495, 104,
                    android(7, 4.5, Hole{12, 9, std::nullopt}, galaxyButtons,
                            {"titanium-black", "titanium-gray", "titanium-blue", "silver"}, 31,
                            Edge::flat)),
            builtin("galaxy-s26", "Galaxy S26", droid, phone, 1080, 2340, 3.0, 100,
                    android(7.5, 4.5, Hole{12, 9, std::nullopt}, galaxyButtons,
                            {"titanium-black", "silver", "titanium-blue"}, 43, Edge::flat)),
            builtin("pixel-9-pro", "Pixel 9 Pro", droid, phone, 1280, 2856, 3.12, 122,
                    android(14.5, 4.5, Hole{11, 11, std::nullopt},
                            {button(Side::right, 0.22, 0.06), button(Side::right, 0.31, 0.12)},
                            {"black", "porcelain"}, 60, Edge::rounded)),
            builtin("android-tablet-10in", "Android Tablet 10\u2033", droid, tablet, 1600, 2560,
                    2.0, 40,
                    android(30, 2.5, Hole{7, -18, std::nullopt}, {button(Side::top, 0.75, 0.08)},
                            {"graphite", "silver"}, std::nullopt, std::nullopt)),
        };
    }();
    return frames;
}

const std::array<std::string_view, 30>& preferredOrder() {
    // The length is part of the return type, so adding a name means changing it here and in the
    // header. With too few names the array would still compile and end in empty strings. The list
    // does not cover every fallback frame: the Pixel 11 and Galaxy S26 rows are absent, so code
    // that sorts by it has to place unlisted names.
    static constexpr std::array<std::string_view, 30> names = {
        "iPhone 17 Pro Max",
        "iPhone 17 Pro",
        "iPhone 17",
        "iPhone Air",
        "iPhone Duo",
        "iPhone Duo (closed)",
        "iPhone 18 Pro Max",
        "iPhone 18 Pro",
        "iPhone 17e",
        "iPhone 16 Pro Max",
        "iPhone 16 Pro",
        "iPhone 16 Plus",
        "iPhone 16",
        "iPhone 16e",
        "iPhone 15 Pro Max",
        "iPhone 15 Pro",
        "iPhone 15 Plus",
        "iPhone 15",
        "iPad Pro 13-inch (M5)",
        "iPad Pro 11-inch (M5)",
        "iPad Pro 13-inch (M4)",
        "iPad Pro 11-inch (M4)",
        "iPad Air 13-inch (M4)",
        "iPad Air 11-inch (M4)",
        "iPad Air 13-inch (M3)",
        "iPad Air 11-inch (M3)",
        "iPad (A16)",
        "iPad mini (A17 Pro)",
        "Pixel 9 Pro",
        "Android Tablet 10\u2033",
    };
    return names;
}

// Tests run from the narrowest to the widest, and matching is case-sensitive.
std::optional<FrameSpec> apple(std::string_view name) {
    // Comes first so that it also overrules a matching prefix: a name such as "iPad Pro 11-inch
    // (M4) (16GB)" gets no body.
    if (contains(name, "GB)")) {
        return std::nullopt;
    }
    // Must precede the general iPhone test, which these names would pass as well and which would
    // give them an ordinary phone body.
    if (beginsWith(name, "iPhone Duo")) {
        return contains(name, "closed") ? duoClosed() : duoOpen();
    }
    if (beginsWith(name, "iPhone")) {
        return iPhone(name);
    }
    if (beginsWith(name, "iPad")) {
        return iPad(name);
    }
    return std::nullopt;
}

// "iPad Pro 13-inch (M5)" becomes "ipad pro 13-inch (m5)", the space and bracket together give one
// dash, and the dash left by the last bracket is removed: "ipad-pro-13-inch-m5". A name without
// letters or digits gives an empty id.
std::string slug(std::string_view name) {
    std::string text = Unicode::lowercased(
        Unicode::transliterated(name, "Any-Latin; Latin-ASCII").value_or(std::string(name)));
    // Has to happen before the loop, which would treat an inch mark as a separator and drop it: a
    // 10″ tablet must end in "10in", not "10". Both spellings are covered, the typographic mark
    // and the plain quote.
    const std::string inches = replacingAll(replacingAll(text, "\u2033", "in"), "\"", "in");
    std::string result;
    bool separated = false;
    for (std::string_view cluster : Unicode::graphemes(inches)) {
        const std::u32string points = Unicode::codePoints(cluster);
        // The first code point decides for the whole cluster, so a letter keeps the combining
        // marks attached to it.
        const bool kept = !points.empty() &&
                          (Unicode::isLetter(points.front()) || Unicode::isNumber(points.front()));
        if (kept) {
            result += cluster;
            separated = false;
        } else {
            // Writes a dash only for the first cluster of a run, and none at the start of the id.
            if (!separated && !result.empty()) {
                result += '-';
            }
            separated = true;
        }
    }
    // A run adds at most one dash, so removing a single character is enough.
    if (!result.empty() && result.back() == '-') {
        result.pop_back();
    }
    return result;
}

}  // namespace kelto::BuiltinSpecs
