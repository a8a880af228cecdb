#include "KeltoApp/UIKit/ImageBridge.hpp"

#include <memory>

namespace kelto::app {

QImage ImageBridge::qImage(const Image& image) {
    const QImage::Format format = image.format() == PixelFormat::argb32
                                      ? QImage::Format_ARGB32_Premultiplied
                                      : QImage::Format_Alpha8;
    // The QImage's cleanup hook owns a share of the pixels: the Image is
    // immutable and shared, so holding a copy of it is holding the pixels.
    auto keeper = std::make_unique<Image>(image);
    const uchar* pixels = keeper->row(0);
    QImage wrapped(
        pixels, keeper->width(), keeper->height(), static_cast<qsizetype>(keeper->stride()), format,
        [](void* info) { const std::unique_ptr<Image> owned(static_cast<Image*>(info)); },
        keeper.get());
    keeper.release();
    return wrapped;
}

}  // namespace kelto::app
