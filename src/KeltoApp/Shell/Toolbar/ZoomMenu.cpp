/*
 * Offers zoom steps, a fit and fixed zooms in a popup menu, and shows the model's scale as the
 * button's text. The actions change only the model; the text and the enabled states follow in
 * refresh(), run on the bridge's changes and again just before the menu opens.
 */
#include "KeltoApp/Shell/Toolbar/ZoomMenu.hpp"

#include <QMenu>
#include <cmath>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Shell/AppCommands.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto::app {
ZoomMenu::ZoomMenu(ModelBridge& bridge, QWidget* parent) : QToolButton(parent), bridge_(bridge) {
    // The whole button opens the menu; a click has no action of its own.
    setPopupMode(QToolButton::InstantPopup);
    setMinimumWidth(38);
    setToolTip(tr("Zoom: Ctrl++ and Ctrl+\u2212 to zoom, Ctrl+0 to fit, or pinch on the trackpad"));
    auto* menu = new QMenu(this);
    zoomIn_ = menu->addAction(tr("Zoom In"), this, [this] { zoomByStop(bridge_.model(), 1); });
    zoomOut_ = menu->addAction(tr("Zoom Out"), this, [this] { zoomByStop(bridge_.model(), -1); });
    zoomToFit_ = menu->addAction(tr("Zoom to Fit"), this, [this] { bridge_.model().zoomToFit(); });
    menu->addSeparator();
    for (const double stop : fixedStops) {
        menu->addAction(percent(stop), this, [this, stop] { bridge_.model().setZoom(stop); });
    }
    setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, &ZoomMenu::refresh);
    connect(&bridge_, &ModelBridge::fieldChanged, this, [this](Field field) {
        if (field == Field::zooms || field == Field::zoomFits || field == Field::mode ||
            field == Field::selection || field == Field::project) {
            refresh();
        }
    });
    refresh();
}

QString ZoomMenu::percent(double scale) {
    // Rounding NaN or infinity to an integer has no defined result, so a dash stands in for the
    // number.
    if (!std::isfinite(scale)) {
        return QStringLiteral("–%");
    }
    // 0.63 gives 63 and "63%"; 0.125 gives 12.5, which rounds to "13%".
    return QString::number(static_cast<long long>(std::round(scale * 100))) + QLatin1Char('%');
}

void ZoomMenu::refresh() {
    const ProjectModel& model = bridge_.model();
    setText(percent(model.zoomScale()));
    setEnabled(model.canZoom());
    // An empty stop means there is none further in that direction, so the step is disabled at the
    // end of the range.
    zoomIn_->setEnabled(model.zoomStop(1).has_value());
    zoomOut_->setEnabled(model.zoomStop(-1).has_value());
}

}  // namespace kelto::app
