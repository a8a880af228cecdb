#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Devices/DeviceFrame.hpp"

// The device knowledge that ships with Kelto: eleven frames drawn on any
// machine, the bodies of Apple devices by name, and the rule that turns a
// device name into a frame id. Every constant is made once, on first use.
namespace kelto::BuiltinSpecs {

// The open and the closed foldable, as specs and as frames.
const FrameSpec& duoOpen();
const FrameSpec& duoClosed();
const DeviceFrame& duoOpenFrame();
const DeviceFrame& duoClosedFrame();

// The side buttons of iPhones numbered below 16 (or unnumbered), and of the rest.
const std::vector<FrameSpec::Button>& classicButtons();
const std::vector<FrameSpec::Button>& proButtons();

// The eleven built-in frames, foldables first.
const std::vector<DeviceFrame>& fallbackFrames();

// The device names that order the catalog.
const std::array<std::string_view, 30>& preferredOrder();

// The body of an Apple device called `name`; absent for a device Kelto does
// not draw (watches, TVs, anything not named as Apple names it).
std::optional<FrameSpec> apple(std::string_view name);

// A frame id from a device name: ASCII letters and digits in lower case,
// every other run of characters one "-", inch marks as "in".
std::string slug(std::string_view name);

}  // namespace kelto::BuiltinSpecs
