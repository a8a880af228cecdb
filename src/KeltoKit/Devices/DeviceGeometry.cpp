/*
 * Derives a device's outer pixel size from its screen, body spec or overlay image, and from that
 * size the aspect ratio.
 */
#include "KeltoKit/Devices/DeviceGeometry.hpp"

#include <cmath>

namespace kelto::DeviceGeometry {

Size nativeBodySize(const DeviceFrame& frame) {
    if (frame.overlay) {
        // A custom frame is never drawn turned.
        return {static_cast<double>(frame.overlay->imageWidth),
                static_cast<double>(frame.overlay->imageHeight)};
    }
    const FrameSpec& spec = frame.spec;
    // Bezel and band count on both sides: at scale 3, a bezel of 4 and a band of 2 add 36 pixels
    // to width and height alike.
    const double rim = 2 * frame.scale * (spec.bezel + spec.band);
    const double hinge = spec.hinge ? frame.scale * spec.hinge->thickness : 0;
    const double width = frame.screenWidth + rim + hinge;
    const double height = frame.screenHeight + rim;
    return frame.turn ? Size{height, width} : Size{width, height};
}

double bodyAspect(const DeviceFrame& frame) {
    const Size size = nativeBodySize(frame);
    const double aspect = size.width / size.height;
    // The negated test also catches NaN sizes, for which every comparison is false.
    if (!(size.width > 0 && size.height > 0) || !std::isfinite(aspect) || aspect <= 0) {
        return 1;
    }
    return aspect;
}

}  // namespace kelto::DeviceGeometry
