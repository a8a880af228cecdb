#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "KeltoKit/Capture/Simctl.hpp"
#include "KeltoKit/Devices/DeviceCatalog.hpp"

namespace kelto::cli {

// `kelto devices`: the device frames a slide can show, then the simulators
// that are booted now.
void addDevicesCommand(CLI::App& root);

// Prints a line per frame of the catalog, then the booted simulators under a
// heading. A simulator listing that fails (no Xcode) only leaves them out.
void listDevices(const DeviceCatalog& catalog, const Simctl& simctl);

// One aligned line of the list: the id in 28 columns, the screen size
// "<width>×<height>" in 11, " r=<whole radius>px", and the kind of screen
// shape. Columns count UTF-16 code units, as the alignment of earlier lists
// did; a character that takes two is never cut in half.
std::string deviceFrameLine(const DeviceFrame& frame);

}  // namespace kelto::cli
