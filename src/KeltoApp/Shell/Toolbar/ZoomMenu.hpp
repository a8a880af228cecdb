#pragma once

#include <QString>
#include <QToolButton>
#include <array>

class QAction;

namespace kelto::app {

class ModelBridge;

// The toolbar's zoom menu: the current zoom as a percentage ("63%" at a fit
// of 0.63, never a word), with Zoom In and Zoom Out as far as the model has
// stops, Zoom to Fit, and six fixed zooms. The whole menu is disabled while
// the mode has nothing to zoom.
class ZoomMenu final : public QToolButton {
    Q_OBJECT

public:
    static constexpr std::array<double, 6> fixedStops = {0.5, 0.75, 1.0, 1.5, 2.0, 3.0};

    explicit ZoomMenu(ModelBridge& bridge, QWidget* parent = nullptr);

    // "150%": the scale as a whole percentage, halves away from zero.
    static QString percent(double scale);

    QAction& zoomIn() const { return *zoomIn_; }
    QAction& zoomOut() const { return *zoomOut_; }
    QAction& zoomToFit() const { return *zoomToFit_; }

    // Takes the model's state, enabled or not with it. A toolbar enables a
    // control whenever its action changes, so the window calls this again
    // once the control is in the toolbar.
    void refresh();

private:
    ModelBridge& bridge_;
    QAction* zoomIn_;
    QAction* zoomOut_;
    QAction* zoomToFit_;
};

}  // namespace kelto::app
