/*
 * Runs edits of a DeviceSlot's screenshot, looks and crop through one table. Each row copies a
 * start slot, applies a single edit and compares the whole slot with the expected one, so a change
 * that leaks into the other store fails as well. Small builders make the slots, and the rows share
 * one catalog and one set of targets.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KeltoKit/Devices/BuiltinSpecs.hpp"
#include "KeltoKit/Devices/DeviceSlotEditing.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"

namespace kelto {
namespace {

using Change = FieldChange<std::string>;
using Looks = std::map<std::string, DeviceLook>;

// Built on first use and kept for the run. The setLook rows depend on which platform this catalog
// gives a frame id; "none" is not in it and so belongs to neither.
const DeviceCatalog& catalog() {
    static const DeviceCatalog builtin{.frames = BuiltinSpecs::fallbackFrames()};
    return builtin;
}

// Looks a target up by id and adds it on the first request. The id must name a known target,
// because the result of named is dereferenced directly. Earlier references stay valid as targets
// are added, since a std::map does not move its elements, and std::less<> lets find take the
// string_view without building a string.
const StoreTarget& target(std::string_view id) {
    static std::map<std::string, StoreTarget, std::less<>> targets;
    auto found = targets.find(id);
    if (found == targets.end()) {
        found = targets.emplace(std::string(id), *StoreTarget::named(id)).first;
    }
    return found->second;
}

DeviceSlot slotWith(ScreenshotRef screenshot) {
    return DeviceSlot{.screenshot = std::move(screenshot)};
}

// Puts the frame on the slot itself rather than into a platform's look, the starting point for the
// rows about whose frame that is.
DeviceSlot framed(std::string frame) {
    DeviceSlot slot = slotWith("home.png");
    slot.frame = std::move(frame);
    return slot;
}

// The crop here is the slot's own, separate from the crops inside the looks.
DeviceSlot withLooks(Looks looks, std::optional<CropRect> crop = std::nullopt) {
    DeviceSlot slot = slotWith("home.png");
    slot.platforms = std::move(looks);
    slot.crop = crop;
    return slot;
}

// Two different crops, so that a row can tell an overwritten crop from one left alone.
constexpr CropRect cropA{0.1, 0.1, 0.5, 0.5};
constexpr CropRect cropB{0.2, 0.3, 0.4, 0.4};

DeviceSlot ownCrop(CropRect crop) {
    DeviceSlot slot = slotWith("home.png");
    slot.crop = crop;
    return slot;
}

TEST(DeviceSlotEditing, OtherPlatformAndEmptyLooks) {
    EXPECT_EQ(other(Platform::ios), Platform::android);
    EXPECT_EQ(other(Platform::android), Platform::ios);
    EXPECT_TRUE(DeviceLook{}.isEmpty());
    // A crop without a frame or finish is enough to make a look non-empty.
    EXPECT_FALSE(DeviceLook{.crop = cropA}.isEmpty());
}

// Crops follow other rules than frames. An iOS crop is written to the slot's own crop and leaves
// one in the "ios" look as it was; an Android crop goes into the Android look and also fills the
// slot's own crop when that is unset. Removing crops clears both places and drops a look only if
// the crop was all it held.
TEST(DeviceSlotEditing, EachEditChangesOneStoreAndKeepsTheOther) {
    // Each lambda has a type of its own; std::function lets them share one array.
    const struct {
        std::string name;
        DeviceSlot start;
        std::function<void(DeviceSlot&)> edit;
        DeviceSlot expected;
    } cases[] = {
        {"a second store's capture splits one path",
         slotWith("A"), [](DeviceSlot& s) { setScreenshot(s, "B", target("play.phone"), true); },
         slotWith(ScreenshotRef(ScreenshotRef::ByTarget{{"ios", "A"}, {"android", "B"}}))},
        {"without keeping, the new path replaces the old",
         slotWith("A"), [](DeviceSlot& s) { setScreenshot(s, "B", target("play.phone"), false); },
         slotWith("B")},
        {"the same path again stays one path",
         slotWith("A"), [](DeviceSlot& s) { setScreenshot(s, "A", target("play.phone"), true); },
         slotWith("A")},
        {"an empty path has nothing of the other store to keep",
         slotWith(""), [](DeviceSlot& s) { setScreenshot(s, "B", target("play.phone"), true); },
         slotWith("B")},
        {"a target's own entry is updated",
         slotWith(ScreenshotRef(ScreenshotRef::ByTarget{{"ios.ipad-13", "X"}, {"ios", "Y"}})),
         [](DeviceSlot& s) { setScreenshot(s, "Z", target("ios.ipad-13"), true); },
         slotWith(ScreenshotRef(ScreenshotRef::ByTarget{{"ios.ipad-13", "Z"}, {"ios", "Y"}}))},
        {"else its platform's entry",
         slotWith(ScreenshotRef(ScreenshotRef::ByTarget{{"ios.ipad-13", "X"}, {"ios", "Y"}})),
         [](DeviceSlot& s) { setScreenshot(s, "Z", target("ios.iphone-6.9"), true); },
         slotWith(ScreenshotRef(ScreenshotRef::ByTarget{{"ios.ipad-13", "X"}, {"ios", "Z"}}))},

        {"a new iPhone frame replaces the slot's own iPhone frame",
         framed("iphone-17-pro"),
         [](DeviceSlot& s) {
             // The catalog knows the slot's own frame as an iPhone, so the new iOS frame
             // supersedes it: the slot's own frame ends up unset.
             setLook(s, Platform::ios, Change::set("iphone-17-pro-max"), Change::keep(), catalog());
         },
         withLooks({{"ios", DeviceLook{.frame = "iphone-17-pro-max"}}})},
        {"an Android frame leaves the slot's own iPhone frame",
         framed("iphone-17-pro"),
         [](DeviceSlot& s) {
             // The own frame still serves iOS, so it stays and an Android look is added beside it.
             setLook(s, Platform::android, Change::set("pixel-9-pro"), Change::keep(), catalog());
         },
         [] {
             DeviceSlot slot = framed("iphone-17-pro");
             slot.platforms = Looks{{"android", DeviceLook{.frame = "pixel-9-pro"}}};
             return slot;
         }()},
        {"a frame the catalog does not know moves to the other store",
         framed("none"),
         [](DeviceSlot& s) {
             // "none" could stand for either store, so it moves into the Android look and Android
             // keeps what it had.
             setLook(s, Platform::ios, Change::set("iphone-17-pro"), Change::keep(), catalog());
         },
         withLooks({{"android", DeviceLook{.frame = "none"}},
                    {"ios", DeviceLook{.frame = "iphone-17-pro"}}})},
        {"a new frame clears the store's finish",
         withLooks({{"ios", DeviceLook{.frame = "iphone-17-pro", .finish = "black"}}}),
         [](DeviceSlot& s) {
             // Keeping the finish does not carry "black" over, because a finish goes with the
             // frame it was chosen for.
             setLook(s, Platform::ios, Change::set("iphone-17-pro-max"), Change::keep(), catalog());
         },
         withLooks({{"ios", DeviceLook{.frame = "iphone-17-pro-max"}}})},
        {"a finish alone keeps the frame",
         withLooks({{"ios", DeviceLook{.frame = "iphone-17-pro", .finish = "black"}}}),
         [](DeviceSlot& s) {
             setLook(s, Platform::ios, Change::keep(), Change::set("silver"), catalog());
         },
         withLooks({{"ios", DeviceLook{.frame = "iphone-17-pro", .finish = "silver"}}})},
        {"clearing both removes the look, and the last look the map",
         withLooks({{"ios", DeviceLook{.frame = "iphone-17-pro", .finish = "black"}}}),
         [](DeviceSlot& s) {
             // An emptied look is dropped, and the slot must then equal one whose looks were never
             // set.
             setLook(s, Platform::ios, Change::clear(), Change::clear(), catalog());
         },
         slotWith("home.png")},
        {"clearing one look leaves the other store's",
         withLooks({{"ios", DeviceLook{.frame = "iphone-17-pro"}},
                    {"android", DeviceLook{.frame = "pixel-9-pro"}}}),
         [](DeviceSlot& s) {
             setLook(s, Platform::ios, Change::clear(), Change::keep(), catalog());
         },
         withLooks({{"android", DeviceLook{.frame = "pixel-9-pro"}}})},

        {"an Android crop on a slot without one is also the slot's own",
         slotWith("home.png"), [](DeviceSlot& s) { setCrop(s, Platform::android, cropA); },
         withLooks({{"android", DeviceLook{.crop = cropA}}}, cropA)},
        {"an Android crop beside an own crop goes to Android only",
         ownCrop(cropB), [](DeviceSlot& s) { setCrop(s, Platform::android, cropA); },
         withLooks({{"android", DeviceLook{.crop = cropA}}}, cropB)},
        {"the iOS crop is the slot's own",
         withLooks({{"ios", DeviceLook{.crop = cropB}}}, cropB),
         [](DeviceSlot& s) { setCrop(s, Platform::ios, cropA); },
         withLooks({{"ios", DeviceLook{.crop = cropB}}}, cropA)},

        {"removing crops drops looks that held only a crop",
         withLooks({{"android", DeviceLook{.crop = cropA}}}, cropB),
         [](DeviceSlot& s) { removeCrops(s); }, slotWith("home.png")},
        {"removing crops keeps frames, and looks that were already empty",
         withLooks({{"android", DeviceLook{.frame = "pixel-9-pro", .crop = cropA}},
                    {"ios", DeviceLook{}}}),
         [](DeviceSlot& s) { removeCrops(s); },
         withLooks({{"android", DeviceLook{.frame = "pixel-9-pro"}}, {"ios", DeviceLook{}}})},
    };
    for (const auto& c : cases) {
        // The rows are const, so the edit works on a copy. EXPECT lets the loop go on after a
        // mismatch, and the name tells which row failed.
        DeviceSlot slot = c.start;
        c.edit(slot);
        EXPECT_EQ(slot, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace kelto
