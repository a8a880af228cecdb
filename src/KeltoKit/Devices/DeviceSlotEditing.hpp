#pragma once

#include <string>

#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Model/DeviceSlot.hpp"
#include "KeltoKit/Model/FieldChange.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"

// Edits that change how a device looks on one store without disturbing the
// other store's look. Each changes the slot in place and never fails; an
// emptied per-store look, and an emptied set of them, are removed.
namespace kelto {

// The capture for `target`. A single path becomes one per store when
// `keepingOtherStore` and the old path is a different, non-empty one; a
// per-target map gets the entry of the target's own id when it has one,
// else that of its platform.
void setScreenshot(DeviceSlot& slot, const std::string& path, const StoreTarget& target,
                   bool keepingOtherStore);

// The frame and finish of `platform`'s look. The slot's own frame is first
// settled: dropped when it is one of `platform`'s catalog frames, moved to
// the other store's look when the catalog does not know it (a custom
// frame, "none"). A new frame clears the look's finish.
void setLook(DeviceSlot& slot, Platform platform, const FieldChange<std::string>& frame,
             const FieldChange<std::string>& finish,
             const DeviceCatalog& catalog = DeviceCatalog::shared());

// The crop on `platform`'s store. iOS's crop is the slot's own; Android's
// lives in its look, and also becomes the slot's own when it had none.
void setCrop(DeviceSlot& slot, Platform platform, const CropRect& crop);

// Every crop, the slot's own and each store's.
void removeCrops(DeviceSlot& slot);

}  // namespace kelto
