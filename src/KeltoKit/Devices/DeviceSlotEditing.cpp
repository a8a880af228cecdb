/*
 * Edits a device slot in place, keeping values held by the slot itself apart from the per-platform
 * looks in its map. The look edits mostly follow one path: lookOf copies a platform's entry, the
 * caller changes the copy, and store writes it back or erases it. Before a frame or finish
 * changes, settleOwnFrame resolves the slot's own frame, so the edit cannot leak into the other
 * platform. Screenshots follow a separate path, switching from a single path to a map when the
 * stores diverge.
 */
#include "KeltoKit/Devices/DeviceSlotEditing.hpp"

#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kelto {
namespace {

std::string keyOf(Platform platform) {
    return std::string(enumName(platform));
}

// Returns a copy, and an empty look when the platform has no entry, so a change takes effect only
// once it is stored back.
DeviceLook lookOf(const DeviceSlot& slot, Platform platform) {
    if (slot.platforms) {
        if (const auto found = slot.platforms->find(keyOf(platform));
            found != slot.platforms->end()) {
            return found->second;
        }
    }
    return {};
}

// Stores the look under the platform's key, or removes that entry when the
// look is empty; an emptied map becomes absent.
void store(DeviceSlot& slot, Platform platform, DeviceLook look) {
    if (look.isEmpty()) {
        if (slot.platforms) {
            slot.platforms->erase(keyOf(platform));
        }
    } else {
        if (!slot.platforms) {
            slot.platforms.emplace();
        }
        slot.platforms->insert_or_assign(keyOf(platform), std::move(look));
    }
    if (slot.platforms && slot.platforms->empty()) {
        slot.platforms.reset();
    }
}

// The slot's own frame applies to both stores; before one store's frame is
// changed it must stop standing in for that store, without changing what
// the other store shows.
void settleOwnFrame(DeviceSlot& slot, Platform platform, const DeviceCatalog& catalog) {
    if (!slot.frame) {
        return;
    }
    if (const std::optional<DeviceFrame> known = catalog.frame(*slot.frame)) {
        // A catalog frame belongs to one platform. One that belongs to the other platform stays as
        // the slot's own.
        if (known->platform == platform) {
            slot.frame.reset();
        }
        return;
    }
    DeviceLook otherLook = lookOf(slot, other(platform));
    // A frame already chosen for the other store wins over the slot's own.
    if (!otherLook.frame) {
        otherLook.frame = slot.frame;
    }
    slot.frame.reset();
    if (!slot.platforms) {
        slot.platforms.emplace();
    }
    slot.platforms->insert_or_assign(keyOf(other(platform)), std::move(otherLook));
}

}  // namespace

void setScreenshot(DeviceSlot& slot, const std::string& path, const StoreTarget& target,
                   bool keepingOtherStore) {
    if (const auto* single = std::get_if<ScreenshotRef::Path>(&slot.screenshot.source)) {
        // With an iOS target, "a.png" replaced by "b.png" becomes a map of android to "a.png" and
        // ios to "b.png". An empty or identical old path has nothing to preserve, so the source
        // stays a single path.
        if (keepingOtherStore && !single->empty() && *single != path) {
            slot.screenshot = ScreenshotRef(ScreenshotRef::ByTarget{
                {keyOf(other(target.platform)), *single},
                {keyOf(target.platform), path},
            });
        } else {
            slot.screenshot = ScreenshotRef(path);
        }
        return;
    }
    auto& paths = std::get<ScreenshotRef::ByTarget>(slot.screenshot.source);
    // A target's own entry is updated only if it already exists; otherwise the platform's entry is
    // created or replaced.
    const std::string key = paths.contains(target.id) ? target.id : keyOf(target.platform);
    paths.insert_or_assign(key, path);
}

void setLook(DeviceSlot& slot, Platform platform, const FieldChange<std::string>& frame,
             const FieldChange<std::string>& finish, const DeviceCatalog& catalog) {
    settleOwnFrame(slot, platform, catalog);
    DeviceLook look = lookOf(slot, platform);
    // The finish is cleared before the finish change is applied, so a finish passed together with
    // a new frame survives.
    if (frame.applyTo(look.frame)) {
        look.finish.reset();
    }
    finish.applyTo(look.finish);
    store(slot, platform, std::move(look));
}

void setCrop(DeviceSlot& slot, Platform platform, const CropRect& crop) {
    // The first Android crop fills both the slot and the Android look; later Android crops change
    // the look alone and leave the slot's crop to iOS.
    if (!slot.crop || platform == Platform::ios) {
        slot.crop = crop;
    }
    if (platform == Platform::ios) {
        return;
    }
    DeviceLook look = lookOf(slot, Platform::android);
    look.crop = crop;
    store(slot, Platform::android, std::move(look));
}

void removeCrops(DeviceSlot& slot) {
    slot.crop.reset();
    if (!slot.platforms) {
        return;
    }
    // A look that was empty before is not this edit's to remove.
    for (auto entry = slot.platforms->begin(); entry != slot.platforms->end();) {
        DeviceLook& look = entry->second;
        const bool hadCrop = look.crop.has_value();
        look.crop.reset();
        // Erasing yields the following iterator, which is why the loop header has no increment.
        entry = hadCrop && look.isEmpty() ? slot.platforms->erase(entry) : std::next(entry);
    }
    if (slot.platforms->empty()) {
        slot.platforms.reset();
    }
}

}  // namespace kelto
