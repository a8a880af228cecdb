#include "KeltoApp/Support/EditorGolden.hpp"

#include <cstring>

#include "KeltoKit/Platform/Drawing/Image.hpp"

#include "TestSupport/GoldenImage.hpp"

namespace kelto::testing {
namespace {

// Qt's premultiplied ARGB32 and the engine's argb32 are the same native-endian
// words, so the rows copy as they are.
Image engineImage(const QImage& picture) {
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    PixelBuffer buffer(source.width(), source.height(), PixelFormat::argb32);
    const std::size_t rowBytes = static_cast<std::size_t>(source.width()) * 4;
    for (int y = 0; y < source.height(); ++y) {
        std::memcpy(buffer.row(y), source.constScanLine(y), rowBytes);
    }
    return Image(std::move(buffer), !source.hasAlphaChannel());
}

}  // namespace

::testing::AssertionResult matchesEditorGolden(const QImage& image, const std::string& name) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return ::testing::AssertionFailure() << "The picture for " << name << " is empty.";
    }
    return matchesGolden(engineImage(image), "editor/" + name);
}

QImage grabbed(QWidget& widget) {
    return widget.grab().toImage();
}

}  // namespace kelto::testing
