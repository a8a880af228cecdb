/*
 * Shows the project's targets as segments and its locales as a menu, and passes each choice to the
 * model. A signature of the two lists decides what a project change costs: rebuild() when the
 * lists differ from those last built from, else refresh(), which only updates checks, texts and
 * the enabled state. The controls may be absent, so refresh() tests each pointer before use.
 */
#include "KeltoApp/Shell/Toolbar/TargetControls.hpp"

#include <QActionGroup>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <vector>

#include "KeltoApp/Document/DisplayNames.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Shell/Appearance.hpp"
#include "KeltoApp/UIKit/Icons.hpp"
#include "KeltoApp/UIKit/MenuButton.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"
#include "KeltoApp/UIKit/ViewStyle.hpp"

namespace kelto::app {
namespace {

// The comma goes before a part once there is text: "a" and "b" give "a,b", a single part stands
// alone, and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ",") + part;
    }
    return text;
}

}  // namespace

TargetControls::TargetControls(ModelBridge& bridge, QWidget* parent)
    : QWidget(parent), bridge_(bridge), layout_(new QHBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
    rebuild();
    connect(&bridge_, &ModelBridge::fieldChanged, this, [this](Field field) {
        // An edit that leaves both lists alone falls through to refresh(). With targets a and b
        // and one locale, "a,b|en-US" stays equal, while adding de-DE makes it "a,b|en-US,de-DE"
        // and rebuilds.
        if (field == Field::project && signature(bridge_.model().project()) != signature_) {
            rebuild();
        } else if (field == Field::project || field == Field::targetID || field == Field::locale ||
                   field == Field::mode || field == Field::selection) {
            refresh();
        }
    });
}

std::string TargetControls::signature(const Project& project) {
    return joined(project.targets) + "|" + joined(project.locales);
}

QString TargetControls::languageRowTitle(const std::string& code) {
    return ViewStyle::actionText(localeDisplayName(code) + "  " + code);
}

// Throws both controls away and makes those that still offer a choice. The signature is stored
// first, so the next project change is compared with what is built here.
void TargetControls::rebuild() {
    const ProjectModel& model = bridge_.model();
    signature_ = signature(model.project());
    // Deleting a widget also takes it out of the layout, and deleting null does nothing. The
    // button group is a child of the picker and dies with it, so its pointer only needs clearing.
    delete devicePicker_;
    devicePicker_ = nullptr;
    deviceButtons_ = nullptr;
    delete languageMenu_;
    languageMenu_ = nullptr;

    const std::vector<StoreTarget> targets = model.targets();
    // Counts the model's targets, not the ids in the project. With one or none the pointers stay
    // null and refresh() skips the picker.
    if (targets.size() >= 2) {
        devicePicker_ = new QWidget(this);
        devicePicker_->setObjectName(QStringLiteral("devicePicker"));
        devicePicker_->setAccessibleName(tr("Device"));
        auto* segments = new QHBoxLayout(devicePicker_);
        segments->setContentsMargins(0, 0, 0, 0);
        segments->setSpacing(0);
        deviceButtons_ = new QButtonGroup(devicePicker_);
        for (const StoreTarget& target : targets) {
            auto* segment = new QToolButton(devicePicker_);
            segment->setCheckable(true);
            segment->setProperty(AppearanceStyle::segmentProperty, true);
            segment->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            segment->setText(ViewStyle::actionText(shortName(target)));
            segment->setIcon(Icons::icon(symbol(target)));
            // The id is kept on the segment so that refresh() can compare it with the model's
            // target.
            segment->setProperty("targetID", QString::fromStdString(target.id));
            deviceButtons_->addButton(segment);
            segments->addWidget(segment);
            // The id is copied into the handler because the list of targets is local to this call.
            connect(segment, &QToolButton::clicked, this,
                    [this, id = target.id] { bridge_.model().setTargetID(id); });
        }
        layout_->addWidget(devicePicker_);
        // Shown now, not on the next pass of the event loop, so that the
        // toolbar item takes its new width at once.
        devicePicker_->show();
    }

    const std::vector<std::string>& locales = model.project().locales;
    if (locales.size() >= 2) {
        // Without the arrow that marks a menu, as on the other toolbars, but
        // with a button's frame.
        auto* button = new MenuButton(this);
        button->setAutoRaise(false);
        languageMenu_ = button;
        languageMenu_->setObjectName(QStringLiteral("languageMenu"));
        languageMenu_->setIcon(Icons::icon("globe"));
        languageMenu_->setToolTip(tr("Language"));
        QMenu* menu = &button->buttonMenu();
        // An action group is exclusive by default, so choosing one language clears the row checked
        // before.
        auto* rows = new QActionGroup(menu);
        for (const std::string& code : locales) {
            QAction* row = menu->addAction(languageRowTitle(code));
            row->setCheckable(true);
            row->setData(QString::fromStdString(code));
            rows->addAction(row);
            // Setting a check in refresh() raises toggled but not triggered, so it does not set
            // the locale again.
            connect(row, &QAction::triggered, this,
                    [this, code] { bridge_.model().setLocale(code); });
        }
        layout_->addWidget(languageMenu_);
        languageMenu_->show();
    }
    // New controls have no checks or language text until this runs.
    refresh();
    updateGeometry();
}

void TargetControls::refresh() {
    const ProjectModel& model = bridge_.model();
    if (devicePicker_ != nullptr) {
        for (QAbstractButton* segment : deviceButtons_->buttons()) {
            // In an exclusive group Qt ignores unchecking the segment that is checked; it is
            // cleared when the matching one is checked. The result is therefore the same in
            // whatever order the segments come.
            segment->setChecked(segment->property("targetID").toString().toStdString() ==
                                model.targetID());
        }
        // A creative's canvas is its own target: while one is edited on its
        // own there is no device to pick.
        const bool creativeCanvas =
            model.mode() == ProjectModel::Mode::slide && model.selectedCreative().has_value();
        devicePicker_->setEnabled(!creativeCanvas);
        devicePicker_->setToolTip(creativeCanvas
                                      ? tr("Header and search art have a canvas of their own")
                                      : tr("Store target"));
    }
    if (languageMenu_ != nullptr) {
        languageMenu_->setText(
            ViewStyle::actionText(shortLocaleName(model.locale(), model.project().locales)));
        for (QAction* row : languageMenu_->menu()->actions()) {
            row->setChecked(row->data().toString().toStdString() == model.locale());
        }
    }
}

}  // namespace kelto::app
