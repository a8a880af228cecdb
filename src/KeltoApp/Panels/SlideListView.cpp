/*
 * Shows the slide list as a tree view with a header widget on each section row and an add bar
 * fixed below the rows. Changes arrive through the bridge's field signal and are answered by
 * refreshing the count, the selection or the marked rows. Selection runs both ways: the document's
 * choice is shown in the view, and a user's click is written back to the document, with flags that
 * keep the first from setting off the second. The row model is created before this view connects
 * to the bridge, so its rows are already up to date when the view's own handler looks them up.
 */
#include "KeltoApp/Panels/SlideListView.hpp"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <cmath>
#include <utility>

#include "KeltoApp/Canvas/ImageMemory.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Document/RenderService.hpp"
#include "KeltoApp/Panels/SlideListModel.hpp"
#include "KeltoApp/Panels/SlideRowDelegate.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/Icons.hpp"
#include "KeltoApp/UIKit/MenuButton.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto::app {
namespace {

constexpr int barInset = 10;

QString listText(const std::string& text) {
    return QString::fromStdString(text);
}

QLabel* sectionTitle(const QString& text) {
    auto* title = new QLabel(text);
    QFont font = title->font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    return title;
}

QWidget* sectionHeader(QLabel* title, QWidget* trailing) {
    auto* header = new QWidget;
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(12, 0, 8, 0);
    layout->addWidget(title);
    layout->addStretch(1);
    layout->addWidget(trailing);
    return header;
}

}  // namespace

SlideListView::SlideListView(ModelBridge& bridge, Runtime& runtime, RenderService& service,
                             ImageMemory& memory, QWidget* parent)
    : QTreeView(parent),
      bridge_(bridge),
      rows_(new SlideListModel(bridge, this)),
      delegate_(new SlideRowDelegate(*rows_, bridge, runtime, service, memory, this)) {
    setObjectName(QStringLiteral("slideList"));
    // The model comes first: expanding, placing the header widgets and reading the selection model
    // all depend on it.
    setModel(rows_);
    setItemDelegate(delegate_);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    // Users cannot fold the sections, so the single expandAll below, run once the model has its
    // rows, keeps them open.
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    expandAll();
    buildHeaders();
    buildBottomBar();

    connect(delegate_, &SlideRowDelegate::rowPictureChanged, this,
            [this](const QModelIndex& index) {
                if (index.isValid()) {
                    update(index);
                }
            });
    connect(&bridge_, &ModelBridge::fieldChanged, this, [this](Field field) {
        switch (field) {
            case Field::project:
                // Rows have been synced by now, because Qt calls slots in the order they were
                // connected and the row model connected in its constructor.
                delegate_->forgetGone();
                showCount();
                showSelection();
                showMarks(false);
                break;
            case Field::targetID:
                showCount();
                // The slide rows' height follows the target's shape.
                scheduleDelayedItemsLayout();
                break;
            case Field::selection:
                showSelection();
                break;
            case Field::agentTouched:
            case Field::inflight:
                showMarks(false);
                break;
            case Field::agentName:
                // A new name leaves the set of marked rows as it was, so a comparison would find
                // nothing to repaint; passing true repaints the marked rows regardless.
                showMarks(true);
                break;
            default:
                break;
        }
    });
    // The signal reports changes only, so the state at creation is shown by hand.
    showCount();
    showSelection();
    showMarks(false);
}

// Uses the shared render service and image memory; the other constructor lets a caller pass its
// own.
SlideListView::SlideListView(ModelBridge& bridge, Runtime& runtime, QWidget* parent)
    : SlideListView(bridge, runtime, RenderService::shared(), ImageMemory::shared(), parent) {}

SlideListView::~SlideListView() = default;

void SlideListView::buildHeaders() {
    count_ = new QLabel;
    count_->setObjectName(QStringLiteral("slideCount"));
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPixelSize(11);
    count_->setFont(digits);
    // The view takes ownership of the widget and keeps it on this row. The section rows are never
    // removed, so the headers are built just once.
    setIndexWidget(rows_->sectionIndex(SlideListModel::Section::slides),
                   sectionHeader(sectionTitle(tr("Slides")), count_));

    addArt_ = new MenuButton;
    addArt_->setObjectName(QStringLiteral("addArt"));
    addArt_->setIcon(Icons::icon("plus"));
    addArt_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    addArt_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    addArt_->setToolTip(
        tr("Add App Store art: the product page header or the search results "
           "asset (iOS 27)"));
    for (const StoreTarget& canvas : StoreTarget::canvases()) {
        const QString text = listText(canvas.name) + QStringLiteral(" · ") +
                             QString::number(canvas.width) + QStringLiteral("×") +
                             QString::number(canvas.height);
        // The canvas is captured by value, since the action fires long after the loop's reference
        // has ended.
        connect(addArt_->buttonMenu().addAction(text), &QAction::triggered, this,
                [this, canvas] { bridge_.model().addCreative(canvas); });
    }
    setIndexWidget(rows_->sectionIndex(SlideListModel::Section::creatives),
                   sectionHeader(sectionTitle(tr("Header & Search")), addArt_));
}

void SlideListView::buildBottomBar() {
    // The bar is a child of the view and not of its viewport, so it stays in place while the rows
    // scroll.
    bottomBar_ = new BrandSurface(Brand::sheet(), this);
    bottomBar_->setObjectName(QStringLiteral("addSlideBar"));
    auto* layout = new QHBoxLayout(bottomBar_);
    layout->setContentsMargins(barInset, barInset, barInset, barInset);
    addSlide_ = new QPushButton(Icons::icon("plus"), tr("Add Slide"), bottomBar_);
    addSlide_->setFlat(true);
    // A click leaves the keyboard focus where it was, so the list's keys keep working after a
    // slide is added.
    addSlide_->setFocusPolicy(Qt::NoFocus);
    addSlide_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(addSlide_);
    connect(addSlide_, &QPushButton::clicked, this, [this] { bridge_.model().addSlide(); });
    // Reserves the bar's height below the viewport; otherwise the bar would cover the last rows.
    setViewportMargins(0, 0, 0, bottomBar_->sizeHint().height());
}

void SlideListView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    const int barHeight = bottomBar_->sizeHint().height();
    const QRect inside = contentsRect();
    // QRect's bottom() is the last row of pixels inside, hence the 1. With a top of 0, a height of
    // 600 and a bar of 46, the bar starts at 599 + 1 - 46 = 554 and ends at 599.
    bottomBar_->setGeometry(inside.left(), inside.bottom() + 1 - barHeight, inside.width(),
                            barHeight);
}

void SlideListView::showCount() {
    const ProjectModel& model = bridge_.model();
    // A target id with no match falls back to the limit of iphone69. Three slides with a limit of
    // 10 read as 3/10.
    const std::optional<StoreTarget> named = StoreTarget::named(model.targetID());
    const int limit = named ? named->maxCount : StoreTarget::iphone69().maxCount;
    count_->setText(QString::number(model.project().slides.size()) + QStringLiteral("/") +
                    QString::number(limit));
}

void SlideListView::showSelection() {
    const std::optional<std::string>& selection = bridge_.model().selection();
    const QModelIndex index = selection ? rows_->indexOf(*selection) : QModelIndex();
    // Both tests are needed, because a row can be current without being selected. Returning here
    // avoids clearing and setting a selection that is already right.
    if (index.isValid() && selectionModel()->isSelected(index) && currentIndex() == index) {
        return;
    }
    // While this is set, selectionChanged does not write the selection back to the document. The
    // earlier value is restored afterwards, so a nested call cannot end the guard too soon.
    const bool wasShowing = std::exchange(showing_, true);
    // Showing a selection made elsewhere never scrolls the list.
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    if (index.isValid()) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } else {
        selectionModel()->clear();
    }
    setAutoScroll(scrolls);
    showing_ = wasShowing;
}

void SlideListView::selectionChanged(const QItemSelection& selected,
                                     const QItemSelection& deselected) {
    QTreeView::selectionChanged(selected, deselected);
    // Passes on only a choice made in the view. Besides selections shown from the document or
    // shifted by a sync, it skips changes that select nothing, so clearing the view does not clear
    // the document's selection.
    if (showing_ || rows_->isSyncing() || selected.indexes().isEmpty()) {
        return;
    }
    if (const std::optional<std::string> id = rows_->idOf(selected.indexes().front())) {
        bridge_.model().setSelection(*id);
    }
}

// Compares the marks now in force with those of the last call and repaints only the rows that
// differ. With a and b marked before and b and c now, a and c are repainted; with all set, b is
// too.
void SlideListView::showMarks(bool all) {
    const ProjectModel& model = bridge_.model();
    std::set<std::string> marked;
    const auto note = [&](const std::string& id) {
        if (SlideRowDelegate::isMarked(model, id)) {
            marked.insert(id);
        }
    };
    for (const Slide& slide : model.project().slides) {
        note(slide.id);
    }
    for (const Creative& creative : model.project().creatives) {
        note(creative.id());
    }
    std::set<std::string> changed;
    for (const std::string& id : marked) {
        if (all || !marked_.contains(id)) {
            changed.insert(id);
        }
    }
    // Rows that lost their mark need a repaint as well, to take it off.
    for (const std::string& id : marked_) {
        if (!marked.contains(id)) {
            changed.insert(id);
        }
    }
    marked_ = std::move(marked);
    for (const std::string& id : changed) {
        const QModelIndex index = rows_->indexOf(id);
        // An id whose slide or creative was deleted has no row any more and is skipped.
        if (index.isValid()) {
            update(index);
        }
    }
}

// Gives null for a section row or an empty area, where there is nothing to act on. The caller owns
// the menu.
std::unique_ptr<QMenu> SlideListView::contextMenu(const QModelIndex& index) {
    const std::optional<std::string> id = rows_->idOf(index);
    const std::optional<SlideListModel::Section> section = rows_->sectionOf(index);
    if (!id || !section) {
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>();
    ProjectModel& model = bridge_.model();
    // Each action keeps its own copy of the id and does not depend on the index, which may no
    // longer fit once the rows change.
    const auto item = [&](const QString& text, auto operation) {
        connect(menu->addAction(text), &QAction::triggered, this,
                [&model, id = *id, operation] { (model.*operation)(id); });
    };
    item(tr("Duplicate"), &ProjectModel::duplicate);
    menu->addSeparator();
    if (*section == SlideListModel::Section::slides) {
        const int slides = static_cast<int>(model.project().slides.size());
        // The last slide has no next one: of three slides, rows 0 and 1 offer the join and row 2
        // does not.
        if (index.row() + 1 < slides) {
            item(tr("Join with Next Slide"), &ProjectModel::joinWithNext);
        }
        if (model.project().spreadContaining(*id)) {
            item(tr("Leave Spread"), &ProjectModel::leaveSpread);
        }
        menu->addSeparator();
    }
    item(tr("Delete"), &ProjectModel::deleteBoard);
    return menu;
}

void SlideListView::contextMenuEvent(QContextMenuEvent* event) {
    if (std::unique_ptr<QMenu> menu = contextMenu(indexAt(event->pos()))) {
        // exec returns only after the menu closes, so the menu lives long enough although this
        // scope owns it.
        menu->exec(event->globalPos());
    }
}

void SlideListView::keyPressEvent(QKeyEvent* event) {
    // Both keys delete the document's selection, whichever row the view holds as current. With
    // nothing selected the key is still consumed and goes no further.
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        if (const std::optional<std::string>& selection = bridge_.model().selection()) {
            bridge_.model().deleteBoard(*selection);
        }
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

}  // namespace kelto::app
