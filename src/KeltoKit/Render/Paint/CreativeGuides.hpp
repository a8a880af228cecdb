#pragma once

#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"

// The safe area of a creative canvas drawn over a render of it, so that a
// person or an agent sees at once what a store may crop or cover: outside
// dimmed, the edge outlined with a dashed double line. Previews only; exports
// never carry it.
namespace kelto::CreativeGuides {

// A new opaque image of the same pixel size with the guides, or `image`
// itself when the target has no safe area. The image may be a render at any
// scale: the safe area is mapped by the image's own size. Throws the canvas
// allocation error for an image no canvas can hold.
Image overlay(const Image& image, const StoreTarget& target);

}  // namespace kelto::CreativeGuides
