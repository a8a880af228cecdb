#pragma once

#include <string>

#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"

// Draws vector files (SVG and PDF) only where they show. A picture that
// covers a slide, fills a shape or is cropped by its element is often far
// larger than what shows of it, and a drawing library's time and memory
// grow with the pixels it draws, hidden or not.
namespace kelto::VectorPainter {

// Draws the file at `path` stretched onto `placement` (the canvas's user
// space), within the canvas's clip, at the pixel size it shows at. On an
// upright canvas the pixels come from VectorRasterCache::shared(), so that
// every layer, slide, target and locale that shows the same part at that
// size shares one drawing; on a turned canvas, or when the part is too large
// to keep, the file is drawn straight on through the clip. True when nothing
// of it shows; false when the file does not open as a drawing. Throws
// VectorImage::draw's error for a refused drawing.
bool draw(const std::string& path, const Rect& placement, Canvas& canvas);

}  // namespace kelto::VectorPainter
