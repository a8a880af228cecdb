#include "KeltoApp/Inspector/Rows/AssetThumbnail.hpp"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "KeltoKit/Cache/ImageCache.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/SVG/VectorImage.hpp"

#include "KeltoApp/Document/Runtime.hpp"
#include "KeltoApp/Inspector/Rows/RowPainting.hpp"
#include "KeltoApp/UIKit/ImageBridge.hpp"

namespace kelto::app {
namespace {

constexpr int placeholderPixels = 14;
// Enough for a 48-megapixel photo; a header that claims more gives none
// instead of taking the memory.
constexpr int allocationLimitMegabytes = 256;

std::string lowerExtension(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The side scaled so that the longer one is at most `maxPixels`, never up.
QSize scaledWithin(QSizeF size, int maxPixels) {
    const double scale = std::min(1.0, maxPixels / std::max(size.width(), size.height()));
    return {std::max(1, static_cast<int>(std::round(size.width() * scale))),
            std::max(1, static_cast<int>(std::round(size.height() * scale)))};
}

// Drawn by the engine, so that a package's SVG reaches the drawing library
// only in its worker process, after the same count of its work as on a slide.
QImage vectorThumbnail(const std::filesystem::path& file, int maxPixels) {
    try {
        const std::optional<VectorImage> drawing = VectorImage::load(file);
        if (!drawing || drawing->isTooComplex()) {
            return {};
        }
        const Size size = drawing->size();
        const std::optional<Image> image =
            drawing->rasterize(maxPixels / std::max(size.width, size.height));
        return image ? ImageBridge::qImage(*image) : QImage();
    } catch (const std::exception&) {
        // Refused while drawing: the view shows its symbol.
        return {};
    }
}

QImage rasterThumbnail(const std::filesystem::path& file, int maxPixels) {
    QImageReader reader(QString::fromStdString(file.string()));
    reader.setAutoTransform(true);
    reader.setAllocationLimit(allocationLimitMegabytes);
    const QSize stored = reader.size();
    if (stored.isEmpty()) {
        return {};
    }
    // The stored size, before the orientation turns it: the longer side is
    // the same either way.
    reader.setScaledSize(scaledWithin(QSizeF(stored), maxPixels));
    return reader.read();
}

// Through the engine's shared cache, which decodes the picture reduced to no
// fewer pixels than the thumbnail where the format allows it (a 16383-pixel
// WebP as 2048 pixels, never whole), and once for every view and slide that
// asks for it at the same time.
QImage engineThumbnail(const std::filesystem::path& file, int maxPixels) {
    try {
        const double side = maxPixels;
        return ImageBridge::qImage(
            Images::downscale(ImageCache::shared().image(file, Size{side, side}), maxPixels));
    } catch (const std::exception&) {
        // Missing, unreadable or refused: the view shows its symbol.
        return {};
    }
}

}  // namespace

AssetThumbnail::AssetThumbnail(Runtime& runtime, QWidget* parent)
    : QWidget(parent), runtime_(runtime) {}

void AssetThumbnail::setSource(const std::filesystem::path& file, std::int64_t generation) {
    const QString key = QString::fromStdString(file.string()) + "#" + QString::number(generation);
    if (key == key_) {
        return;
    }
    key_ = key;
    auto result = std::make_shared<QImage>();
    runtime_.background([file, result] { *result = thumbnail(file, maxPixels); },
                        [alive = QPointer<AssetThumbnail>(this), key, result] {
                            if (alive) {
                                alive->arrived(key, *result);
                            }
                        });
}

void AssetThumbnail::arrived(const QString& key, const QImage& image) {
    // A load that a newer key overtook, whichever ends first, is dropped.
    if (key != key_) {
        return;
    }
    image_ = image;
    update();
    emit imageChanged();
}

void AssetThumbnail::setCornerRadius(qreal radius) {
    cornerRadius_ = radius;
    update();
}

QImage AssetThumbnail::thumbnail(const std::filesystem::path& file, int maxPixels) {
    if (maxPixels <= 0) {
        return {};
    }
    const std::string extension = lowerExtension(file);
    if (extension == ".svg") {
        return vectorThumbnail(file, maxPixels);
    }
    if (extension == ".png" || extension == ".jpg" || extension == ".jpeg") {
        return rasterThumbnail(file, maxPixels);
    }
    return engineThumbnail(file, maxPixels);
}

void AssetThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();
    if (image_.isNull()) {
        RowPainting::paintSymbol(painter, area, "photo", placeholderPixels,
                                 RowPainting::secondary(palette()));
        return;
    }
    if (cornerRadius_ > 0) {
        QPainterPath clip;
        clip.addRoundedRect(area, cornerRadius_, cornerRadius_);
        painter.setClipPath(clip);
    }
    // Scaled to fill the area, keeping its aspect; the overflow is cut.
    const QSizeF filled = QSizeF(image_.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
    const QPointF corner = area.center() - QPointF(filled.width() / 2, filled.height() / 2);
    painter.drawImage(QRectF(corner, filled), image_);
}

}  // namespace kelto::app
