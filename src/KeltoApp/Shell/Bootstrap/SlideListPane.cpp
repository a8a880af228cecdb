/*
 * Keeps the list and the model behind the bridge in step in both directions. A row the user picks
 * sets the model's selection, and a change reported by the bridge rebuilds the rows or moves the
 * current one. The flag showing_ is up while the code itself changes rows, so that those changes
 * are not sent back as choices.
 */
#include "KeltoApp/Shell/Bootstrap/SlideListPane.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Shell/ModelBridge.hpp"

namespace kelto::app {

SlideListPane::SlideListPane(ModelBridge& bridge, QWidget* parent)
    : QListWidget(parent), bridge_(bridge) {
    setObjectName(QStringLiteral("slideList"));
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        // The row is -1 when the list has no current row, and there is no item to read then.
        if (showing_ || row < 0) {
            return;
        }
        bridge_.model().setSelection(item(row)->data(Qt::UserRole).toString().toStdString());
    });
    connect(&bridge_, &ModelBridge::fieldChanged, this, [this](Field field) {
        if (field == Field::project || field == Field::locale) {
            reload();
        } else if (field == Field::selection) {
            showSelection();
        }
    });
    reload();
}

void SlideListPane::reload() {
    const ProjectModel& model = bridge_.model();
    // The earlier value is put back rather than false, so a nested call cannot lower the flag too
    // soon.
    const bool wasShowing = std::exchange(showing_, true);
    clear();
    for (const Slide& slide : model.project().slides) {
        // One line a row: the headline's own line breaks become spaces.
        QString headline =
            QString::fromStdString(slide.headline.resolve(model.locale()).value_or(""));
        headline.replace('\n', ' ');
        auto* row = new QListWidgetItem(QString::fromStdString(slide.id) + "  " + headline, this);
        row->setData(Qt::UserRole, QString::fromStdString(slide.id));
    }
    showing_ = wasShowing;
    // Clearing the list lost the current row, so it is set again from the model.
    showSelection();
}

void SlideListPane::showSelection() {
    const std::optional<std::string>& selection = bridge_.model().selection();
    // Stays -1 when nothing matches, which clears the current row.
    int selected = -1;
    for (int row = 0; row < count(); ++row) {
        if (selection && item(row)->data(Qt::UserRole).toString().toStdString() == *selection) {
            selected = row;
        }
    }
    const bool wasShowing = std::exchange(showing_, true);
    setCurrentRow(selected);
    showing_ = wasShowing;
}

}  // namespace kelto::app
