#pragma once

#include <QImage>

#include "KeltoKit/Platform/Drawing/Image.hpp"

namespace kelto::app::ImageBridge {

// The engine's image as a QImage over the same pixels, without a copy: both
// use cairo's layout (one native-endian premultiplied ARGB word per pixel,
// Format_ARGB32_Premultiplied; masks as Format_Alpha8). The QImage keeps the
// pixels alive for as long as it or any copy of it lives, and is read-only:
// painting on it copies first. Safe on any thread; only a QPixmap must not be
// made off the GUI thread.
QImage qImage(const Image& image);

}  // namespace kelto::app::ImageBridge
