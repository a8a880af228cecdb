/*
 * Adapts SlideLayoutEngine's device methods to DevicePlacement, which holds the actual logic as
 * functions that take the device catalogue as an argument. The engine supplies its own catalog_
 * and passes everything else through, issue sink included, so nothing is decided or stored here.
 */
#include "KeltoKit/Render/SlideLayoutEngine.hpp"

namespace kelto {

std::optional<SlideLayoutEngine::ResolvedDevice> SlideLayoutEngine::resolveDevice(
    const DeviceSlot& slot, const std::filesystem::path& root, const StoreTarget& target,
    const std::string& locale, const IssueSink& issue) const {
    return DevicePlacement::resolveDevice(catalog_, slot, root, target, locale, issue);
}

std::optional<DeviceFrame> SlideLayoutEngine::pickFrame(const DeviceSlot& slot,
                                                        const std::optional<Image>& capture,
                                                        const StoreTarget& target,
                                                        const IssueSink& issue) const {
    return DevicePlacement::pickFrame(catalog_, slot, capture, target, issue);
}

// Works from the path template and the root alone, so unlike its neighbours it takes neither the
// catalogue nor an issue sink.
std::optional<std::pair<std::string, std::filesystem::path>> SlideLayoutEngine::otherLocaleCapture(
    const std::string& pathTemplate, const std::filesystem::path& root) {
    return DevicePlacement::otherLocaleCapture(pathTemplate, root);
}

ElementLayout SlideLayoutEngine::deviceElement(const DevicePlacement::DeviceElementRequest& request,
                                               const IssueSink& issue) const {
    return DevicePlacement::deviceElement(catalog_, request, issue);
}

}  // namespace kelto
