#pragma once

#include <filesystem>
#include <string>

#include "KeltoKit/Devices/DeviceFrame.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"

namespace kelto {

// A picture of a device whose screen is cut out (transparent), used as a
// frame: the screen is found by a flood fill from the image's centre.
namespace CustomFrame {

// Where the cut-out is: its bounding box in whole image pixels (origin at the
// top-left corner, y down) and the corner radius its shape suggests.
struct Measurement {
    Rect screen;
    double cornerRadius = 0;
    bool operator==(const Measurement&) const = default;
};

// The frame for the image file at `path`, remembered per version of the file
// and platform; `id` is the frame text naming the image. A second id for the
// same file version gets the frame made for the first. Throws the errors of
// ImageCache::image, or those of measure; no failure is remembered.
DeviceFrame load(const std::filesystem::path& path, const std::string& id, Platform platform);

// Finds the screen of a frame image. Throws KeltoError::invalid with a message
// telling what to fix when the image cannot work as a frame.
Measurement measure(const Image& image);

}  // namespace CustomFrame
}  // namespace kelto
