/*
 * Keeps a split button and a busy bar as two pages of one stacked layout and turns clicks into
 * export calls on the bridge's model. The button and its menu actions share one guarded handler,
 * so they differ only in layout and looks choice. No export state is kept here: a change announced
 * by the bridge leads to refresh(), which reads the model again and picks the page, the enabled
 * state and the looks entries.
 */
#include "KeltoApp/Shell/Toolbar/ExportButton.hpp"

#include <QMenu>
#include <QProgressBar>
#include <QStackedLayout>
#include <QToolButton>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Shell/AppCommands.hpp"
#include "KeltoApp/UIKit/Icons.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto::app {

ExportButton::ExportButton(ModelBridge& bridge, QWidget* parent)
    : QWidget(parent), bridge_(bridge), button_(new QToolButton), busy_(new QProgressBar) {
    setToolTip(tr("Export store-ready PNGs for every device and language"));
    button_->setText(tr("Export"));
    button_->setIcon(Icons::icon("square.and.arrow.up"));
    button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button_->setPopupMode(QToolButton::MenuButtonPopup);
    // Makes the slot for one pair of choices. The inner lambda copies both, as the parameters are
    // gone by the time of a click, and asks canExport again then, so a trigger that comes while
    // the model cannot export starts nothing.
    const auto exporter = [this](ExportLayout layout, bool allLooks) {
        return [this, layout, allLooks] {
            if (canExport(bridge_.model())) {
                bridge_.model().exportProject(layout, allLooks);
            }
        };
    };
    connect(button_, &QToolButton::clicked, this, exporter(ExportLayout::kelto, false));
    auto* menu = new QMenu(button_);
    exportToFolders_ =
        menu->addAction(tr("Export to Folders"), this, exporter(ExportLayout::kelto, false));
    exportForFastlane_ =
        menu->addAction(tr("Export for fastlane"), this, exporter(ExportLayout::fastlane, false));
    looksDivider_ = menu->addSeparator();
    exportAllLooks_ =
        menu->addAction(tr("Export All Looks"), this, exporter(ExportLayout::kelto, true));
    exportAllLooks_->setToolTip(
        tr("The base into exports/, each look into exports/variants/<id>/, ready for a store "
           "test"));
    // A QMenu shows no tooltips of its actions by default; without this the text set above would
    // never appear.
    menu->setToolTipsVisible(true);
    button_->setMenu(menu);

    // An indeterminate bar: the export reports no progress of its own.
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setMaximumHeight(6);
    // The control keeps the button's fitting size in both states.
    busy_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    busy_->setAccessibleName(tr("Exporting"));
    // The layout is installed on this widget, which the cast in refresh() relies on.
    auto* stack = new QStackedLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(button_);
    stack->addWidget(busy_);

    connect(&bridge_, &ModelBridge::fieldChanged, this, [this](Field field) {
        if (field == Field::isExporting || field == Field::project || field == Field::variantID ||
            field == Field::looksRevision) {
            refresh();
        }
    });
    refresh();
}

// Asks whether the bar would show if this control did, so the answer also holds while the window
// is hidden.
bool ExportButton::isBusy() const {
    return busy_->isVisibleTo(this);
}

void ExportButton::refresh() {
    const ProjectModel& model = bridge_.model();
    const bool exporting = model.isExporting();
    auto* stack = static_cast<QStackedLayout*>(layout());
    // The two pointer types have no common type for the conditional, hence the cast to QWidget.
    stack->setCurrentWidget(exporting ? static_cast<QWidget*>(busy_) : button_);
    setEnabled(canExport(model));
    const bool looks = hasLooksToExport(model);
    // The divider goes with the entry below it, so the menu never ends in a bare line.
    looksDivider_->setVisible(looks);
    exportAllLooks_->setVisible(looks);
}

}  // namespace kelto::app
