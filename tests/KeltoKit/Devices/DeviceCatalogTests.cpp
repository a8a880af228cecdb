/*
 * Checks the catalog of device frames, which joins device types read from two folders with the
 * built-in rows, and the lookups on it. The fixtures write small device types into a temporary
 * folder; loading reads them, takes the body from the built-in specs by name, and leaves unstated
 * corner radii as estimates. A lookup such as frame() then fills in the measured radius through
 * the shared radius cache, which writes its file. So the tests read the raw row with stored() when
 * they must not trigger a measurement, and use a lookup when they want one. Device types have to
 * be written before the catalog is loaded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/Devices/BuiltinSpecs.hpp"
#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Devices/DeviceTypeFixtures.hpp"
#include "KeltoKit/Devices/PropertyList.hpp"
#include "KeltoKit/Devices/XcodeDisplay.hpp"

#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using testing::capabilitiesPlist;
using testing::Corners;
using testing::DeviceType;
using testing::displayEntry;
using testing::MaskFile;
using testing::profilePlist;
using testing::writeDeviceType;
namespace xml = testing::plistXML;

// Where device types lie below a developer folder; the machine-wide folder holds them directly.
constexpr std::string_view xcodeDeviceTypes =
    "Platforms/iPhoneOS.platform/Library/Developer/CoreSimulator/Profiles/DeviceTypes";

// A machine-wide device-type folder, a developer folder and a corner-radii
// file of the test's own.
class CatalogFolders {
public:
    // Creates both device-type folders empty. The folder for the radii file is left to the cache
    // itself.
    CatalogFolders()
        : radii(std::make_shared<CornerRadiusCache>(folder / "data" / "kelto" /
                                                    "corner-radii.json")) {
        fs::create_directories(machine());
        fs::create_directories(xcode());
    }

    fs::path machine() const { return folder / "machine"; }
    fs::path developer() const { return folder / "developer"; }
    fs::path xcode() const { return developer() / xcodeDeviceTypes; }
    // Hands out the same cache object each time, so a test can look at radii to see what its
    // catalogs stored.
    CatalogSources sources() const {
        return CatalogSources{
            .machineDeviceTypes = machine(), .developerDir = developer(), .cornerRadii = radii};
    }
    // Reads the folders as they are at this moment; device types written later need another load.
    DeviceCatalog load() const { return DeviceCatalog::load(sources()); }

    // Must stay declared before radii: members are made in this order, and the cache's path is
    // built from the folder.
    testing::TemporaryFolder folder;
    std::shared_ptr<CornerRadiusCache> radii;
};

std::vector<std::string> idsOf(const DeviceCatalog& catalog) {
    std::vector<std::string> ids;
    for (const DeviceFrame& frame : catalog.frames) {
        ids.push_back(frame.id);
    }
    return ids;
}

// Returns the row as loaded, with its radius not yet measured, or null when the id is absent. The
// pointer refers into the catalog and is valid only as long as that lives.
const DeviceFrame* stored(const DeviceCatalog& catalog, std::string_view id) {
    const auto found = std::ranges::find_if(
        catalog.frames, [&](const DeviceFrame& frame) { return frame.id == id; });
    return found == catalog.frames.end() ? nullptr : &*found;
}

// A phone type with one integrated display and its mask.
DeviceType phoneType(int width, int height, double scale, double maskRadius,
                     const std::optional<Corners>& corners = std::nullopt) {
    // The profile names no mask, so mask and corners can come only from the display entry.
    return DeviceType{
        .profile = profilePlist(width, height, scale, std::nullopt),
        .capabilities = capabilitiesPlist({displayEntry(width, height, scale, "mask", corners)}),
        .masks = {{"mask", width, height, maskRadius}},
    };
}

TEST(DeviceCatalog, WithoutDeviceTypesHoldsTheBuiltInRowsInOrder) {
    const CatalogFolders folders;
    const DeviceCatalog catalog = folders.load();
    // Not the order of fallbackFrames(), which begins with the two iPhone Duo rows.
    EXPECT_EQ(idsOf(catalog),
              (std::vector<std::string>{"iphone-17-pro-max", "iphone-17-pro", "iphone-duo",
                                        "iphone-duo-closed", "ipad-pro-13-inch-m5", "pixel-9-pro",
                                        "android-tablet-10in", "pixel-11-pro", "pixel-11-pro-xl",
                                        "galaxy-s26-ultra", "galaxy-s26"}));
    // A developer folder that does not exist is as good as an empty one.
    CatalogSources missing = folders.sources();
    missing.developerDir = folders.folder / "no-such-folder";
    missing.machineDeviceTypes = folders.folder / "nor-this";
    EXPECT_EQ(DeviceCatalog::load(missing).frames, catalog.frames);
    // Loading alone measures nothing, so no radii file appears.
    EXPECT_FALSE(fs::exists(folders.radii->file()));
}

TEST(DeviceCatalog, DeviceTypesOfBothFoldersJoinTheBuiltInRows) {
    const CatalogFolders folders;
    // The same device in both folders: the machine-wide one wins.
    const fs::path machineResources =
        writeDeviceType(folders.machine(), "iPhone 17 Pro", phoneType(150, 330, 3, 20));
    // The widths tell the two apart: 150 from the machine-wide folder, 160 from the developer
    // folder.
    writeDeviceType(folders.xcode(), "iPhone 17 Pro", phoneType(160, 350, 3, 20));
    // Binary property lists read like XML ones.
    DeviceType binary = phoneType(140, 300, 3, 18);
    // Set on a copy of an ordinary phone type, so the encoding is the only thing special about it.
    binary.binary = true;
    writeDeviceType(folders.xcode(), "iPhone 16", binary);
    // Has no capabilities file; the display comes from the main screen in the profile.
    writeDeviceType(folders.xcode(), "iPad Air 11-inch (M3)",
                    DeviceType{.profile = profilePlist(200, 280, 2, "ipad", {2}),
                               .masks = {{"ipad", 200, 280, 10}}});
    // Devices Kelto has no body for are skipped, as are other entries.
    writeDeviceType(folders.xcode(), "Apple Watch Series 11", phoneType(100, 120, 2, 30));
    // The name is one Kelto knows but the extension is not that of a device type; "iphone-17" must
    // not appear below.
    fs::create_directories(folders.xcode() / "iPhone 17.bundle");

    // DEVELOPER_DIR names the developer folder of the machine's sources.
    const testing::ScopedEnvironment developer("DEVELOPER_DIR", folders.developer().string());
    // Reads DEVELOPER_DIR when called, so the variable has to be set first.
    CatalogSources sources = CatalogSources::standard();
    EXPECT_EQ(sources.developerDir, folders.developer());
    // Replaces the real machine-wide folder and radii file, so the result does not depend on the
    // computer and nothing is written outside the test's folder.
    sources.machineDeviceTypes = folders.machine();
    sources.cornerRadii = folders.radii;
    const DeviceCatalog catalog = DeviceCatalog::load(sources);

    // Eleven built-in rows and two new ones. The iPhone 17 Pro replaces its built-in row in place,
    // the iPhone 16 joins the iPhones and the iPad Air follows the iPad Pro.
    EXPECT_EQ(
        idsOf(catalog),
        (std::vector<std::string>{
            "iphone-17-pro-max", "iphone-17-pro", "iphone-duo", "iphone-duo-closed", "iphone-16",
            "ipad-pro-13-inch-m5", "ipad-air-11-inch-m3", "pixel-9-pro", "android-tablet-10in",
            "pixel-11-pro", "pixel-11-pro-xl", "galaxy-s26-ultra", "galaxy-s26"}));
    const DeviceFrame& pro = *stored(catalog, "iphone-17-pro");
    EXPECT_EQ(pro.source, DeviceFrame::Source::xcode);
    EXPECT_EQ(pro.name, "iPhone 17 Pro");
    EXPECT_EQ(pro.platform, Platform::ios);
    EXPECT_EQ(pro.family, DeviceFamily::phone);
    EXPECT_EQ(pro.screenWidth, 150);
    EXPECT_EQ(pro.screenHeight, 330);
    EXPECT_EQ(pro.scale, 3);
    EXPECT_EQ(pro.maskPDFPath, (machineResources / "mask.pdf").string());
    // The body still comes from the built-in spec for the name; screen size, scale and mask come
    // from the device type.
    EXPECT_EQ(pro.spec, *BuiltinSpecs::apple("iPhone 17 Pro"));
    EXPECT_FALSE(pro.overlay || pro.crop || pro.outline || pro.turn);
    // Until measured, a display without corners has a share of its width.
    EXPECT_DOUBLE_EQ(pro.screenCornerRadius, 150 * 0.14);
    EXPECT_EQ(stored(catalog, "iphone-16")->screenWidth, 140);

    const DeviceFrame& tablet = *stored(catalog, "ipad-air-11-inch-m3");
    EXPECT_EQ(tablet.family, DeviceFamily::tablet);
    // Tablets use a smaller share than phones: 200 × 0.045 = 9, against 150 × 0.14 = 21 for the
    // phone above.
    EXPECT_DOUBLE_EQ(tablet.screenCornerRadius, 200 * 0.045);
    EXPECT_EQ(tablet.scale, 2);
}

TEST(DeviceCatalog, WithinAFolderTheFirstNameInByteOrderWins) {
    const CatalogFolders folders;
    const DeviceFrame& closed = BuiltinSpecs::duoClosedFrame();
    // The screen has the size of the closed Duo, which makes either folder name yield the closed
    // frame. The mask's name shows which of the two was taken.
    const auto foldable = [&](const std::string& mask) {
        return DeviceType{.profile = profilePlist(closed.screenWidth, closed.screenHeight, 3, mask),
                          .masks = {{mask, 20, 30, 2}}};
    };
    // Both give "iphone-duo-closed"; " " sorts before ".".
    writeDeviceType(folders.xcode(), "iPhone Duo", foldable("second"));
    // Written second on purpose, so that being created first cannot be what makes it win.
    const fs::path first =
        writeDeviceType(folders.xcode(), "iPhone Duo (closed)", foldable("first"));
    const DeviceCatalog catalog = folders.load();
    const DeviceFrame& frame = *stored(catalog, "iphone-duo-closed");
    EXPECT_EQ(frame.maskPDFPath, (first / "first.pdf").string());
    // A foldable without stated corners starts from the radius of its built-in row, not from a
    // share of the width.
    EXPECT_EQ(frame.screenCornerRadius, closed.screenCornerRadius);
    EXPECT_EQ(frame.spec, closed.spec);
}

TEST(DeviceCatalog, DisplaysWithoutAUsableMaskGiveNoFrame) {
    struct Case {
        std::string what;
        DeviceType type;
    };
    // Each row spoils one thing that a frame needs. The landscape rows belong here because a
    // display turned to portrait loses its mask, as the display tests below show.
    const std::vector<Case> cases = {
        {"the mask PDF is missing",
         DeviceType{.profile = profilePlist(150, 330, 3, std::nullopt),
                    .capabilities = capabilitiesPlist({displayEntry(150, 330, 3, "mask")})}},
        {"no display names a mask",
         DeviceType{.profile = profilePlist(150, 330, 3, std::nullopt),
                    .capabilities = capabilitiesPlist({displayEntry(150, 330, 3, std::nullopt)}),
                    .masks = {{"mask", 150, 330, 20}}}},
        {"the only display is listed in landscape",
         DeviceType{.profile = profilePlist(150, 330, 3, "mask"),
                    .capabilities = capabilitiesPlist({displayEntry(330, 150, 3, "mask")}),
                    .masks = {{"mask", 150, 330, 20}}}},
        {"the profile's main screen is in landscape",
         DeviceType{.profile = profilePlist(330, 150, 3, "mask"),
                    .masks = {{"mask", 150, 330, 20}}}},
        {"the profile is not a property list",
         DeviceType{.profile = "not a property list", .masks = {{"mask", 150, 330, 20}}}},
        {"the profile is not a dictionary",
         DeviceType{.profile = xml::document(xml::array({xml::string("mask")})),
                    .masks = {{"mask", 150, 330, 20}}}},
        {"a side is zero",
         DeviceType{.profile = profilePlist(0, 330, 3, "mask"), .masks = {{"mask", 150, 330, 20}}}},
        {"the scale is zero", DeviceType{.profile = profilePlist(150, 330, 0, "mask"),
                                         .masks = {{"mask", 150, 330, 20}}}},
    };
    for (const Case& example : cases) {
        // Fresh folders for each row, so neither a device type nor a radius carries over.
        const CatalogFolders folders;
        writeDeviceType(folders.xcode(), "iPhone 17 Pro", example.type);
        const DeviceCatalog catalog = folders.load();
        // The built-in row with the device's id takes its place.
        EXPECT_EQ(catalog.frames.size(), 11U) << example.what;
        // The device type has the same id as a built-in row; the source shows which of the two is
        // in the catalog.
        EXPECT_EQ(stored(catalog, "iphone-17-pro")->source, DeviceFrame::Source::builtin)
            << example.what;
    }
}

TEST(DeviceCatalog, TheDynamicIslandFlagAddsOrRemovesTheIsland) {
    const CatalogFolders folders;
    // The flag has three states: true adds an island, false removes it, and when it is absent the
    // name decides.
    DeviceType withIsland = phoneType(150, 330, 3, 20);
    withIsland.capabilities = capabilitiesPlist({displayEntry(150, 330, 3, "mask")}, true);
    writeDeviceType(folders.xcode(), "iPhone 14", withIsland);
    DeviceType without = phoneType(160, 340, 3, 20);
    without.capabilities = capabilitiesPlist({displayEntry(160, 340, 3, "mask")}, false);
    writeDeviceType(folders.xcode(), "iPhone 16 Pro", without);
    // No flag, so this phone keeps exactly what the built-in spec says.
    writeDeviceType(folders.xcode(), "iPhone 15 Pro", phoneType(170, 350, 3, 20));

    const DeviceCatalog catalog = folders.load();
    // Confirms the premise: the built-in iPhone 14 has no island, so the one found next can only
    // come from the flag.
    EXPECT_FALSE(BuiltinSpecs::apple("iPhone 14")->island);
    EXPECT_EQ(stored(catalog, "iphone-14")->spec.island, (FrameSpec::Island{126, 37.33, 11}));
    EXPECT_FALSE(stored(catalog, "iphone-16-pro")->spec.island);
    EXPECT_EQ(stored(catalog, "iphone-15-pro")->spec, *BuiltinSpecs::apple("iPhone 15 Pro"));
}

TEST(DeviceCatalog, StatedCornersAreSeededAndWrittenOnlyWithAMeasurement) {
    const CatalogFolders folders;
    // The mask's own corner (12 px) differs from the stated one, so a
    // measurement would show.
    writeDeviceType(folders.xcode(), "iPhone 17 Pro",
                    phoneType(150, 330, 3, 12, Corners{55, 55, 55, 55}));
    // States no corners, so this one has to be measured.
    writeDeviceType(folders.xcode(), "iPhone 16", phoneType(140, 300, 3, 18));
    const DeviceCatalog catalog = folders.load();

    // Corners are stated in points and stored in pixels: 55 × scale 3 = 165. The mask would have
    // given about 12, the width's share 21.
    EXPECT_EQ(stored(catalog, "iphone-17-pro")->screenCornerRadius, 165);
    EXPECT_EQ(catalog.frame("iphone-17-pro")->screenCornerRadius, 165);
    // Asked for in landscape, the portrait frame of 150 × 330 is still found.
    EXPECT_EQ(catalog.exactMatch(330, 150, Platform::ios)->screenCornerRadius, 165);
    // None of the lookups so far had to measure, so the seeded value is still in memory only.
    EXPECT_FALSE(fs::exists(folders.radii->file()));

    // The first measurement writes the whole table, the seeded entry included.
    EXPECT_DOUBLE_EQ(stored(catalog, "iphone-16")->screenCornerRadius, 140 * 0.14);
    // This lookup measures the mask. The estimate before it was 140 × 0.14 = 19.6, far enough from
    // 18 for the check to tell them apart.
    const std::optional<DeviceFrame> measured = catalog.frame("iphone-16");
    ASSERT_TRUE(measured);
    EXPECT_NEAR(measured->screenCornerRadius, 18, 0.5);
    EXPECT_EQ(catalog.defaultFrame(Platform::ios, DeviceFamily::phone)->id, "iphone-17-pro-max");
    // The exact size finds the same phone, and the radius now comes from the table, so the two are
    // equal to the last digit.
    EXPECT_EQ(catalog.bestMatch(140, 300, Platform::ios, DeviceFamily::phone)->screenCornerRadius,
              measured->screenCornerRadius);

    // Opened afresh from disk to see what was really written, not what the first cache holds in
    // memory.
    const CornerRadiusCache reread(folders.radii->file());
    // The key is rebuilt from the row's own mask path and pixel size; false asks for the side
    // without the "|right" suffix.
    const std::string seededKey =
        CornerRadiusCache::key(*stored(catalog, "iphone-17-pro")->maskPDFPath, 150, 330, false);
    const std::string measuredKey = CornerRadiusCache::key(*measured->maskPDFPath, 140, 300, false);
    EXPECT_EQ(reread.values(), (std::map<std::string, double>{
                                   {seededKey, 165}, {measuredKey, measured->screenCornerRadius}}));
}

TEST(DeviceCatalog, AFoldableHingeMovesToTheSideWithTighterCorners) {
    using HingeSide = FrameSpec::Hinge::Side;
    // Left and right are the stated corners in points; radius is the expected result in pixels.
    struct Case {
        double left;
        double right;
        FrameSpec::Hinge hinge;
        double radius;
    };
    // The hinge of the built-in closed Duo. Its thickness is kept in each row; side and corner may
    // change.
    const FrameSpec::Hinge original = *BuiltinSpecs::duoClosed().hinge;
    // With 10 on the left and 40 on the right, the hinge goes left and takes the tighter 10, while
    // the screen takes the wider 40, times scale 3 = 120. In the last row the sides differ by 0.4,
    // so the hinge stays, yet the radius still follows the wider side: 3 × 40.4 = 121.2.
    const std::vector<Case> cases = {
        {10, 40, {HingeSide::left, original.thickness, 10}, 3 * 40.0},
        {40, 10, {HingeSide::right, original.thickness, 10}, 3 * 40.0},
        // Within half a point the template's hinge stays.
        {40, 40.4, original, 3 * 40.4},
    };
    const DeviceFrame& closed = BuiltinSpecs::duoClosedFrame();
    for (const Case& example : cases) {
        const CatalogFolders folders;
        // The order is upper left, upper right, lower left, lower right, so the two sides
        // alternate.
        const Corners corners{example.left, example.right, example.left, example.right};
        // One device type with two displays gives two frames. The closed display's mask has a
        // corner of 5, far from the stated ones, so a measurement would show.
        writeDeviceType(
            folders.xcode(), "iPhone Duo",
            DeviceType{
                .profile = profilePlist(400, 570, 3, std::nullopt),
                .capabilities = capabilitiesPlist(
                    {displayEntry(400, 570, 3, "open", Corners{20, 20, 20, 20}),
                     displayEntry(closed.screenWidth, closed.screenHeight, 3, "closed", corners)}),
                .masks = {{"open", 400, 570, 60},
                          {"closed", closed.screenWidth, closed.screenHeight, 5}}});
        const DeviceCatalog catalog = folders.load();

        const std::optional<DeviceFrame> folded = catalog.frame("iphone-duo-closed");
        ASSERT_TRUE(folded);
        EXPECT_EQ(folded->source, DeviceFrame::Source::xcode);
        // The device type is called just "iPhone Duo"; the display's size is what selects the
        // closed frame and its name.
        EXPECT_EQ(folded->name, "iPhone Duo (closed)");
        EXPECT_EQ(folded->family, DeviceFamily::foldable);
        EXPECT_EQ(folded->spec.hinge, example.hinge) << example.left << " " << example.right;
        EXPECT_DOUBLE_EQ(folded->screenCornerRadius, example.radius);

        const std::optional<DeviceFrame> open = catalog.frame("iphone-duo");
        ASSERT_TRUE(open);
        EXPECT_EQ(open->source, DeviceFrame::Source::xcode);
        EXPECT_EQ(open->spec, BuiltinSpecs::duoOpen());
        // 20 points × scale 3.
        EXPECT_EQ(open->screenCornerRadius, 60);
        // Stated corners are never measured, so nothing was written.
        EXPECT_FALSE(fs::exists(folders.radii->file()));
    }
}

TEST(DeviceCatalog, AnEditedMaskIsMeasuredAgainUnderANewKey) {
    const CatalogFolders folders;
    const fs::path resources =
        writeDeviceType(folders.xcode(), "iPhone 16", phoneType(140, 300, 3, 18));
    const DeviceCatalog catalog = folders.load();
    // The lookup is what measures the mask and writes the file read on the next line.
    ASSERT_TRUE(catalog.frame("iphone-16"));
    const std::map<std::string, double> first = CornerRadiusCache(folders.radii->file()).values();
    ASSERT_EQ(first.size(), 1U);

    // Keys hold whole seconds, so the change has to be more than a fraction of one to give a new
    // key.
    fs::last_write_time(resources / "mask.pdf",
                        fs::last_write_time(resources / "mask.pdf") + std::chrono::seconds(5));
    // The same catalog, not loaded again: the mask's time is read at the lookup.
    ASSERT_TRUE(catalog.frame("iphone-16"));
    const std::map<std::string, double> second = CornerRadiusCache(folders.radii->file()).values();
    EXPECT_EQ(second.size(), 2U);
    EXPECT_TRUE(second.contains(CornerRadiusCache::key(resources / "mask.pdf", 140, 300, false)));
    // The old entry stays in the table with its value; a new key does not remove the one it
    // replaces. The size was asserted to be 1, so begin() is that entry.
    EXPECT_EQ(second.at(first.begin()->first), first.begin()->second);
}

// ---- Displays ----

std::vector<XcodeDisplay> displaysOf(const std::optional<std::string>& capabilities,
                                     const std::string& profile) {
    // Views the string's bytes without copying them; both strings are parameters and outlive the
    // parsing.
    const auto bytes = [](const std::string& text) {
        return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    const std::optional<PropertyList> profileList = PropertyList::parse(bytes(profile));
    std::optional<PropertyList> capabilityList;
    if (capabilities) {
        capabilityList = PropertyList::parse(bytes(*capabilities));
    }
    // A profile that cannot be parsed becomes an empty node, so the display code has to cope with
    // finding nothing in it.
    const PlistNode profileNode = profileList ? profileList->root() : PlistNode();
    // The useful part sits one level down, below the "capabilities" key of the file's root.
    const PlistNode capabilityNode =
        capabilityList ? capabilityList->root().member("capabilities") : PlistNode();
    return XcodeDisplay::all(capabilityNode, profileNode);
}

// For display entries that displayEntry() does not build, such as one with three corners or a
// fractional side.
std::string entry(const std::vector<std::pair<std::string, std::string>>& members) {
    return xml::dict(members);
}

TEST(XcodeDisplay, DisplaysComeFromIntegratedEntriesElseTheMainScreen) {
    const std::string profile = profilePlist(300, 600, 2, "profile-mask");
    // The display expected when the capabilities yield none and the profile's main screen is used.
    const XcodeDisplay mainScreen{.width = 300, .height = 600, .scale = 2, .mask = "profile-mask"};
    // Four different values, so corners read in the wrong order would be noticed.
    const XcodeDisplay::Corners corners{55, 54, 53, 52};
    struct Case {
        std::string what;
        std::optional<std::string> capabilities;
        std::string profile;
        std::vector<XcodeDisplay> displays;
    };
    // A usable integrated entry wins; otherwise the profile's main screen is tried, and if that
    // fails too the list is empty. A 200 × 100 entry becomes 100 × 200 but loses mask and corners,
    // and does not take the profile's mask either. One negative or missing corner drops the four
    // together but keeps the display, while one element that is not a dictionary discards the
    // whole display list. Sides may be 1 to 100000, so 100001 gives nothing.
    const std::vector<Case> cases = {
        {"integrated entries only",
         capabilitiesPlist({displayEntry(100, 200, 3, "a", Corners{55, 54, 53, 52}),
                            displayEntry(120, 220, 2, "b", std::nullopt, "external")}),
         profile,
         {{.width = 100, .height = 200, .scale = 3, .mask = "a", .corners = corners}}},
        {"an entry without a mask takes the profile's",
         capabilitiesPlist({displayEntry(100, 200, 3, std::nullopt)}),
         profile,
         {{.width = 100, .height = 200, .scale = 3, .mask = "profile-mask"}}},
        {"a landscape entry loses its mask and corners",
         capabilitiesPlist({displayEntry(200, 100, 3, "a", Corners{55, 54, 53, 52})}),
         profile,
         {{.width = 100, .height = 200, .scale = 3}}},
        {"three corners are no corners",
         capabilitiesPlist({entry({{"displayType", xml::string("integrated")},
                                   {"width", xml::integer(100)},
                                   {"height", xml::integer(200)},
                                   {"scale", xml::integer(3)},
                                   {"cornerRadiusUL", xml::real(5.0)},
                                   {"cornerRadiusUR", xml::real(5.0)},
                                   {"cornerRadiusLL", xml::real(5.0)}})}),
         profile,
         {{.width = 100, .height = 200, .scale = 3, .mask = "profile-mask"}}},
        {"a whole real counts as an integer",
         capabilitiesPlist({entry({{"displayType", xml::string("integrated")},
                                   {"width", xml::real("100.0")},
                                   {"height", xml::integer(200)},
                                   {"scale", xml::real(3.0)}})}),
         profile,
         {{.width = 100, .height = 200, .scale = 3, .mask = "profile-mask"}}},
        {"no integrated entry",
         capabilitiesPlist({displayEntry(100, 200, 3, "a", std::nullopt, "external")}),
         profile,
         {mainScreen}},
        {"an entry with a fractional side",
         capabilitiesPlist({entry({{"displayType", xml::string("integrated")},
                                   {"width", xml::real("100.5")},
                                   {"height", xml::integer(200)},
                                   {"scale", xml::integer(3)}})}),
         profile,
         {mainScreen}},
        {"a display list with an element that is not a dictionary",
         capabilitiesPlist({displayEntry(100, 200, 3, "a"), xml::string("b")}),
         profile,
         {mainScreen}},
        {"no capabilities", std::nullopt, profile, {mainScreen}},
        {"a landscape main screen",
         std::nullopt,
         profilePlist(600, 300, 2, "m"),
         {{.width = 300, .height = 600, .scale = 2}}},
        {"a main screen without a scale",
         std::nullopt,
         xml::document(xml::dict(
             {{"mainScreenWidth", xml::integer(300)}, {"mainScreenHeight", xml::integer(600)}})),
         {}},
        // Sizes and scales that would give frames of no or unbounded size.
        {"the largest side",
         std::nullopt,
         profilePlist(100000, 100000, 1, std::nullopt),
         {{.width = 100000, .height = 100000, .scale = 1}}},
        {"a side above the largest", std::nullopt, profilePlist(300, 100001, 2, "m"), {}},
        {"a zero side",
         capabilitiesPlist({displayEntry(0, 200, 3, "a")}),
         profilePlist(0, 600, 2, "m"),
         {}},
        {"a negative side", std::nullopt, profilePlist(-300, 600, 2, "m"), {}},
        {"a zero scale",
         capabilitiesPlist({displayEntry(100, 200, 0, "a")}),
         profilePlist(300, 600, 0, "m"),
         {}},
        {"a negative scale", std::nullopt, profilePlist(300, 600, -2, "m"), {}},
        {"a negative corner",
         capabilitiesPlist({displayEntry(100, 200, 3, "a", Corners{55, -1, 55, 55})}),
         profile,
         {{.width = 100, .height = 200, .scale = 3, .mask = "a"}}},
    };
    for (const Case& example : cases) {
        EXPECT_EQ(displaysOf(example.capabilities, example.profile), example.displays)
            << example.what;
    }
}

// ---- Lookups ----

TEST(DeviceCatalog, GenericAndroidIdsNameTwoSidesWithinBounds) {
    // The temporary folders are gone after this statement; the ids below are answered without
    // reading any file.
    const DeviceCatalog catalog = CatalogFolders().load();
    // An empty frameId means that no frame is expected; otherwise it is the id with the shorter
    // side first.
    struct Case {
        std::string id;
        std::optional<std::string> frameId;
        DeviceFamily family = DeviceFamily::phone;
    };
    // The text after the prefix is split at "x" and pieces that are not whole numbers are dropped;
    // exactly two must remain. So "1080xabcx2400" works, "1x2x3" has three, and "1080x2400.5" is
    // left with one. "+1080" is a number, "++1080" is not. On the family, 1200 / 2000 = 0.6 is a
    // phone and 1600 / 2560 = 0.625 a tablet.
    const std::vector<Case> cases = {
        {"android-generic-1080x2400", "android-generic-1080x2400"},
        {"android-generic-2400x1080", "android-generic-1080x2400"},
        {"android-generic-+1080x2400", "android-generic-1080x2400"},
        {"android-generic-x1080xx2400x", "android-generic-1080x2400"},
        {"android-generic-1080xabcx2400", "android-generic-1080x2400"},
        {"android-generic-1600x2560", "android-generic-1600x2560", DeviceFamily::tablet},
        // Exactly 0.6 is still a phone.
        {"android-generic-1200x2000", "android-generic-1200x2000"},
        {"android-generic-100000x100000", "android-generic-100000x100000", DeviceFamily::tablet},
        {"android-generic-1x1", "android-generic-1x1", DeviceFamily::tablet},
        {"android-generic-1080", std::nullopt},
        {"android-generic-1x2x3", std::nullopt},
        {"android-generic-0x2400", std::nullopt},
        {"android-generic--1x2400", std::nullopt},
        {"android-generic-100001x2400", std::nullopt},
        {"android-generic-99999999999999999999x1", std::nullopt},
        {"android-generic-++1080x2400", std::nullopt},
        {"android-generic-1080x2400.5", std::nullopt},
        {"android-generic-", std::nullopt},
        {"Android-generic-1080x2400", std::nullopt},
        {"pixel-12", std::nullopt},
    };
    for (const Case& example : cases) {
        const std::optional<DeviceFrame> frame = catalog.frame(example.id);
        // Must stop the test on a mismatch, since both optionals are dereferenced below.
        ASSERT_EQ(frame.has_value(), example.frameId.has_value()) << example.id;
        if (frame) {
            EXPECT_EQ(frame->id, *example.frameId);
            EXPECT_EQ(frame->family, example.family) << example.id;
            // The extreme sizes matter here: 1 × 1 and 100000 × 100000 must also give a scale that
            // can be divided by.
            EXPECT_TRUE(std::isfinite(frame->scale) && frame->scale > 0) << example.id;
        }
    }
}

TEST(DeviceCatalog, GenericAndroidFramesForPhonesAndTablets) {
    using Side = FrameSpec::Button::Side;
    // The whole frame is spelled out and compared at once, so a change to any compared field of
    // the generic frame shows up here.
    DeviceFrame phone;
    phone.id = "android-generic-1080x2400";
    phone.name = "Android Phone";
    phone.platform = Platform::android;
    phone.family = DeviceFamily::phone;
    phone.screenWidth = 1080;
    phone.screenHeight = 2400;
    // About 2.62, which makes the screen 412 points wide whatever its pixels. The divisor is
    // floating point, as an integer division would give 2.
    phone.scale = 1080 / 412.0;
    phone.screenCornerRadius = 0.09 * 1080;
    phone.spec.bezel = 13;
    phone.spec.band = 4;
    phone.spec.punchHole = FrameSpec::PunchHole{11, 11, std::nullopt};
    phone.spec.buttons = {{Side::right, 0.22, 0.06}, {Side::right, 0.31, 0.12}};
    phone.spec.defaultFinish = "black";
    phone.spec.finishes = {"black", "porcelain", "silver"};
    phone.source = DeviceFrame::Source::builtin;
    // Called in landscape; the frame and its id come out in portrait.
    EXPECT_EQ(DeviceCatalog::genericAndroid(2400, 1080), phone);

    // Starts from the phone, so what is not set again below, such as the finishes and the
    // platform, is the same for both.
    DeviceFrame tablet = phone;
    tablet.id = "android-generic-1600x2560";
    tablet.name = "Android Tablet";
    tablet.family = DeviceFamily::tablet;
    tablet.screenWidth = 1600;
    tablet.screenHeight = 2560;
    tablet.scale = 2;
    tablet.screenCornerRadius = 0.025 * 1600;
    tablet.spec.bezel = 28;
    tablet.spec.band = 2.5;
    // The generic tablet has no camera hole, unlike the phone it was copied from.
    tablet.spec.punchHole.reset();
    tablet.spec.buttons = {{Side::top, 0.75, 0.08}};
    EXPECT_EQ(DeviceCatalog::genericAndroid(1600, 2560), tablet);

    // Sizes no capture has are brought within bounds rather than giving no scale.
    EXPECT_EQ(DeviceCatalog::genericAndroid(0, 500).id, "android-generic-1x500");
    // Becomes 1 × 100000. The function clamps sizes, whereas looking up an id with such numbers
    // finds no frame.
    EXPECT_EQ(DeviceCatalog::genericAndroid(-3, 200000).id, "android-generic-1x100000");
}

DeviceFrame plainFrame(std::string id, Platform platform, DeviceFamily family, int width,
                       int height) {
    // Has no mask, so the lookups have nothing to measure for it.
    DeviceFrame frame;
    frame.id = std::move(id);
    // Copied from the frame, because the parameter was moved from on the line above.
    frame.name = frame.id;
    frame.platform = platform;
    frame.family = family;
    frame.screenWidth = width;
    frame.screenHeight = height;
    return frame;
}

TEST(DeviceCatalog, MatchesPreferTheExactSizeThenTheNearestAspect) {
    // Row order matters: it settles equal aspects and decides the default. For 1179 × 2556 the
    // short side is 0.4613 of the long one; "close" has 0.4614, "odd" 0.4286 and both halves 0.5.
    // Only "droid" has exactly that size, and it belongs to the other platform.
    const DeviceCatalog catalog{{
        plainFrame("half", Platform::ios, DeviceFamily::phone, 1000, 2000),
        plainFrame("half-too", Platform::ios, DeviceFamily::phone, 1200, 2400),
        plainFrame("close", Platform::ios, DeviceFamily::phone, 1290, 2796),
        plainFrame("odd", Platform::ios, DeviceFamily::phone, 300, 700),
        plainFrame("droid", Platform::android, DeviceFamily::phone, 1179, 2556),
        plainFrame("slate", Platform::android, DeviceFamily::tablet, 1600, 2560),
    }};
    // Turns a missing frame into "none", so each expectation can compare plain ids.
    const auto best = [&](int width, int height, Platform platform, DeviceFamily family) {
        const std::optional<DeviceFrame> frame = catalog.bestMatch(width, height, platform, family);
        return frame ? frame->id : std::string("none");
    };
    const auto ios = Platform::ios;
    const auto phone = DeviceFamily::phone;
    // 1179 × 2556 is no iOS frame's size; "close" has the nearest aspect.
    EXPECT_EQ(best(1179, 2556, ios, phone), "close");
    // Equal aspects: the earlier frame.
    EXPECT_EQ(best(600, 1200, ios, phone), "half");
    // The exact size beats every aspect, in either orientation.
    EXPECT_EQ(best(2400, 1200, ios, phone), "half-too");
    EXPECT_EQ(best(700, 300, ios, phone), "odd");
    // The size that only had a near match on iOS fits exactly here.
    EXPECT_EQ(best(1179, 2556, Platform::android, phone), "droid");
    // Only the family asked for counts, even when another family fits exactly.
    EXPECT_EQ(best(1600, 2560, ios, DeviceFamily::tablet), "none");
    EXPECT_EQ(best(1179, 2556, Platform::android, DeviceFamily::foldable), "none");
    EXPECT_EQ(catalog.exactMatch(2556, 1179, Platform::android)->id, "droid");
    // An exact match asks for no family, so it finds the tablet as well.
    EXPECT_EQ(catalog.exactMatch(2560, 1600, Platform::android)->id, "slate");
    EXPECT_FALSE(catalog.exactMatch(1179, 2556, ios));
    // The default is the first row with that platform and family; "half" stands before the other
    // iOS phones.
    EXPECT_EQ(catalog.defaultFrame(ios, phone)->id, "half");
    EXPECT_EQ(catalog.defaultFrame(Platform::android, DeviceFamily::tablet)->id, "slate");
    EXPECT_FALSE(catalog.defaultFrame(ios, DeviceFamily::foldable));
    // A capture without pixels still gets a frame and no arithmetic fault.
    EXPECT_EQ(best(0, 0, ios, phone), "half");
}

// ---- Developer folder ----

TEST(DeviceCatalog, TheDeveloperFolderComesFromTheEnvironmentThenTheLink) {
    const testing::TemporaryFolder folder;
    // Only a path so far; the link itself is made further down.
    const fs::path link = folder / "xcode_select_link";
    {
        const testing::ScopedEnvironment set("DEVELOPER_DIR",
                                             "/opt/Xcode-beta.app/Contents/Developer");
        EXPECT_EQ(DeviceCatalog::xcodeDeveloperDir(link), "/opt/Xcode-beta.app/Contents/Developer");
    }
    {
        // Set but empty is still the answer, unchecked.
        const testing::ScopedEnvironment empty("DEVELOPER_DIR", "");
        EXPECT_EQ(DeviceCatalog::xcodeDeveloperDir(link), "");
    }
    // No value removes the variable, which is different from the empty one above.
    const testing::ScopedEnvironment unset("DEVELOPER_DIR", std::nullopt);
    // With neither variable nor link, the usual place of Xcode is the answer, whether or not it
    // exists.
    EXPECT_EQ(DeviceCatalog::xcodeDeveloperDir(link), "/Applications/Xcode.app/Contents/Developer");
    // The target is relative and does not exist here. It is returned as written, neither resolved
    // against the link's folder nor checked.
    fs::create_symlink("../Xcode-16.app/Contents/Developer", link);
    EXPECT_EQ(DeviceCatalog::xcodeDeveloperDir(link), "../Xcode-16.app/Contents/Developer");

    CatalogSources sources;
    sources.developerDir = "/Dev";
    // The machine-wide folder comes first, and with it its right to win over the same device in
    // the developer folder.
    EXPECT_EQ(sources.deviceTypeDirectories(),
              (std::vector<fs::path>{"/Library/Developer/CoreSimulator/Profiles/DeviceTypes",
                                     fs::path("/Dev") / xcodeDeviceTypes}));
}

// ---- Concurrency ----

TEST(DeviceCatalog, TheSharedCatalogAndRadiusCacheAreMadeOnceAcrossThreads) {
    const testing::TemporaryFolder folder;
    fs::create_directories(folder / "developer");
    // Both variables must be set before the first call to shared(), which makes each object once
    // for the whole process. They also keep the shared radii file inside the test's folder.
    const testing::ScopedEnvironment developer("DEVELOPER_DIR", (folder / "developer").string());
    const testing::ScopedEnvironment data("XDG_DATA_HOME", (folder / "data").string());
    std::vector<const DeviceCatalog*> catalogs(8);
    std::vector<const CornerRadiusCache*> caches(8);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < catalogs.size(); ++index) {
        threads.emplace_back([&, index] {
            // Only addresses are kept; comparing them shows whether the threads got one object or
            // several.
            catalogs[index] = &DeviceCatalog::shared();
            caches[index] = &CornerRadiusCache::shared();
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // A set drops equal pointers, so a size of 1 means that all eight threads saw the same object.
    EXPECT_EQ(std::set(catalogs.begin(), catalogs.end()).size(), 1U);
    EXPECT_EQ(std::set(caches.begin(), caches.end()).size(), 1U);
    // Each built-in id must be found, whatever device types the machine itself has.
    for (const DeviceFrame& builtin : BuiltinSpecs::fallbackFrames()) {
        EXPECT_TRUE(DeviceCatalog::shared().frame(builtin.id)) << builtin.id;
    }
}

TEST(DeviceCatalog, ThreadsLookingUpOneUnmeasuredFrameAgree) {
    const CatalogFolders folders;
    writeDeviceType(folders.xcode(), "iPhone 16", phoneType(140, 300, 3, 18));
    const DeviceCatalog catalog = folders.load();
    // Full size from the start, so each thread can write its own element without a lock.
    std::vector<std::optional<DeviceFrame>> frames(8);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < frames.size(); ++index) {
        threads.emplace_back([&, index] { frames[index] = catalog.frame("iphone-16"); });
    }
    // The results may be read only after the threads have been joined.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::optional<DeviceFrame>& frame : frames) {
        ASSERT_TRUE(frame);
        // Equal exactly, even if more than one thread came to measure the mask before a value was
        // stored.
        EXPECT_EQ(frame->screenCornerRadius, frames.front()->screenCornerRadius);
    }
    EXPECT_NEAR(frames.front()->screenCornerRadius, 18, 0.5);
    // The threads share one key, so the file ends with a single entry.
    EXPECT_EQ(CornerRadiusCache(folders.radii->file()).values().size(), 1U);
}

}  // namespace
}  // namespace kelto
