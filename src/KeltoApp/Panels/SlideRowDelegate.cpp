/*
 * Paints the slide list one row at a time: spread band, then the platform's selection panel, then
 * marker, thumbnail and a column of text lines. Section rows get a height from sizeHint but are
 * not painted. A thumbnail's source and painter are made during the first paint of its row and
 * cached by board id; after that the source's signals refresh the painter and ask for a repaint of
 * that one row. The cache shrinks only through forgetGone, which therefore has to run after boards
 * leave the project. Text is first gathered as a list of measured lines and then drawn centred in
 * its column.
 */
#include "KeltoApp/Panels/SlideRowDelegate.hpp"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "KeltoKit/Platform/Drawing/ContinuousRect.hpp"

#include "KeltoApp/Canvas/SlideImagePainter.hpp"
#include "KeltoApp/Canvas/SlideImageSource.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Panels/SlideListModel.hpp"
#include "KeltoApp/Panels/SlideRowText.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/Icons.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto::app {
namespace {

// Across a slide's row these add up to 10 margin, 14 marker, 10 gap, 44 thumbnail and 10 gap, so
// its text starts 88 from the left edge. A creative's wider thumbnail, 64, moves that to 108. Text
// ends 10 before the right edge in both.
constexpr double rowPadding = 4;
constexpr double sideMargin = 10;
constexpr double markerWidth = 14;
constexpr double spacing = 10;
constexpr double lineGap = 2;
constexpr double thumbRadius = 5;
// Shared by titleHeight, which caps a title, and sizeHint, which reserves its room; the two must
// agree or a full title would not fit its row.
constexpr int titleLines = 2;

// Pixel sizes are whole numbers in Qt, so a fractional size is rounded half up: 9.5 becomes 10 and
// 12.5 becomes 13. The tracking is extra space in pixels after each character.
QFont rowFont(double size, QFont::Weight weight, double tracking = 0) {
    QFont font = QApplication::font();
    font.setPixelSize(static_cast<int>(std::round(size)));
    font.setWeight(weight);
    if (tracking != 0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    }
    return font;
}

QFont captionFont() {
    return rowFont(9.5, QFont::DemiBold, 0.6);
}
QFont titleFont() {
    return rowFont(12.5, QFont::Medium);
}
QFont agentFont() {
    return rowFont(10, QFont::DemiBold);
}

QString rowText(const std::string& text) {
    return QString::fromStdString(text);
}

QPainterPath roundedPath(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The height of a title of at most two lines in `width`.
double titleHeight(const QString& title, double width) {
    // The box is 10,000 high so that only the width limits the wrapping. What goes beyond the cap
    // is not shortened with an ellipsis here; drawLines clips it.
    const QFontMetricsF metrics(titleFont());
    const QRectF bounds =
        metrics.boundingRect(QRectF(0, 0, width, 1e4), Qt::TextWordWrap | Qt::AlignLeft, title);
    return std::min(bounds.height(), metrics.lineSpacing() * titleLines);
}

// The lines of a row's text column, measured and then drawn from one list.
struct TextLine {
    QString text;
    QFont font;
    QColor color;
    // Drawn as a square as high as the line, before the text; a null icon takes no room.
    QIcon icon;
    // Has to be filled in by whoever builds the line, since both the centring and the step to the
    // next line rely on it.
    double height = 0;
    // A wrapping line is clipped to its height and shows no suffix; the others are elided to one
    // line.
    bool wraps = false;
    // A label after the text, 5 points on: a creative's motion length.
    QIcon suffixIcon;
    QString suffix;
};

// Sums the heights and puts a gap between neighbours but not after the last: lines of 12 and 30
// give 12 + 30 + 2 = 44.
double columnHeight(const std::vector<TextLine>& lines) {
    double height = 0;
    for (const TextLine& line : lines) {
        height += line.height;
    }
    // The size is unsigned, so without the floor of 1 an empty list would wrap around to a huge
    // number of gaps instead of none.
    return height + lineGap * static_cast<double>(std::max<std::size_t>(lines.size(), 1) - 1);
}

// Centres the whole block on the column's middle and then walks down. The column's height sets
// only that middle; lines taller together than the column would stick out equally above and below.
void drawLines(QPainter& painter, const std::vector<TextLine>& lines, QRectF column) {
    double y = column.center().y() - columnHeight(lines) / 2;
    for (const TextLine& line : lines) {
        painter.setFont(line.font);
        painter.setPen(line.color);
        double x = column.left();
        if (!line.icon.isNull()) {
            const double side = line.height;
            line.icon.paint(&painter, QRect(static_cast<int>(x), static_cast<int>(y),
                                            static_cast<int>(side), static_cast<int>(side)));
            x += side + 3;
        }
        const QRectF box(x, y, column.right() - x, line.height);
        if (line.wraps) {
            // The clip would otherwise stay on the painter and cut off the lines drawn after this
            // one.
            painter.save();
            painter.setClipRect(box);
            painter.drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, line.text);
            painter.restore();
        } else {
            const QFontMetricsF metrics(line.font);
            double suffixWidth = 0;
            // Room kept free for the suffix: 5 before its icon, the icon, 2 after it, and the
            // text. The icon is counted at full line height though it is drawn at 0.8 of it, so a
            // 10 high line keeps 2 to spare.
            if (!line.suffix.isEmpty()) {
                suffixWidth = 5 + line.height + 2 + metrics.horizontalAdvance(line.suffix);
            }
            // The main text gives way first, so the suffix stays readable in a narrow column. The
            // floor at zero covers a column narrower than the suffix itself.
            const QString shown = metrics.elidedText(line.text, Qt::ElideRight,
                                                     std::max(0.0, box.width() - suffixWidth));
            painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, shown);
            if (!line.suffix.isEmpty()) {
                // Measured from the elided text, so the suffix follows right behind the words
                // rather than sitting at the column's edge.
                const double iconX = box.left() + metrics.horizontalAdvance(shown) + 5;
                const int side = static_cast<int>(std::round(line.height * 0.8));
                line.suffixIcon.paint(
                    &painter, QRect(static_cast<int>(iconX),
                                    static_cast<int>(y + (line.height - side) / 2), side, side));
                painter.drawText(
                    QRectF(iconX + side + 2, y, box.right() - iconX - side - 2, line.height),
                    Qt::AlignLeft | Qt::AlignVCenter, line.suffix);
            }
        }
        y += line.height + lineGap;
    }
}

// Leaves the suffix empty; paintCreative adds one afterwards.
TextLine captionLine(const QString& text, const QColor& color, const QIcon& icon = {}) {
    return {text, captionFont(), color, icon, QFontMetricsF(captionFont()).height(), false};
}

}  // namespace

// Lives on the heap, so the raw pointer that the signal handlers in picture() hold stays good
// until the cache entry is erased. The source delivers images and the painter draws what it was
// last shown.
struct SlideRowDelegate::Picture {
    std::unique_ptr<SlideImageSource> source;
    std::unique_ptr<SlideImagePainter> painter;
};

SlideRowDelegate::SlideRowDelegate(SlideListModel& rows, ModelBridge& bridge, Runtime& runtime,
                                   RenderService& service, ImageMemory& memory, QObject* parent)
    : QStyledItemDelegate(parent),
      rows_(rows),
      bridge_(bridge),
      runtime_(runtime),
      service_(service),
      memory_(memory) {}

// Defined here because Picture is incomplete in the header, and destroying the map of unique
// pointers needs the full type.
SlideRowDelegate::~SlideRowDelegate() = default;

// A call that names no board has an empty slide, which equals no id, so it marks no row.
bool SlideRowDelegate::isAgentBusy(const ProjectModel& model, const std::string& id) {
    const std::optional<ActivityEvent> action = model.currentAgentAction();
    return action && action->slide == id;
}

bool SlideRowDelegate::isMarked(const ProjectModel& model, const std::string& id) {
    return isAgentBusy(model, id) || model.agentTouched().contains(id);
}

// Looks up without inserting, unlike picture(), so asking never starts a rendering. The pointer is
// good until forgetGone drops the board.
SlideImageSource* SlideRowDelegate::pictureSource(const std::string& id) const {
    const auto found = pictures_.find(id);
    return found == pictures_.end() ? nullptr : found->second->source.get();
}

// Erasing an entry destroys its source, which also disconnects the handlers that point at the
// entry.
void SlideRowDelegate::forgetGone() {
    const Project& project = bridge_.model().project();
    std::erase_if(pictures_, [&](const auto& entry) { return !project.board(entry.first); });
}

// Returns the cached entry when there is one; slide and creative matter only on the first call for
// an id, when they shape the request.
SlideRowDelegate::Picture& SlideRowDelegate::picture(const std::string& id, const Slide& slide,
                                                     bool creative) const {
    std::unique_ptr<Picture>& entry = pictures_[id];
    if (entry) {
        return *entry;
    }
    entry = std::make_unique<Picture>();
    // Painting is const in Qt's interface, while connecting and emitting need a mutable object.
    // The cache itself is declared mutable for the same reason.
    auto* self = const_cast<SlideRowDelegate*>(this);
    // Holds the id and not an index, as rows may have moved by the time a picture arrives; the
    // index is looked up when the signal is sent.
    const auto repaint = [self, id] { emit self->rowPictureChanged(self->rows_.indexOf(id)); };
    entry->painter = std::make_unique<SlideImagePainter>(runtime_, repaint);
    entry->source = std::make_unique<SlideImageSource>(bridge_, runtime_, service_, memory_);
    Picture* made = entry.get();
    // Both handlers are connected before setRequest, so a signal sent during the request is not
    // missed. Only an arrival passes true to the painter; a changed key and the first showing pass
    // false.
    connect(made->source.get(), &SlideImageSource::keyChanged, self, [made, repaint] {
        made->painter->show(made->source->displayed(), false);
        repaint();
    });
    connect(made->source.get(), &SlideImageSource::arrived, self, [made, repaint] {
        made->painter->show(made->source->displayed(), true);
        repaint();
    });
    made->source->setRequest({.slide = slide,
                              .scale = creative ? creativeThumbScale : slideThumbScale,
                              .fill = creative});
    // Hands over whatever the source already has. No repaint is asked for, because the caller is
    // painting this very row.
    made->painter->show(made->source->displayed(), false);
    return *made;
}

// Gives the fixed width of 44 the proportions of the edited target, rounded up: a target of 1290
// by 2796 yields 95.4, so 96. A target without a usable size gets a square. All slide rows share
// this height.
double SlideRowDelegate::slideThumbHeight() const {
    const StoreTarget target = bridge_.model().editedTarget();
    if (target.width <= 0 || target.height <= 0) {
        return slideThumbWidth;
    }
    return std::ceil(slideThumbWidth * target.height / target.width);
}

QSize SlideRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const std::optional<SlideListModel::Section> section = rows_.sectionOf(index);
    // The option's rectangle can be empty when a view asks for sizes, hence the minimum width.
    const int width = std::max(option.rect.width(), 200);
    if (!section) {
        return {width, sectionRowHeight};
    }
    const double thumb = *section == SlideListModel::Section::slides ? slideThumbHeight()
                                                                     : creativeThumbSize.height();
    // The text column at its tallest: two caption lines, two title lines and
    // the agent label.
    const double text = 2 * QFontMetricsF(captionFont()).height() +
                        titleLines * QFontMetricsF(titleFont()).lineSpacing() +
                        QFontMetricsF(agentFont()).height() + 3 * lineGap;
    // The taller of picture and text decides, plus padding above and below: with a thumbnail of 96
    // and shorter text the row is 104 high. The title counts as one entry of two lines, which is
    // why four entries have three gaps.
    return {width, static_cast<int>(std::ceil(std::max(thumb, text) + 2 * rowPadding))};
}

void SlideRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const std::optional<SlideListModel::Section> section = rows_.sectionOf(index);
    const std::optional<std::string> id = rows_.idOf(index);
    if (!section || !id) {
        return;  // the section rows are headers of widgets
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (*section == SlideListModel::Section::slides) {
        if (const auto band =
                SlideRowText::spreadBand(bridge_.model().project(), *id, QRectF(option.rect))) {
            // The band is filled before the panel, so that a selected row's highlight covers the
            // tint.
            QColor tint = Brand::magenta().resolved(option.palette);
            tint.setAlphaF(static_cast<float>(SlideRowText::bandOpacity));
            painter->fillPath(SlideRowText::bandPath(*band), tint);
        }
    }
    // Selection and focus as the platform draws them, over the band.
    QStyleOptionViewItem panel = option;
    // Takes the state and background from the model. The text is emptied because the row draws its
    // own.
    initStyleOption(&panel, index);
    panel.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);
    if (*section == SlideListModel::Section::slides) {
        paintSlide(*painter, option, index, *id);
    } else {
        paintCreative(*painter, option, *id);
    }
    painter->restore();
}

void SlideRowDelegate::paintThumbnail(QPainter& painter, const QRectF& frame, Picture& picture,
                                      bool fill, bool marked, const QPalette& palette) const {
    const QPainterPath shape = roundedPath(frame, thumbRadius);
    const QColor magenta = Brand::magenta().resolved(palette);
    if (marked) {
        // The glow: rings of fading magenta around the frame, about 6 points.
        for (int ring = 6; ring >= 1; --ring) {
            QColor glow = magenta;
            // Ring 6 is the widest and faintest, 12 wide at about 0.02 opacity; ring 1 is 2 wide
            // at about 0.13. All are centred on the frame's outline, so they overlap and grow
            // denser towards it. The picture is then drawn over their inner halves.
            glow.setAlphaF(static_cast<float>(0.45 * (1.0 - ring / 7.0) / 3.0));
            painter.setPen(QPen(glow, ring * 2.0));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(shape);
        }
    }
    // Only the picture is clipped to the rounded shape; the border below is drawn with the earlier
    // clip restored.
    painter.save();
    painter.setClipPath(shape);
    picture.painter->paint(painter, frame, picture.source->aspect(), fill, palette);
    painter.restore();
    QColor border = marked ? magenta : Brand::rule().resolved(palette);
    if (!marked) {
        border.setAlphaF(0.7F);
    }
    // The border's outline is moved in by half its width so the stroke stays inside the frame, and
    // the radius shrinks by as much to keep the corners parallel: a marked frame uses inset 1 and
    // radius 4.
    const double width = marked ? 2 : 0.5;
    painter.setPen(QPen(border, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedPath(frame.adjusted(width / 2, width / 2, -width / 2, -width / 2),
                                 thumbRadius - width / 2));
}

void SlideRowDelegate::paintSlide(QPainter& painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index, const std::string& id) const {
    const ProjectModel& model = bridge_.model();
    const Project& project = model.project();
    const int position = index.row();
    // The content comes from the row's position and the cached picture from the id, so both must
    // name the same slide. A row beyond the project's slides keeps just its panel.
    if (position >= static_cast<int>(project.slides.size())) {
        return;
    }
    const Slide& slide = project.slides[static_cast<std::size_t>(position)];
    const QRectF row(option.rect);
    const QPalette& palette = option.palette;
    const QColor secondary = Brand::ink2().resolved(palette);
    const QColor magenta = Brand::magenta().resolved(palette);

    const QRectF marker(row.left() + sideMargin, row.top(), markerWidth, row.height());
    painter.setFont(rowFont(11, QFont::DemiBold));
    painter.setPen(secondary);
    painter.drawText(marker, Qt::AlignRight | Qt::AlignVCenter, QString::number(position + 1));

    const double thumbHeight = slideThumbHeight();
    const QRectF thumb(marker.right() + spacing, row.center().y() - thumbHeight / 2,
                       slideThumbWidth, thumbHeight);
    paintThumbnail(painter, thumb, picture(id, slide, false), false, isMarked(model, id), palette);

    // In a row 300 wide the column runs from 88 to 290, so titles wrap at 202.
    const QRectF column(thumb.right() + spacing, row.top() + rowPadding,
                        row.right() - sideMargin - thumb.right() - spacing,
                        row.height() - 2 * rowPadding);
    // The order of this list is the order on screen. An absent label or eyebrow leaves no gap, as
    // drawLines centres what is there.
    std::vector<TextLine> lines;
    if (const auto label = SlideRowText::spreadLabel(project, id)) {
        lines.push_back(captionLine(rowText(*label), magenta, Icons::icon("rectangle.split.2x1")));
    }
    if (const auto eyebrow = SlideRowText::eyebrow(slide, model.locale())) {
        lines.push_back(captionLine(rowText(*eyebrow), secondary));
    }
    const QString title = rowText(SlideRowText::slideTitle(slide, model.locale()));
    lines.push_back({title,
                     titleFont(),
                     Brand::ink().resolved(palette),
                     {},
                     titleHeight(title, column.width()),
                     true});
    // Narrower than the mark: a board the agent has merely touched keeps its glow but shows no
    // name.
    if (isAgentBusy(model, id)) {
        lines.push_back({rowText(model.agentName()), agentFont(), magenta, Icons::icon("sparkle"),
                         QFontMetricsF(agentFont()).height(), false});
    }
    drawLines(painter, lines, column);
}

void SlideRowDelegate::paintCreative(QPainter& painter, const QStyleOptionViewItem& option,
                                     const std::string& id) const {
    const ProjectModel& model = bridge_.model();
    const std::optional<Creative> creative = model.project().creative(id);
    // Looked up by id, not by row; a creative that is gone leaves the bare panel.
    if (!creative) {
        return;
    }
    const QRectF row(option.rect);
    const QPalette& palette = option.palette;
    const QColor secondary = Brand::ink2().resolved(palette);
    const QColor magenta = Brand::magenta().resolved(palette);

    const QRectF marker(row.left() + sideMargin, row.top(), markerWidth, row.height());
    const QIcon symbol = Icons::icon(SlideRowText::canvasSymbol(*creative));
    const int side = static_cast<int>(std::round(markerWidth));
    symbol.paint(&painter, QRect(static_cast<int>(marker.left()),
                                 static_cast<int>(marker.center().y() - side / 2.0), side, side));

    const QRectF thumb(marker.right() + spacing, row.center().y() - creativeThumbSize.height() / 2,
                       creativeThumbSize.width(), creativeThumbSize.height());
    paintThumbnail(painter, thumb, picture(id, creative->slide, true), true, isMarked(model, id),
                   palette);

    const QRectF column(thumb.right() + spacing, row.top() + rowPadding,
                        row.right() - sideMargin - thumb.right() - spacing,
                        row.height() - 2 * rowPadding);
    std::vector<TextLine> lines{
        captionLine(rowText(SlideRowText::canvasName(*creative)), secondary)};
    // Has to come before the title is added, while the caption is still the last line: the suffix
    // is attached to that one.
    if (const auto length = SlideRowText::motionLength(*creative)) {
        lines.back().suffixIcon = Icons::icon("play.fill");
        lines.back().suffix = rowText(*length);
    }
    const std::optional<std::string> title = SlideRowText::creativeTitle(*creative, model.locale());
    // A creative without any text gets a placeholder in the quieter colour, so it is not taken for
    // a real title.
    const QString shown = title ? rowText(*title) : tr("Picture only");
    lines.push_back({shown,
                     titleFont(),
                     title ? Brand::ink().resolved(palette) : secondary,
                     {},
                     titleHeight(shown, column.width()),
                     true});
    if (isAgentBusy(model, id)) {
        lines.push_back({rowText(model.agentName()), agentFont(), magenta, Icons::icon("sparkle"),
                         QFontMetricsF(agentFont()).height(), false});
    }
    drawLines(painter, lines, column);
}

}  // namespace kelto::app
