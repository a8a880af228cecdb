#include "KeltoApp/UIKit/ColorDialogRouter.hpp"

#include <QColorDialog>
#include <QSignalBlocker>
#include <QWidget>

#include "KeltoApp/UIKit/ColorWell.hpp"

namespace kelto::app {
namespace {

QColor opaqueForDialog(QColor color) {
    if (!color.isValid()) {
        return QColor(Qt::black);
    }
    color.setAlphaF(1);
    return color;
}

}  // namespace

ColorDialogRouter::ColorDialogRouter(QWidget& window) : QObject(&window), window_(window) {}

ColorDialogRouter* ColorDialogRouter::existing(QWidget& widget) {
    return widget.window()->findChild<ColorDialogRouter*>(QString(), Qt::FindDirectChildrenOnly);
}

ColorDialogRouter& ColorDialogRouter::of(QWidget& widget) {
    if (ColorDialogRouter* router = existing(widget)) {
        return *router;
    }
    // Owned by the window, as a child.
    return *new ColorDialogRouter(*widget.window());
}

bool ColorDialogRouter::isOpen() const {
    return dialog_ && dialog_->isVisible();
}

void ColorDialogRouter::open(ColorWell& well) {
    if (!dialog_) {
        dialog_ = new QColorDialog(&window_);
        dialog_->setOptions(QColorDialog::DontUseNativeDialog | QColorDialog::NoButtons);
        dialog_->setModal(false);
        connect(dialog_, &QColorDialog::currentColorChanged, this, &ColorDialogRouter::deliver);
    }
    target_ = well.target();
    show(well.color());
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
}

void ColorDialogRouter::wellShows(const ColorWell& well) {
    // A colour the dialog reported comes back as the well's once stored.
    // Shown again, it would rewrite the dialog under the user's hands: the
    // code field under the caret after its first three digits ("#123" is
    // a colour), the hue a grey has lost.
    if (isOpen() && target_ == well.target() && !delivering_ &&
        opaqueForDialog(well.color()).rgb() != dialog_->currentColor().rgb()) {
        show(well.color());
    }
}

void ColorDialogRouter::wellLeaves(const ColorWell& well) {
    if (!isOpen() || target_ != well.target() || checkPending_) {
        return;
    }
    checkPending_ = true;
    QMetaObject::invokeMethod(this, &ColorDialogRouter::checkTarget, Qt::QueuedConnection);
}

void ColorDialogRouter::checkTarget() {
    checkPending_ = false;
    if (!isOpen() || !target_ || wellShowing(*target_) != nullptr) {
        return;
    }
    target_.reset();
    dialog_->hide();
}

void ColorDialogRouter::deliver(const QColor& color) {
    if (!target_) {
        return;
    }
    if (ColorWell* well = wellShowing(*target_)) {
        delivering_ = true;
        well->pick(color);
        delivering_ = false;
    }
}

void ColorDialogRouter::show(const QColor& color) {
    // Setting the dialog's colour makes it report that colour; the report
    // would come back as a pick and store a translucent colour made opaque.
    const QSignalBlocker quiet(dialog_.data());
    dialog_->setCurrentColor(opaqueForDialog(color));
}

ColorWell* ColorDialogRouter::wellShowing(const ColorTarget& target) const {
    ColorWell* found = nullptr;
    for (ColorWell* well : window_.findChildren<ColorWell*>()) {
        if (well->target() == target) {
            // A visible well wins over one in a hidden row.
            if (found == nullptr ||
                (!found->isVisibleTo(&window_) && well->isVisibleTo(&window_))) {
                found = well;
            }
        }
    }
    return found;
}

}  // namespace kelto::app
