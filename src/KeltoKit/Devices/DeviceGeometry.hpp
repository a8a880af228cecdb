#pragma once

#include "KeltoKit/Devices/DeviceFrame.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"

// The measures of a device's body that placing it needs and drawing it uses:
// layout asks these, never a painter.
namespace kelto::DeviceGeometry {

// The size of the whole device at the frame's own pixel density, sides
// swapped for a turned frame; for a custom frame, which is never drawn
// turned, its image's size.
Size nativeBodySize(const DeviceFrame& frame);

// Width over height of the body, landscape for a turned frame: the aspect of
// the rectangle a device is drawn into. 1 for a frame without a positive
// size, which no catalog or custom frame is.
double bodyAspect(const DeviceFrame& frame);

}  // namespace kelto::DeviceGeometry
