/*
 * Swaps the widget under a two-segment tab bar to match the chosen tab and the model's selection.
 * Model changes, clicks on a segment and calls of setTab() all end in update(), which derives an
 * identity string from the current state and hands it to show() together with a factory. show()
 * keeps the panel while the identity is the same, and otherwise retires the old one and runs the
 * factory. The factories read the selection from the model again, so they rely on the checks
 * update() made just before.
 */
#include "KeltoApp/Inspector/InspectorView.hpp"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Inspector/ElementPanel.hpp"
#include "KeltoApp/Inspector/ProjectPanel.hpp"
#include "KeltoApp/Inspector/SecondaryLabel.hpp"
#include "KeltoApp/Inspector/SlidePanel.hpp"
#include "KeltoApp/UIKit/EditingHold.hpp"
#include "KeltoApp/UIKit/Icons.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"
#include "KeltoApp/UIKit/SegmentedControl.hpp"

namespace kelto::app {
namespace {

constexpr int inspectorTabsSideMargin = 14;
constexpr int inspectorTabsTopMargin = 10;
constexpr int inspectorEmptySpacing = 8;
constexpr int inspectorEmptyIconPixels = 26;
constexpr int inspectorEmptyTitlePixels = 13;
constexpr int inspectorEmptyHintPixels = 12;

// The identities of the panels that have no model object of their own.
const std::string inspectorProjectIdentity = "project";
// The identities of slides and elements start with a prefix and a colon, so no id can collide with
// these two words, nor a slide's id with an element's uid.
const std::string inspectorEmptyIdentity = "empty";

}  // namespace

InspectorView::InspectorView(ModelBridge& bridge, Runtime& runtime, QWidget* parent)
    : QWidget(parent),
      bridge_(bridge),
      runtime_(runtime),
      tabs_(new SegmentedControl),
      column_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("inspector"));
    setMinimumWidth(minimumWidth);
    tabs_->setObjectName(QStringLiteral("inspectorTabs"));
    // The order fixes the indices used elsewhere in this class: 0 is the Slide tab, 1 the Project
    // tab.
    tabs_->addSegment(tr("Slide"));
    tabs_->addSegment(tr("Project"));
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    auto* tabRow = new QVBoxLayout;
    tabRow->setContentsMargins(inspectorTabsSideMargin, inspectorTabsTopMargin,
                               inspectorTabsSideMargin, inspectorTabsTopMargin);
    tabRow->addWidget(tabs_);
    // tabs_ was created without a parent; it gets one here, as column_ is the layout of this view.
    column_->addLayout(tabRow);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column_->addWidget(divider);

    connect(tabs_, &SegmentedControl::activated, this,
            [this](int index) { setTab(index == 1 ? Tab::project : Tab::slide); });
    connect(&bridge_, &ModelBridge::fieldChanged, this, [this](Field field) {
        // A new element selection brings the Slide tab forward; another
        // slide, or no element, leaves the tab as the user left it.
        if (field == Field::selectedElement && bridge_.model().selectedElement()) {
            // Set directly instead of through setTab(), because the update() below runs for this
            // field anyway.
            tab_ = Tab::slide;
        }
        // The layouts count too: a selected element gets its panel only once its slide's layout
        // contains it, which may come after the selection.
        if (field == Field::project || field == Field::selection ||
            field == Field::selectedElement || field == Field::layouts ||
            field == Field::targetID || field == Field::locale || field == Field::variantID) {
            update();
        }
    });
    hold_ = std::make_unique<EditingHold>(bridge_.model(), *this, runtime_);
    // Makes the first panel, so that panel() has something to dereference once the constructor is
    // done.
    update();
}

// Defined here because destroying hold_ needs the complete EditingHold, which the header only
// declares.
InspectorView::~InspectorView() = default;

void InspectorView::setTab(Tab tab) {
    tab_ = tab;
    update();
}

SlidePanel* InspectorView::slidePanel() const {
    return qobject_cast<SlidePanel*>(panel_);
}

// The Project tab wins over any selection. On the Slide tab the order is: no slide, then an
// element found in the layout, then the slide itself.
void InspectorView::update() {
    const ProjectModel& model = bridge_.model();
    tabs_->setSegmentText(0, model.selectedCreative() ? tr("Art") : tr("Slide"));
    // The control has to follow tab_, which a new element selection or a call of setTab() changes
    // without a click.
    tabs_->setCurrentIndex(tab_ == Tab::project ? 1 : 0);

    if (tab_ == Tab::project) {
        show(inspectorProjectIdentity, &InspectorView::makeProjectPanel);
        return;
    }
    const std::optional<Slide> slide = model.selectedSlide();
    if (!slide) {
        show(inspectorEmptyIdentity, &InspectorView::makeEmptyState);
        // Called outside show(), which returns early when the empty state is already up. Going
        // from no slides to one unselected slide keeps the identity but must change the title from
        // "No slides yet" to "No slide selected".
        refreshEmptyState();
        return;
    }
    if (const std::optional<std::string>& uid = model.selectedElement()) {
        const std::optional<ComposedSlide> layout = model.layout(slide->id);
        if (layout && layout->element(*uid)) {
            show("element:" + *uid, &InspectorView::makeElementPanel);
            return;
        }
    }
    // Also reached with an element selected, when the slide has no layout yet or the layout lacks
    // that uid.
    show("slide:" + slide->id, &InspectorView::makeSlidePanel);
}

// Only the identities are compared, never the factories, so each identity must stand for exactly
// one kind of panel.
void InspectorView::show(const std::string& identity, QWidget* (InspectorView::*make)()) {
    if (panel_ && identity == identity_) {
        return;
    }
    if (panel_) {
        // The old panel may be the one whose click got here: it goes once
        // the click is over, and hears of the model no more.
        QObject::disconnect(&bridge_, nullptr, panel_, nullptr);
        // findChildren() goes through the whole tree below the panel but leaves out the panel
        // itself, hence the separate call above.
        for (QObject* child : panel_->findChildren<QObject*>()) {
            QObject::disconnect(&bridge_, nullptr, child, nullptr);
        }
        // Also for a window in the back, which gives the focus to its focus
        // widget when it comes forward.
        if (const QWidget* focus = window()->focusWidget();
            focusHome_ && focus != nullptr && panel_->isAncestorOf(focus)) {
            // Has to come before hide(), since Qt moves the focus on by itself when the widget
            // holding it is hidden.
            focusHome_->setFocus(Qt::OtherFocusReason);
        }
        panel_->hide();
        column_->removeWidget(panel_);
        panel_->deleteLater();
    }
    identity_ = identity;
    panel_ = (this->*make)();
    // The factories return widgets without a parent; adding them to the layout makes this view
    // their owner. The stretch gives the panel the height the tabs leave.
    column_->addWidget(panel_, 1);
}

QWidget* InspectorView::makeProjectPanel() {
    return new ProjectPanel(bridge_, runtime_);
}

// Leaves both texts empty: refreshEmptyState() finds the labels by their object names and fills
// them, so the names must match there. The stretches above and below centre the group.
QWidget* InspectorView::makeEmptyState() {
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("emptyInspector"));
    auto* column = new QVBoxLayout(empty);
    column->setSpacing(inspectorEmptySpacing);
    column->addStretch();
    auto* icon = new QLabel;
    icon->setPixmap(
        Icons::icon("rectangle.portrait")
            .pixmap(inspectorEmptyIconPixels, inspectorEmptyIconPixels, QIcon::Disabled));
    icon->setAlignment(Qt::AlignCenter);
    auto* title = new SecondaryLabel({}, inspectorEmptyTitlePixels);
    title->setObjectName(QStringLiteral("emptyTitle"));
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    auto* hint = new SecondaryLabel({}, inspectorEmptyHintPixels);
    hint->setObjectName(QStringLiteral("emptyHint"));
    for (QLabel* label : {static_cast<QLabel*>(title), static_cast<QLabel*>(hint)}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
    }
    column->addWidget(icon);
    column->addWidget(title);
    column->addWidget(hint);
    column->addStretch();
    return empty;
}

// Needs the empty state to be the current panel, as the labels found are used without a null
// check.
void InspectorView::refreshEmptyState() {
    const bool hasSlides = !bridge_.model().project().slides.empty();
    panel_->findChild<QLabel*>(QStringLiteral("emptyTitle"))
        ->setText(hasSlides ? tr("No slide selected") : tr("No slides yet"));
    panel_->findChild<QLabel*>(QStringLiteral("emptyHint"))
        ->setText(hasSlides ? tr("Pick a slide on the left.")
                            : tr("Add a slide to style it here."));
}

// Dereferences the selected slide; update() gets here only after finding one.
QWidget* InspectorView::makeSlidePanel() {
    return new SlidePanel(bridge_, runtime_, bridge_.model().selectedSlide()->id);
}

// Needs both a selected slide and a selected element, which update() has established before it
// passes this factory on.
QWidget* InspectorView::makeElementPanel() {
    const ProjectModel& model = bridge_.model();
    return new ElementPanel(bridge_, runtime_, model.selectedSlide()->id, *model.selectedElement());
}

}  // namespace kelto::app
