/*
 * Supplies the pieces that describe one look in the comparison, in two forms: functions that paint
 * on a given QPainter, and a header widget built from labels and buttons. Both take the badge's
 * wording and tint from badge and badgeColor, so that they agree. The header reads the look and
 * the model once, in its constructor; its texts and its "Editing" mark stay as they were then, and
 * only its colours are made again when the palette changes. Its buttons either act on the model or
 * emit a signal that asks for the look to become the base.
 */
#include "KeltoApp/Canvas/LookLabels.hpp"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

#include "KeltoKit/Model/Project.hpp"

#include "KeltoApp/Canvas/BoardItem.hpp"
#include "KeltoApp/Canvas/CanvasFont.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"
#include "KeltoApp/UIKit/ViewStyle.hpp"

namespace kelto::app {

namespace {

// Rounded to whole pixels where the font is made, so 10.5 becomes 11.
constexpr double lookBadgePixels = 10.5;
// These paddings and the corner are repeated as literals in the badge style sheet of
// LookRowHeader::applyColors; both must change together for the painted badge and the label to
// match.
constexpr double lookBadgePaddingX = 6;
constexpr double lookBadgePaddingY = 3;
constexpr double lookBadgeCorner = 4;
constexpr double lookBrokenCorner = 12;
constexpr double lookBrokenPadding = 12;
constexpr double lookBrokenSpacing = 6;
constexpr int lookBrokenSymbolPixels = 13;

QString lookText(const std::string& text) {
    return ViewStyle::qtText(text);
}

// A label in the secondary ink at a pixel size.
QLabel* lookCaption(const QString& text, double pixels, QFont::Weight weight, QWidget* parent) {
    // The ink is set later, by LookRowHeader::applyColors.
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // Half sizes round up: 11.5 gives a 12-pixel font.
    label->setFont(
        ViewStyle::pixelFont(label->font(), static_cast<int>(std::round(pixels)), weight));
    return label;
}

QPushButton* lookLink(const QString& text, const QString& help, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(help);
    button->setFont(ViewStyle::pixelFont(button->font(), 12, QFont::Medium));
    // Without border and padding the text lines up with the labels above it. The text colour is
    // left out here, since tintLookLink sets it through the palette.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));
    return button;
}

// The link's text in magenta as seen on the palette it inherits.
void tintLookLink(QPushButton& button, const QPalette& inherited) {
    // Starts from the button's own palette so that only the text colour is replaced.
    QPalette colors = button.palette();
    colors.setColor(QPalette::ButtonText, Brand::magenta().resolved(inherited));
    button.setPalette(colors);
}

}  // namespace

namespace LookLabels {

// Rows count from 1 after the base, while treatment names count from 0, so row 1 takes name 0. The
// limit is inclusive: were it 3, row 3 would be the last treatment, and row 4 would keep its name
// but lose the treatment colour and get the other help text.
Badge badge(int row) {
    const int limit = Project::storeTreatmentLimit;
    if (row <= 0) {
        return {QStringLiteral("Original"), false,
                QStringLiteral("The base: what the store shows everyone else during a test")};
    }
    const QString name = lookText(Project::treatmentName(row - 1));
    if (row <= limit) {
        return {name, true, QStringLiteral("A treatment in a store A/B test")};
    }
    return {name, false,
            QStringLiteral("Stores test %1 treatments at a time; this one needs a second test")
                .arg(limit)};
}

QColor badgeColor(const Badge& badge, const QPalette& palette) {
    return (badge.isTreatment ? Brand::magenta() : Brand::ink2()).resolved(palette);
}

// Measuring, painting and the header's label all use this font; a different one in any of them
// would make the box and the text disagree.
QFont badgeFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(static_cast<int>(std::round(lookBadgePixels)));
    font.setWeight(QFont::DemiBold);
    return font;
}

// Padding counts on both sides: text 50 wide and 14 high gives a badge of 62 by 20.
QSizeF badgeSize(const Badge& badge) {
    const QFontMetricsF metrics(badgeFont());
    return {metrics.horizontalAdvance(badge.text) + 2 * lookBadgePaddingX,
            metrics.height() + 2 * lookBadgePaddingY};
}

// The painter's font and pen are not restored afterwards, so a caller that goes on drawing sets
// its own.
void paintBadge(QPainter& painter, QPointF topLeft, const Badge& badge, const QPalette& palette) {
    const QRectF box(topLeft, badgeSize(badge));
    QColor tint = badgeColor(badge, palette);
    // A copy, so that only the background becomes faint and the text keeps the full tint.
    QColor fill = tint;
    fill.setAlphaF(0.12f);
    painter.fillPath(continuousOutline(box, lookBadgeCorner), fill);
    painter.setFont(badgeFont());
    painter.setPen(tint);
    painter.drawText(box, Qt::AlignCenter, badge.text);
}

bool isShown(const ProjectModel::Look& look, const ProjectModel& model) {
    return look.id == model.variantID();
}

QString summary(const ProjectModel::Look& look, const ProjectModel& model) {
    // The base has no id, so it gets a fixed sentence; the check also guards the dereference
    // below.
    if (!look.id) {
        return QStringLiteral("What every look starts from");
    }
    return lookText(model.changesSummary(*look.id));
}

// Lets QTextLayout find the breaks and copies the text of each line. A reason that needs six lines
// gives the first three as laid out and a fourth that holds everything from its start on,
// shortened to the width. An empty reason or a width of zero or less gives no lines, which
// paintBroken takes as nothing to show.
QStringList reasonLines(const QString& reason, const QFont& font, double width) {
    QStringList lines;
    if (reason.isEmpty() || width <= 0) {
        return lines;
    }
    QTextLayout layout(reason, font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set first: it decides how much text the line holds and where the
        // next one starts.
        line.setLineWidth(width);
        // Three lines are already stored at this point. The rest is simplified so that line breaks
        // inside it become spaces and it stays on one line; if it fits, no ellipsis is added.
        if (lines.size() == brokenReasonLines - 1) {
            // The last line shown takes the rest, cut with an ellipsis.
            lines.append(QFontMetricsF(font).elidedText(reason.mid(line.textStart()).simplified(),
                                                        Qt::ElideRight, width));
            break;
        }
        // Drops the space at which the line was broken, which would shift the centred text.
        lines.append(reason.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

// Measures the whole block first, then paints it from top to bottom, centred in the padded area.
// The painter's state is saved and restored, so the caller's pen, brush and font survive.
void paintBroken(QPainter& painter, const QRectF& rect, const ProjectModel::Look& look,
                 const std::string& agentName, const QPalette& palette) {
    painter.save();
    QColor edge = Brand::magenta().resolved(palette);
    edge.setAlphaF(0.6f);
    QPen dashed(edge, 1);
    // Dash lengths are in pen widths; at width 1 that is 4 drawn and 4 left open.
    dashed.setDashPattern({4, 4});
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(continuousOutline(rect.adjusted(0.5, 0.5, -0.5, -0.5), lookBrokenCorner));

    const QRectF inner =
        rect.adjusted(lookBrokenPadding, lookBrokenPadding, -lookBrokenPadding, -lookBrokenPadding);
    const QFont title = canvasFont(12, QFont::DemiBold);
    const QFont small = canvasFont(11, QFont::Normal);
    const QString heading = QStringLiteral("This look can't be drawn");
    // A look without an error text gives an empty list, and both the lines and the gap after them
    // are then left out.
    const QStringList reason =
        reasonLines(lookText(look.error.value_or(std::string())), small, inner.width());
    const QString ask =
        QStringLiteral("Ask %1 to fix it, or delete it. Exports stop until it draws.")
            .arg(lookText(agentName));
    const QFontMetricsF titleMetrics(title);
    const QFontMetricsF smallMetrics(small);
    // The height of 1000 only gives the text room to wrap; just the resulting height is used.
    const QRectF askBox = smallMetrics.boundingRect(QRectF(0, 0, inner.width(), 1000),
                                                    Qt::AlignHCenter | Qt::TextWordWrap, ask);
    // With a title of 15, two reason lines of 13 and a request of 26 this is 15 + 6 + (26 + 6) +
    // 26 = 79. Each part added here must match a step of y below, or the block is no longer
    // centred.
    const double height =
        titleMetrics.height() + lookBrokenSpacing +
        (reason.isEmpty() ? 0 : reason.size() * smallMetrics.lineSpacing() + lookBrokenSpacing) +
        askBox.height();
    double y = inner.center().y() - height / 2;

    // Symbol, a gap of 6 and heading are centred as one piece, so the width covers all three.
    const double headingWidth =
        lookBrokenSymbolPixels + 6 + titleMetrics.horizontalAdvance(heading);
    const double left = inner.center().x() - headingWidth / 2;
    const QColor ink = Brand::ink().resolved(palette);
    painter.drawPixmap(QPointF(left, y + (titleMetrics.height() - lookBrokenSymbolPixels) / 2),
                       ViewStyle::symbol("exclamationmark.triangle", lookBrokenSymbolPixels, ink));
    painter.setFont(title);
    painter.setPen(ink);
    // The box is wider than the heading by the symbol and the gap; the left alignment keeps the
    // text beside the symbol.
    painter.drawText(
        QRectF(left + lookBrokenSymbolPixels + 6, y, headingWidth, titleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, heading);
    y += titleMetrics.height() + lookBrokenSpacing;

    painter.setFont(small);
    painter.setPen(Brand::ink2().resolved(palette));
    for (const QString& line : reason) {
        painter.drawText(QRectF(inner.left(), y, inner.width(), smallMetrics.lineSpacing()),
                         Qt::AlignHCenter | Qt::AlignVCenter, line);
        y += smallMetrics.lineSpacing();
    }
    if (!reason.isEmpty()) {
        y += lookBrokenSpacing;
    }
    // Same width and flags as in the measurement above, so that the text wraps at the same places.
    painter.drawText(QRectF(inner.left(), y, inner.width(), askBox.height()),
                     Qt::AlignHCenter | Qt::TextWordWrap, ask);
    painter.restore();
}

}  // namespace LookLabels

LookRowHeader::LookRowHeader(ModelBridge& bridge, const ProjectModel::Look& look, int row,
                             QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("lookRowHeader"));
    const ProjectModel& model = bridge.model();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Together with the stretch at the end this keeps the header centred in a row taller than it
    // needs.
    column->addStretch();

    auto* title = new QHBoxLayout();
    title->setSpacing(6);
    name_ = lookCaption(lookText(look.name), 14, QFont::DemiBold, this);
    name_->setWordWrap(true);
    // At most two lines of the name show; what goes beyond them is cut off.
    name_->setMaximumHeight(2 * name_->fontMetrics().lineSpacing());
    title->addWidget(name_, 0);
    if (LookLabels::isShown(look, model)) {
        editing_ = lookCaption(QStringLiteral("Editing"), 10, QFont::DemiBold, this);
        editing_->setObjectName(QStringLiteral("lookEditing"));
        title->addWidget(editing_, 0);
    }
    title->addStretch();
    column->addLayout(title);

    // Kept as a member because applyColors needs to know later whether the badge is a treatment.
    shownBadge_ = LookLabels::badge(row);
    badge_ = new QLabel(shownBadge_.text, this);
    badge_->setObjectName(QStringLiteral("lookBadge"));
    badge_->setFont(LookLabels::badgeFont());
    badge_->setToolTip(shownBadge_.help);
    column->addWidget(badge_, 0, Qt::AlignLeft);

    summary_ = lookCaption(LookLabels::summary(look, model), 11.5, QFont::Normal, this);
    summary_->setWordWrap(true);
    summary_->setMaximumHeight(3 * summary_->fontMetrics().lineSpacing());
    column->addWidget(summary_);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(10);
    open_ = lookLink(QStringLiteral("Open"), QStringLiteral("Edit this look"), this);
    open_->setObjectName(QStringLiteral("lookOpen"));
    // The id is copied, as `look` is only a reference that may be gone by the time of the click.
    // The bridge is held by reference and must outlive the header. For the base the id is empty.
    connect(open_, &QPushButton::clicked, this, [&bridge, id = look.id] {
        ProjectModel& shown = bridge.model();
        shown.showVariant(id);
        if (shown.mode() != ProjectModel::Mode::slide) {
            shown.setMode(ProjectModel::Mode::slide);
        }
    });
    actions->addWidget(open_);
    // The base cannot be made the base again, so it has no such button and makeBase_ stays null.
    if (look.id) {
        makeBase_ = lookLink(QStringLiteral("Make Base…"),
                             QStringLiteral("Make this look your main screenshots, e.g. after it "
                                            "won a store test"),
                             this);
        makeBase_->setObjectName(QStringLiteral("lookMakeBase"));
        // Only emits the request, with copies of id and name; the model is not changed here.
        connect(makeBase_, &QPushButton::clicked, this,
                [this, id = *look.id, name = look.name] { emit promotionAsked(id, name); });
        actions->addWidget(makeBase_);
    }
    actions->addStretch();
    column->addLayout(actions);
    column->addStretch();
    // Comes last because it dereferences the labels and the open button without a check.
    applyColors();
}

// Resolves every tint on the header's own palette, since the children's palettes may already hold
// colours set by an earlier run.
void LookRowHeader::applyColors() {
    const QPalette& inherited = palette();
    ViewStyle::setTextColor(*name_, Brand::ink(), inherited);
    if (editing_ != nullptr) {
        ViewStyle::setTextColor(*editing_, Brand::magenta(), inherited);
    }
    ViewStyle::setTextColor(*summary_, Brand::ink2(), inherited);
    const QColor tint = LookLabels::badgeColor(shownBadge_, inherited);
    // A style sheet gives the label the rounded background and padding of paintBadge, with the
    // same 12 percent fill. The name of the tint carries no alpha, so the text is opaque.
    badge_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, 0.12);"
                                         " border-radius: 4px; padding: 3px 6px; }")
                              .arg(tint.name())
                              .arg(tint.red())
                              .arg(tint.green())
                              .arg(tint.blue()));
    tintLookLink(*open_, inherited);
    if (makeBase_ != nullptr) {
        tintLookLink(*makeBase_, inherited);
    }
}

// The colours are written into the children as fixed values, so they would stay in the old light
// or dark look if they were not set again here.
void LookRowHeader::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
    QWidget::changeEvent(event);
}

}  // namespace kelto::app
