#pragma once

#include "KeltoMCP/Kit/KeltoTool.hpp"

// The tools that see and drive the devices whose screens become a project's
// captures. They reach the devices through the context's Capturer and hold
// no state; a call blocks its worker for as long as its device commands run
// (up to 420 s for an iOS boot). Two calls that drive one device at once are
// not kept apart.
namespace kelto::mcp {

// devices_list: the frames Kelto can draw, the booted simulators and the
// Android devices and AVDs. A listing that fails is reported inside the
// reply, never as a failure of the call.
KeltoTool devicesListTool();
// device_boot: boots a simulator or an emulator and waits until it is ready.
KeltoTool deviceBootTool();
// capture_screenshot: a settled screenshot into captures/<locale>/, shown
// back with the device frame that fits it.
KeltoTool captureScreenshotTool();
// capture_video: a few seconds of a simulator's screen into
// captures/<locale>/, shown back by its first frame.
KeltoTool captureVideoTool();

}  // namespace kelto::mcp
