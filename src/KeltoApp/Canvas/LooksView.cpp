/*
 * Shows the looks side by side, either as a grid of all slides or as one slide position per look,
 * and lets the user choose what to compare or edit. The view listens for field changes; rebuild
 * turns the model's looks and the view's own size into a thumb size, gives margins and unit to the
 * scroll area and the looks to the board. The board keeps a picture per look and position,
 * requests renders in layOut, and uses the same rectangles for painting and for finding the cell
 * under the mouse. Clicks change the model, and the view follows when the change is reported.
 */
#include "KeltoApp/Canvas/LooksView.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolTip>
#include <cmath>
#include <set>

#include "KeltoApp/Canvas/BoardItem.hpp"
#include "KeltoApp/Canvas/CanvasFont.hpp"
#include "KeltoApp/Canvas/LookLabels.hpp"
#include "KeltoApp/Canvas/LooksGeometry.hpp"
#include "KeltoApp/Canvas/PromptPanel.hpp"
#include "KeltoApp/Canvas/SlidePicture.hpp"
#include "KeltoApp/Canvas/StageGeometry.hpp"
#include "KeltoApp/Document/LookPromotion.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"
#include "KeltoApp/UIKit/SegmentedControl.hpp"
#include "KeltoApp/UIKit/ViewStyle.hpp"

namespace kelto::app {

namespace {

namespace Looks = LooksGeometry;

constexpr double looksRowCorner = 14;
constexpr double looksOutlineWidth = 2.5;
constexpr double looksShadowRadius = 10;
constexpr double looksShadowDrop = 5;
constexpr double looksShadowOpacity = 0.12;
constexpr int looksNumberWidth = 22;
constexpr int looksNumberHeight = 18;
// The property that says a slide number is the slide compared.
constexpr const char* looksNumberChosen = "chosen";

QRectF looksRect(const Rect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

QString looksText(const std::string& text) {
    return ViewStyle::qtText(text);
}

}  // namespace

LooksBoard::LooksBoard(ModelBridge& bridge, Runtime& runtime, RenderService& service,
                       ImageMemory& memory, QWidget* parent)
    : ZoomContent(parent), bridge_(bridge), runtime_(runtime), service_(service), memory_(memory) {
    setObjectName(QStringLiteral("looksBoard"));
    setMouseTracking(true);
}

LooksBoard::~LooksBoard() = default;

// Replaces the whole content. The thumb must have been fitted for these looks and this focus,
// because layout and painting use it as given. An empty list leaves one column and no cells, and
// layOut then drops every picture.
void LooksBoard::setLooks(std::vector<ProjectModel::Look> looks, std::optional<int> focus,
                          Size thumb) {
    looks_ = std::move(looks);
    focus_ = focus;
    thumb_ = thumb;
    columns_ = Looks::columns(Looks::slideCount(looks_));
    // A header may be the sender of the click that rebuilds the view.
    for (LookRowHeader* header : headers_) {
        header->hide();
        header->deleteLater();
    }
    headers_.clear();
    // Row headers belong to the grid alone, one per look in row order, so headers_ can be indexed
    // by row. With a focus the list stays empty and rowHeader returns null.
    if (!focus_) {
        for (std::size_t row = 0; row < looks_.size(); ++row) {
            auto* header = new LookRowHeader(bridge_, looks_[row], static_cast<int>(row), this);
            connect(header, &LookRowHeader::promotionAsked, this, &LooksBoard::promotionAsked);
            header->show();
            headers_.push_back(header);
        }
    }
    layOut();
}

// The display zoom places the pieces, the committed zoom sets the resolution of the renders. While
// the two differ, a picture rendered for one zoom is painted into a rectangle of the other.
void LooksBoard::setScales(double display, double committed) {
    display_ = display;
    committed_ = committed;
    layOut();
}

// With a focus the looks stand next to each other, so the row serves as the column of the layout
// and the position is not read.
QRectF LooksBoard::cellRect(Cell cell) const {
    if (focus_) {
        return looksRect(Looks::singlePicture(thumb_, display_, cell.row));
    }
    return looksRect(Looks::gridCell(thumb_, display_, cell.row, cell.position));
}

QRectF LooksBoard::rowRect(int row) const {
    return looksRect(Looks::gridRow(thumb_, display_, row, columns_));
}

// In the single view a broken look takes just its own picture's place; in the grid its panel spans
// the columns.
QRectF LooksBoard::brokenRect(int row) const {
    if (focus_) {
        return cellRect({row, *focus_});
    }
    return looksRect(Looks::gridBroken(thumb_, display_, row, columns_));
}

QRectF LooksBoard::numberRect(int column) const {
    return looksRect(Looks::gridNumber(thumb_, display_, column));
}

// Returns a copy, so the slide stays usable after looks_ is replaced. Empty for a row or position
// out of range, for a look without a project, and for a look with fewer slides than the grid has
// columns.
std::optional<Slide> LooksBoard::slideAt(Cell cell) const {
    if (cell.row < 0 || cell.row >= static_cast<int>(looks_.size())) {
        return std::nullopt;
    }
    const ProjectModel::Look& look = looks_[static_cast<std::size_t>(cell.row)];
    if (!look.project || cell.position < 0 ||
        cell.position >= static_cast<int>(look.project->slides.size())) {
        return std::nullopt;
    }
    return look.project->slides[static_cast<std::size_t>(cell.position)];
}

// Tests the point against the painted rectangles, so hits follow the zoom. A point in a gap gives
// nothing. A cell that is found may still hold no slide, which is why callers ask slideAt as well.
std::optional<LooksBoard::Cell> LooksBoard::cellAt(QPointF point) const {
    for (int row = 0; row < static_cast<int>(looks_.size()); ++row) {
        if (focus_) {
            if (cellRect({row, *focus_}).contains(point)) {
                return Cell{row, *focus_};
            }
            continue;
        }
        for (int position = 0; position < columns_; ++position) {
            if (cellRect({row, position}).contains(point)) {
                return Cell{row, position};
            }
        }
    }
    return std::nullopt;
}

// The number row is part of the grid only, so with a focus no point can hit a number.
std::optional<int> LooksBoard::numberAt(QPointF point) const {
    if (focus_) {
        return std::nullopt;
    }
    for (int column = 0; column < columns_; ++column) {
        if (numberRect(column).contains(point)) {
            return column;
        }
    }
    return std::nullopt;
}

LookRowHeader* LooksBoard::rowHeader(int row) const {
    if (row < 0 || row >= static_cast<int>(headers_.size())) {
        return nullptr;
    }
    return headers_[static_cast<std::size_t>(row)];
}

// The row must be valid, which picture and layOut make sure of. Position 0 of the base gives "/",
// a newline and "0". Keying by id rather than by row keeps a picture with its look when the order
// of looks changes.
std::string LooksBoard::pictureKey(Cell cell) const {
    const ProjectModel::Look& look = looks_[static_cast<std::size_t>(cell.row)];
    // The base has no id; "/" never starts a look's id.
    return (look.id ? *look.id : std::string("/")) + "\n" + std::to_string(cell.position);
}

SlidePicture* LooksBoard::picture(Cell cell) const {
    if (cell.row < 0 || cell.row >= static_cast<int>(looks_.size())) {
        return nullptr;
    }
    const auto found = pictures_.find(pictureKey(cell));
    return found == pictures_.end() ? nullptr : found->second.get();
}

// Brings headers and pictures in line with the current looks, thumb and zooms. It has to run after
// a change to any of these, as setLooks and setScales do; painting creates no pictures itself.
void LooksBoard::layOut() {
    const StoreTarget target = bridge_.model().editedTarget();
    // Renders follow the settled zoom only.
    renderScale_ =
        StageGeometry::renderScale(committed_, thumb_.height, devicePixelRatioF(), target.height);
    for (std::size_t row = 0; row < headers_.size(); ++row) {
        const QRectF place =
            looksRect(Looks::gridRowHeader(thumb_, display_, static_cast<int>(row)));
        LookRowHeader* header = headers_[row];
        // A header needs its text's height even when zoomed far out. With a place 55 high and a
        // hint of 80 it becomes 80 high and reaches 12.5 beyond the row's thumbnail at top and
        // bottom, still centred on it.
        const double height = std::max(place.height(), double(header->sizeHint().height()));
        header->setGeometry(
            QRectF(place.left(), place.center().y() - height / 2, place.width(), height).toRect());
    }
    // A picture stays with its look and position, so that an edit keeps
    // showing the older picture until the new one comes.
    std::set<std::string> used;
    for (int row = 0; row < static_cast<int>(looks_.size()); ++row) {
        const ProjectModel::Look& look = looks_[static_cast<std::size_t>(row)];
        for (int position = 0; position < columns_; ++position) {
            // With a focus just one position per look is kept, so the pictures of the others fall
            // out of the used set and are released below.
            if (focus_ && position != *focus_) {
                continue;
            }
            const std::optional<Slide> slide = slideAt({row, position});
            if (!slide) {
                continue;
            }
            const std::string key = pictureKey({row, position});
            used.insert(key);
            // The subscript makes an empty entry for a new key and finds the old picture for a
            // known one. The reference lets the new picture be stored in place.
            std::unique_ptr<SlidePicture>& picture = pictures_[key];
            if (!picture) {
                // The picture is owned by this board, and its callback does no more than ask for a
                // repaint.
                picture = std::make_unique<SlidePicture>(bridge_, runtime_, service_, memory_,
                                                         [this] { update(); });
            }
            // Sent on each layout, also for a picture that was already there, since the slide, the
            // look's project or the render scale may have changed under the same key.
            picture->setRequest({.slide = *slide,
                                 .scale = renderScale_,
                                 .look = SlideLook{.id = look.id, .project = look.project}});
        }
    }
    // Drops pictures whose look or slide position is gone, or is not part of the present
    // comparison. Without this the map would grow with each removed look or slide.
    std::erase_if(pictures_, [&](const auto& entry) { return !used.contains(entry.first); });
    update();
}

// Paints from the back to the front: shadow, picture, outline. A cell without a slide paints
// nothing, which leaves a gap at the end of a shorter look's row.
void LooksBoard::paintThumbnail(QPainter& painter, Cell cell, const QRectF& rect) {
    const ProjectModel& model = bridge_.model();
    const ProjectModel::Look& look = looks_[static_cast<std::size_t>(cell.row)];
    const std::optional<Slide> slide = slideAt(cell);
    if (!slide) {
        return;
    }
    const double corner = Looks::cornerFraction * rect.width();
    paintTileShadow(painter, rect, corner, looksShadowRadius, looksShadowDrop, looksShadowOpacity);
    if (const SlidePicture* shown = picture(cell)) {
        // The clip rounds the picture's corners. It is undone before the outline is drawn, which
        // would otherwise lose the part of its stroke that lies outside the thumbnail.
        painter.save();
        painter.setClipPath(continuousOutline(rect, corner));
        shown->paint(painter, rect, palette());
        painter.restore();
    }
    // The slide's id alone does not decide: a slide with the selected id gets the outline only in
    // the look being shown.
    if (LookLabels::isShown(look, model) && model.selection() == slide->id) {
        paintTileOutline(painter, rect, corner, Brand::magenta().resolved(palette()),
                         looksOutlineWidth);
    }
}

void LooksBoard::paintGrid(QPainter& painter) {
    const ProjectModel& model = bridge_.model();
    // Set once for all the numbers, which are drawn before the rows.
    painter.setFont(canvasFont(12, QFont::Medium));
    for (int column = 0; column < columns_; ++column) {
        painter.setPen((column < 3 ? Brand::ink() : Brand::ink2()).resolved(palette()));
        painter.drawText(numberRect(column), Qt::AlignCenter, QString::number(column + 1));
    }
    for (int row = 0; row < static_cast<int>(looks_.size()); ++row) {
        const ProjectModel::Look& look = looks_[static_cast<std::size_t>(row)];
        // The band goes down before the row's thumbnails so that it lies beneath them. It is also
        // painted for a shown look that is broken, because the check for a project comes after it.
        if (LookLabels::isShown(look, model)) {
            painter.fillPath(continuousOutline(rowRect(row), looksRowCorner),
                             Brand::sheet().resolved(palette()));
        }
        if (!look.project) {
            LookLabels::paintBroken(painter, brokenRect(row), look, model.agentName(), palette());
            continue;
        }
        for (int position = 0; position < columns_; ++position) {
            paintThumbnail(painter, {row, position}, cellRect({row, position}));
        }
    }
}

// Must be called with a focus set, as paintEvent does. Each look gets one of three pictures, a
// broken panel, a dashed placeholder or the thumbnail, and then its caption in all three cases.
void LooksBoard::paintSingle(QPainter& painter) {
    const ProjectModel& model = bridge_.model();
    const int position = *focus_;
    for (int row = 0; row < static_cast<int>(looks_.size()); ++row) {
        const ProjectModel::Look& look = looks_[static_cast<std::size_t>(row)];
        const QRectF rect = cellRect({row, position});
        if (!look.project) {
            LookLabels::paintBroken(painter, rect, look, model.agentName(), palette());
        } else if (!slideAt({row, position})) {
            QPen dashed(Brand::rule().resolved(palette()), 1);
            dashed.setDashPattern({4, 4});
            painter.setPen(dashed);
            painter.setBrush(Qt::NoBrush);
            // Half a point inwards on each side keeps the stroke, 1 wide and centred on its path,
            // inside the picture's rectangle.
            painter.drawPath(continuousOutline(rect.adjusted(0.5, 0.5, -0.5, -0.5),
                                               Looks::cornerFraction * rect.width()));
            painter.setFont(canvasFont(12, QFont::Normal));
            painter.setPen(Brand::ink2().resolved(palette()));
            painter.drawText(rect, Qt::AlignCenter,
                             QStringLiteral("No slide %1").arg(position + 1));
        } else {
            paintThumbnail(painter, {row, position}, rect);
        }
        // The caption: the name, then the badge, centred under the picture.
        const QRectF caption = looksRect(Looks::singleCaption(thumb_, display_, row));
        const LookLabels::Badge badge = LookLabels::badge(row);
        const QFont nameFont = canvasFont(13, QFont::DemiBold);
        const QFontMetricsF metrics(nameFont);
        const QSizeF badgeSize = LookLabels::badgeSize(badge);
        // The badge keeps its full size and the name gives way. With a caption 295 wide and a
        // badge of 60 the name may take 229 before it is elided; a name of 100 makes a group of
        // 166 that starts 83 left of the centre. The inner maximum stops the width from going
        // negative when the badge alone fills the caption.
        const double nameWidth = std::min(metrics.horizontalAdvance(looksText(look.name)),
                                          std::max(0.0, caption.width() - badgeSize.width() - 6));
        const double left = caption.center().x() - (nameWidth + 6 + badgeSize.width()) / 2;
        painter.setFont(nameFont);
        painter.setPen(Brand::ink().resolved(palette()));
        painter.drawText(QRectF(left, caption.top(), nameWidth, caption.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(looksText(look.name), Qt::ElideRight, nameWidth));
        LookLabels::paintBadge(
            painter, QPointF(left + nameWidth + 6, caption.center().y() - badgeSize.height() / 2),
            badge, palette());
    }
}

void LooksBoard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (focus_) {
        paintSingle(painter);
    } else {
        paintGrid(painter);
    }
}

// A slide number is tried first and switches to the single comparison. Otherwise the click counts
// only on a cell that has a slide.
void LooksBoard::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    ProjectModel& model = bridge_.model();
    if (const std::optional<int> column = numberAt(event->position())) {
        model.setLooksFocus(*column);
        return;
    }
    const std::optional<Cell> cell = cellAt(event->position());
    const std::optional<Slide> slide = cell ? slideAt(*cell) : std::nullopt;
    if (!slide) {
        return;
    }
    // A single click moves the selection only inside the shown look; the
    // first click of a double click on another look does nothing.
    const ProjectModel::Look& look = looks_[static_cast<std::size_t>(cell->row)];
    if (LookLabels::isShown(look, model)) {
        model.showVariant(look.id);
        model.setSelection(slide->id);
        update();
    }
}

// Opens the slide for editing, in whichever look it lies, by showing the look, selecting the slide
// and entering slide mode.
void LooksBoard::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const std::optional<Cell> cell = cellAt(event->position());
    const std::optional<Slide> slide = cell ? slideAt(*cell) : std::nullopt;
    if (!slide) {
        return;
    }
    ProjectModel& model = bridge_.model();
    // Showing another look saves first and starts a new history.
    const std::optional<std::string> id = looks_[static_cast<std::size_t>(cell->row)].id;
    const std::string slideID = slide->id;
    // The look comes before the selection, so that the slide is selected in the look it belongs
    // to.
    model.showVariant(id);
    model.setSelection(slideID);
    if (model.mode() != ProjectModel::Mode::slide) {
        model.setMode(ProjectModel::Mode::slide);
    }
}

// Handles tooltips by position, since numbers and thumbnails are painted and have no widgets of
// their own to carry one. The other events must reach the base class, which also passes them on to
// the mouse and paint handlers.
bool LooksBoard::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) {
        return ZoomContent::event(event);
    }
    const auto* help = static_cast<QHelpEvent*>(event);
    QString text;
    if (const std::optional<int> column = numberAt(help->pos())) {
        text = QStringLiteral("Compare slide %1 alone, larger").arg(*column + 1);
    } else if (const std::optional<Cell> cell = cellAt(help->pos()); cell && slideAt(*cell)) {
        text = QStringLiteral("Double-click to edit this slide in %1")
                   .arg(looksText(looks_[static_cast<std::size_t>(cell->row)].name));
    }
    if (text.isEmpty()) {
        QToolTip::hideText();
        // An ignored tooltip event lets Qt offer it to the parent widget, even though true is
        // returned.
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), text, this);
    }
    return true;
}

// Builds the fixed widgets once; whatever depends on the looks is filled in by rebuild. That is
// why rebuild comes last, as it uses the header, the scroll area, the board and the empty panel
// without checking for null.
LooksView::LooksView(ModelBridge& bridge, Runtime& runtime, RenderService& service,
                     ImageMemory& memory, QWidget* parent)
    : QWidget(parent), bridge_(bridge) {
    setObjectName(QStringLiteral("looksView"));
    header_ = new QWidget(this);
    auto* line = new QHBoxLayout(header_);
    line->setContentsMargins(28, 18, 28, 10);
    line->setSpacing(12);
    title_ = new QLabel(header_);
    title_->setObjectName(QStringLiteral("looksTitle"));
    title_->setFont(ViewStyle::pixelFont(title_->font(), 13, QFont::DemiBold));
    note_ = new QLabel(header_);
    note_->setObjectName(QStringLiteral("looksNote"));
    note_->setFont(ViewStyle::pixelFont(note_->font(), 12));
    const int limit = Project::storeTreatmentLimit;
    note_->setText(QStringLiteral("Stores test %1 looks at a time").arg(limit));
    note_->setToolTip(QStringLiteral("App Store and Google Play test at most %1 looks against the "
                                     "original. Looks past that need a second test.")
                          .arg(limit));
    // Holds the buttons for the slide positions. It starts empty, and rebuild fills its layout
    // while one position is being compared.
    numbers_ = new QWidget(header_);
    numbers_->setObjectName(QStringLiteral("looksSlideNumbers"));
    auto* numberLine = new QHBoxLayout(numbers_);
    numberLine->setContentsMargins(0, 0, 0, 0);
    numberLine->setSpacing(2);
    picker_ = new SegmentedControl(header_);
    picker_->setObjectName(QStringLiteral("looksCompare"));
    picker_->setAccessibleName(QStringLiteral("Compare"));
    picker_->addSegment(QStringLiteral("All Slides"));
    picker_->addSegment(QStringLiteral("One Slide"));
    connect(picker_, &SegmentedControl::activated, this, &LooksView::chooseComparison);
    line->addWidget(title_);
    line->addWidget(note_);
    // The stretch pushes the numbers and the picker to the right end, away from the title and the
    // note.
    line->addStretch();
    line->addWidget(numbers_);
    line->addWidget(picker_);

    scroll_ = new ZoomScrollArea(bridge, runtime, ProjectModel::Mode::looks, this);
    board_ = new LooksBoard(bridge, runtime, service, memory);
    scroll_->setContent(board_);
    connect(board_, &LooksBoard::promotionAsked, this, &LooksView::promote);

    empty_ = new PromptPanel("rectangle.grid.1x2", QStringLiteral("No looks to compare yet"), 380,
                             QStringLiteral("Add a Look"), this);
    connect(&empty_->button(), &QPushButton::clicked, this, &LooksView::addLook);

    connect(&bridge_, &ModelBridge::fieldChanged, this, &LooksView::fieldChanged);
    rebuild();
}

LooksView::~LooksView() = default;

// The focus counts from zero, the text from one: focus 0 reads "Slide 1 in every look".
QString LooksView::title(std::optional<int> focus) {
    if (!focus) {
        return QStringLiteral("Every look, side by side");
    }
    return QStringLiteral("Slide %1 in every look").arg(*focus + 1);
}

// Fields that change the looks, the thumb's shape or a text lead to a full rebuild. The selection
// moves just the outline, so a repaint is enough and the row headers stay as they are. Other
// fields are ignored.
void LooksView::fieldChanged(Field field) {
    switch (field) {
        case Field::project:
        case Field::variantID:
        case Field::looksRevision:
        case Field::looksFocus:
        case Field::targetID:
        case Field::agentName:
            rebuild();
            break;
        case Field::selection:
            board_->update();
            break;
        default:
            break;
    }
}

// Derives everything shown from the model and the view's present size, so it can be called at any
// time and as often as needed. With fewer than two looks there is nothing to compare, and the
// empty panel takes the scroll area's place.
void LooksView::rebuild() {
    const ProjectModel& model = bridge_.model();
    std::vector<ProjectModel::Look> looks = model.looks();
    const std::optional<int>& focus = model.looksFocus();
    const bool comparing = looks.size() > 1;
    title_->setText(title(focus));
    // The base is not counted against the limit, hence the added one: with a limit of 3 the note
    // appears from the fifth look on.
    note_->setVisible(looks.size() > static_cast<std::size_t>(Project::storeTreatmentLimit) + 1);
    picker_->setVisible(comparing);
    picker_->setCurrentIndex(focus ? 1 : 0);

    // A click on one of these buttons can lead here, so they are not deleted at once. Hiding takes
    // them out of the row right away, but they remain children until the event loop deletes them.
    for (QPushButton* old : numbers_->findChildren<QPushButton*>()) {
        old->hide();
        old->deleteLater();
    }
    const int slideCount = LooksGeometry::slideCount(looks);
    numbers_->setVisible(comparing && focus.has_value() && slideCount > 0);
    if (comparing && focus) {
        for (int position = 0; position < slideCount; ++position) {
            auto* number = new QPushButton(QString::number(position + 1), numbers_);
            number->setFlat(true);
            number->setFixedSize(looksNumberWidth, looksNumberHeight);
            number->setFont(ViewStyle::pixelFont(number->font(), 11, QFont::DemiBold));
            // applyColors reads this property back, so it has to be set before the call below.
            number->setProperty(looksNumberChosen, position == *focus);
            connect(number, &QPushButton::clicked, this,
                    [this, position] { bridge_.model().setLooksFocus(position); });
            numbers_->layout()->addWidget(number);
            number->show();
        }
    }
    applyColors();

    // Applies the header's new visibilities and texts now instead of at the next layout request.
    header_->layout()->activate();
    scroll_->setVisible(comparing);
    empty_->setVisible(!comparing);
    if (!comparing) {
        empty_->setHint(
            QStringLiteral("Ask %1 for three looks to A/B test, like “a bold one, a calm one and "
                           "one about the outcome”. Screenshots and translations stay shared; "
                           "each look keeps only what it changes.")
                .arg(looksText(model.agentName())));
        // Clears the board too, so that no headers or pictures of earlier looks live on behind the
        // empty panel.
        board_->setLooks({}, std::nullopt, {});
        return;
    }
    const double aspect = LooksGeometry::aspect(model.editedTarget());
    // Taken before the looks are moved into the board, after which the local list can no longer be
    // counted on.
    const int entries = static_cast<int>(looks.size());
    // The height goes below zero in a view lower than the header. The thumb functions then answer
    // with their floors, 110 for the grid and 160 for one slide.
    const Size offered{double(width()), double(height() - LooksGeometry::headerHeight)};
    if (focus) {
        const Size thumb = LooksGeometry::singleThumb(offered, entries, aspect);
        const Size unit = LooksGeometry::singleUnit(thumb, entries);
        scroll_->setContentAlignment(Qt::AlignTop | Qt::AlignHCenter);
        // Margins go in apart from the unit because they keep their size at every zoom, while the
        // unit is the content's size at zoom 1.
        scroll_->setFixed(LooksGeometry::singleInsets);
        scroll_->setUnit(QSizeF(unit.width, unit.height));
        board_->setLooks(std::move(looks), focus, thumb);
    } else {
        const int columns = LooksGeometry::columns(slideCount);
        const Size thumb = LooksGeometry::gridThumb(offered, entries, columns, aspect);
        const Size unit = LooksGeometry::gridUnit(thumb, entries, columns);
        scroll_->setContentAlignment(Qt::AlignTop | Qt::AlignLeft);
        scroll_->setFixed(LooksGeometry::gridInsets);
        scroll_->setUnit(QSizeF(unit.width, unit.height));
        board_->setLooks(std::move(looks), std::nullopt, thumb);
    }
    // Comes last, when the margins, the unit and the board's content all belong to the same
    // layout.
    scroll_->refresh();
}

// Style sheets hold colours as fixed text, so they have to be written again after the palette
// changes as well as after new buttons are made.
void LooksView::applyColors() {
    ViewStyle::setTextColor(*note_, Brand::ink2(), palette());
    for (QPushButton* number : numbers_->findChildren<QPushButton*>()) {
        const bool chosen = number->property(looksNumberChosen).toBool();
        const QColor ink = chosen ? QColor(Qt::white) : Brand::ink2().resolved(palette());
        const QColor back = chosen ? Brand::magenta().resolved(palette()) : QColor(Qt::transparent);
        // The background needs the form with alpha: transparent becomes #00000000, where the short
        // form would give #000000, an opaque black. The radius of 9 is half the button's height of
        // 18, which makes its ends round.
        number->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: "
                                             "none; border-radius: 9px; padding: 0; }")
                                  .arg(ink.name(), back.name(QColor::HexArgb)));
    }
}

void LooksView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
    QWidget::changeEvent(event);
}

// Segment 0 is the grid, any other the single view. The single view opens at the selected slide's
// position in the project being shown, or at the first position when the selection matches none of
// its slides.
void LooksView::chooseComparison(int segment) {
    ProjectModel& model = bridge_.model();
    if (segment == 0) {
        model.setLooksFocus(std::nullopt);
        return;
    }
    int position = 0;
    const std::vector<Slide>& slides = model.project().slides;
    for (std::size_t index = 0; index < slides.size(); ++index) {
        if (model.selection() == slides[index].id) {
            position = static_cast<int>(index);
            break;
        }
    }
    model.setLooksFocus(position);
}

void LooksView::addLook() {
    ProjectModel& model = bridge_.model();
    // The variants are counted on the base project, which is the model's current project only
    // while no variant is shown.
    const Project& base = model.variantID() ? model.baseProject() : model.project();
    // The base counts as the first look, so with no variants the new one is called "Look 2", and
    // with two it is "Look 4".
    model.createVariant("Look " + std::to_string(base.variants.size() + 2));
}

void LooksView::promote(const std::string& id, const std::string& name) {
    // Held while the confirmation is up; gone whichever way it closes.
    promoting_ = std::pair(id, name);
    // The binding copies the pair, so the strings passed on depend neither on promoting_ nor on
    // the header that sent them.
    const auto [promotedID, promotedName] = *promoting_;
    confirmLookPromotion(bridge_.model(), promotedID, promotedName);
    promoting_.reset();
}

// The scroll area and the empty panel share the room below the header, as rebuild shows one of
// them at a time. The height is kept from going negative in a very low view.
void LooksView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int headerHeight = static_cast<int>(LooksGeometry::headerHeight);
    header_->setGeometry(0, 0, width(), headerHeight);
    scroll_->setGeometry(0, headerHeight, width(), std::max(0, height() - headerHeight));
    empty_->setGeometry(0, headerHeight, width(), std::max(0, height() - headerHeight));
    // The thumb is fitted to the view's size, so each resize needs a new one. This comes after the
    // geometry is set, so that the scroll area already has its new size when it is refreshed.
    rebuild();
}

}  // namespace kelto::app
