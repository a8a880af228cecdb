#pragma once

#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>

#include "KeltoApp/Document/RenderKey.hpp"

namespace kelto::app {

class ModelBridge;
class Runtime;

// Stands in for the canvas until the real one comes: the selected slide,
// rendered by the rendering service at the scale that fits the pane, centred
// on the window's paper. A new picture is asked for whenever the project, the
// target, the locale, the selection or the pane's size change; a picture that
// arrives for a key that is no longer the pane's is dropped.
class SlidePreview final : public QWidget {
    Q_OBJECT

public:
    // Pictures arrive through `runtime`, which outlives every request.
    SlidePreview(ModelBridge& bridge, Runtime& runtime, QWidget* parent = nullptr);

    // The picture shown now; null before the first render arrives.
    const QImage& picture() const { return picture_; }

signals:
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void request();

    ModelBridge& bridge_;
    Runtime& runtime_;
    std::optional<RenderKey> wanted_;
    QImage picture_;
    // The rendering service drops its answers once the pane is gone.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace kelto::app
