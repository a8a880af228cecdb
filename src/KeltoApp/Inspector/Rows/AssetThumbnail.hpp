#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <filesystem>

namespace kelto::app {

class Runtime;

// A small picture of one image file of the package, made off the GUI
// thread and made again when the package's files change. It keys each load
// by the file's path and the files generation, so a rebuild of the view
// with the same key loads nothing. The picture in place stays until the
// next one arrives; a load whose key is no longer the view's, or that ends
// after the view is gone, reaches nothing.
//
// Without a picture (none yet, or the file is missing, unreadable or empty)
// it shows the "photo" symbol. GUI thread only.
class AssetThumbnail final : public QWidget {
    Q_OBJECT

public:
    // The longer side of every thumbnail the view loads, in pixels.
    static constexpr int maxPixels = 96;

    // The runtime must outlive the view.
    explicit AssetThumbnail(Runtime& runtime, QWidget* parent = nullptr);

    // Starts a load when "<path>#<generation>" is not the current key.
    void setSource(const std::filesystem::path& file, std::int64_t generation);
    const QString& key() const { return key_; }
    // Null while there is no picture.
    const QImage& image() const { return image_; }
    // Rounds the picture's corners, for a tile that clips its content.
    void setCornerRadius(qreal radius);

    // The file as a picture whose longer side is at most `maxPixels`; null
    // when it cannot be read. Reads without a copy of the file and without a
    // full decode where the format allows; any thread.
    static QImage thumbnail(const std::filesystem::path& file, int maxPixels);

    QSize sizeHint() const override { return {maxPixels, maxPixels}; }

signals:
    void imageChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void arrived(const QString& key, const QImage& image);

    Runtime& runtime_;
    QString key_;
    QImage image_;
    qreal cornerRadius_ = 0;
};

}  // namespace kelto::app
