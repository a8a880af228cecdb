#pragma once

#include <QWidget>

#include "KeltoApp/Canvas/SlideImagePainter.hpp"
#include "KeltoApp/Canvas/SlideImageSource.hpp"

namespace kelto::app {

// A widget that shows one slide picture, keeping the target's shape: as wide
// as its layout makes it, as tall as the shape asks for that width.
class SlideImageView final : public QWidget {
    Q_OBJECT

public:
    SlideImageView(ModelBridge& bridge, Runtime& runtime, RenderService& service,
                   ImageMemory& memory, QWidget* parent = nullptr);
    // Over the editor's shared rendering service and image memory.
    SlideImageView(ModelBridge& bridge, Runtime& runtime, QWidget* parent = nullptr);

    void setRequest(SlideImageRequest request) { source_->setRequest(std::move(request)); }
    SlideImageSource& source() { return *source_; }
    const SlideImagePainter& painter() const { return painter_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SlideImageSource* source_;
    SlideImagePainter painter_;
};

}  // namespace kelto::app
