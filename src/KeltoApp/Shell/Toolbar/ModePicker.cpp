/*
 * Builds a row of checkable buttons from a table and ties it to the model's mode in both
 * directions. A click sends the segment's mode to the model; the model's change comes back through
 * the bridge and refresh() checks the matching button.
 */
#include "KeltoApp/Shell/Toolbar/ModePicker.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Shell/Appearance.hpp"
#include "KeltoApp/UIKit/Icons.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto::app {
namespace {

struct Segment {
    ProjectModel::Mode mode;
    const char* symbol;
    const char* help;
};

// The order here is the order from left to right. The buttons are found by mode, not by position,
// so entries can be moved freely.
constexpr Segment segmentsInOrder[] = {
    {ProjectModel::Mode::slide, "rectangle.portrait", "Slide (Ctrl+E)"},
    {ProjectModel::Mode::overview, "rectangle.split.3x1", "Whole set (Ctrl+E)"},
    {ProjectModel::Mode::looks, "rectangle.grid.1x2",
     "Every look side by side, to compare A/B tests (Ctrl+Shift+E)"},
};

}  // namespace

ModePicker::ModePicker(ModelBridge& bridge, QWidget* parent)
    : QWidget(parent), bridge_(bridge), segments_(new QButtonGroup(this)) {
    setAccessibleName(tr("View"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const Segment& segment : segmentsInOrder) {
        auto* button = new QToolButton(this);
        button->setCheckable(true);
        button->setProperty(AppearanceStyle::segmentProperty, true);
        button->setIcon(Icons::icon(segment.symbol));
        button->setToolTip(tr(segment.help));
        // The mode's number serves as the button's id, which the click handler casts back and
        // refresh() looks up.
        segments_->addButton(button, static_cast<int>(segment.mode));
        layout->addWidget(button);
    }
    // idClicked comes from clicks and not from setChecked, so refresh() does not write back to the
    // model.
    connect(segments_, &QButtonGroup::idClicked, this,
            [this](int id) { bridge_.model().setMode(static_cast<ProjectModel::Mode>(id)); });
    connect(&bridge_, &ModelBridge::fieldChanged, this, [this](Field field) {
        if (field == Field::mode) {
            refresh();
        }
    });
    refresh();
}

void ModePicker::refresh() {
    // The group is exclusive by default, so checking one segment clears the last. button() gives
    // null for an id it does not know: each mode the model can report needs an entry in the table.
    segments_->button(static_cast<int>(bridge_.model().mode()))->setChecked(true);
}

}  // namespace kelto::app
