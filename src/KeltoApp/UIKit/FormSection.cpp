/*
 * Stacks a header line, a painted rounded sheet and a caption in one vertical layout. Rows go into
 * a form layout installed on the sheet, which makes their widgets the sheet's children; the
 * visibility query relies on that. Colours come from the palette in two ways: the sheet resolves
 * its own at each paint, while the labels store a resolved copy that has to be set again when the
 * palette changes.
 */
#include "KeltoApp/UIKit/FormSection.hpp"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "KeltoApp/UIKit/Brand.hpp"

namespace kelto::app {
namespace {

constexpr int headerPixels = 11;
constexpr int captionPixels = 11;
constexpr int labelPixels = 12;
constexpr qreal sheetRadius = 8;
constexpr int sheetPadding = 10;
constexpr int rowSpacing = 8;
constexpr int headerSheetSpacing = 4;

// The rounded sheet behind the rows.
class Sheet final : public QWidget {
public:
    explicit Sheet(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Brand::rule().resolved(palette()), 1));
        painter.setBrush(Brand::sheet().resolved(palette()));
        // The 1-pixel pen is centred on the path, so the half-pixel inset keeps the whole line
        // inside the widget: at a width of 100 the path runs from 0.5 to 99.5 and the stroke
        // covers 0 to 100.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), sheetRadius,
                                sheetRadius);
    }

    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) {
            update();
        }
        QWidget::changeEvent(event);
    }
};

QFont pixelFont(const QFont& base, int pixels, QFont::Weight weight) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The brand's secondary ink, resolved against the palette the label
// inherits; set again whenever that palette changes.
void useSecondaryInk(QLabel& label, const QPalette& inherited) {
    QPalette colors = label.palette();
    // Sets the role for all colour groups, so a disabled label keeps this ink too.
    colors.setColor(QPalette::WindowText, Brand::ink2().resolved(inherited));
    label.setPalette(colors);
}

}  // namespace

// Members are initialised in the order the class declares them, so `sheet_` must stay declared
// before `form_`, which is built on it.
FormSection::FormSection(const QString& header, QWidget* parent)
    : QWidget(parent),
      header_(new QLabel(this)),
      headerDetail_(new QLabel(this)),
      headerRow_(new QHBoxLayout),
      sheet_(new Sheet(this)),
      form_(new QFormLayout(sheet_)),
      caption_(new QLabel(this)) {
    header_->setFont(pixelFont(font(), headerPixels, QFont::DemiBold));
    headerDetail_->setFont(pixelFont(font(), headerPixels, QFont::Normal));
    caption_->setFont(pixelFont(font(), captionPixels, QFont::Normal));
    caption_->setWordWrap(true);
    applySecondaryInk();

    form_->setContentsMargins(sheetPadding, sheetPadding, sheetPadding, sheetPadding);
    form_->setHorizontalSpacing(rowSpacing * 2);
    form_->setVerticalSpacing(rowSpacing);
    form_->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form_->setRowWrapPolicy(QFormLayout::DontWrapRows);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(headerSheetSpacing);
    headerRow_->setContentsMargins(0, 0, 0, 0);
    headerRow_->addWidget(header_);
    // Takes the spare width, which pushes the detail and any later accessory to the trailing end.
    headerRow_->addStretch();
    headerRow_->addWidget(headerDetail_);
    column->addLayout(headerRow_);
    column->addWidget(sheet_);
    column->addWidget(caption_);

    setHeader(header);
    setHeaderDetail({});
    setCaption({});
}

void FormSection::setHeader(const QString& header) {
    header_->setText(header);
    header_->setVisible(!header.isEmpty());
}

void FormSection::setHeaderDetail(const QString& detail) {
    headerDetail_->setText(detail);
    headerDetail_->setVisible(!detail.isEmpty());
}

void FormSection::addHeaderAccessory(QWidget* accessory) {
    headerRow_->addWidget(accessory);
}

void FormSection::setCaption(const QString& caption) {
    caption_->setText(caption);
    caption_->setVisible(!caption.isEmpty());
}

void FormSection::addRow(const QString& label, QWidget* field) {
    addRow(new QLabel(label), field);
}

void FormSection::addRow(QWidget* label, QWidget* field) {
    // Null for a widget that is no QLabel, which then keeps its own font.
    if (auto* text = qobject_cast<QLabel*>(label)) {
        text->setFont(pixelFont(font(), labelPixels, QFont::Normal));
    }
    form_->addRow(label, field);
}

void FormSection::addRow(QWidget* wide) {
    form_->addRow(wide);
}

void FormSection::setRowVisible(QWidget* field, bool visible) {
    form_->setRowVisible(field, visible);
}

void FormSection::applySecondaryInk() {
    useSecondaryInk(*header_, palette());
    useSecondaryInk(*headerDetail_, palette());
    useSecondaryInk(*caption_, palette());
}

void FormSection::changeEvent(QEvent* event) {
    // The new palettes go to the child labels, not to the section, so this does not call itself
    // again.
    if (event->type() == QEvent::PaletteChange) {
        applySecondaryInk();
    }
    QWidget::changeEvent(event);
}

bool FormSection::isRowVisible(QWidget* field) const {
    // Asks only about hiding from the field up to the sheet, so a shown row counts as visible even
    // before the window opens or while the whole section is hidden.
    return field != nullptr && field->isVisibleTo(sheet_);
}

}  // namespace kelto::app
