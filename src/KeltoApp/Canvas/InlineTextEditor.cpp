#include "KeltoApp/Canvas/InlineTextEditor.hpp"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <variant>

#include "KeltoKit/Render/Text/TextLayout.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/MarkupTextEdit.hpp"

namespace kelto::app {

namespace {

constexpr double inlineEditorCorner = 4;
constexpr double inlineEditorBorder = 1.5;
// The size of a text without a text style, in board pixels.
constexpr double inlineEditorFallbackSize = 40;

int inlineEditorPixelSize(double size) {
    return std::max(1, static_cast<int>(std::round(size)));
}

// Whether every character of the block, and the caret on an empty one, is
// set at `pixelSize`.
bool inlineEditorBlockHasSize(const QTextBlock& block, int pixelSize) {
    if (block.charFormat().intProperty(QTextFormat::FontPixelSize) != pixelSize) {
        return false;
    }
    for (QTextBlock::iterator part = block.begin(); !part.atEnd(); ++part) {
        if (part.fragment().charFormat().intProperty(QTextFormat::FontPixelSize) != pixelSize) {
            return false;
        }
    }
    return true;
}

Qt::Alignment inlineEditorAlignment(TextAlign align) {
    switch (align) {
        case TextAlign::left:
            return Qt::AlignLeft;
        case TextAlign::center:
            return Qt::AlignHCenter;
        case TextAlign::right:
            return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

}  // namespace

InlineTextLook InlineTextLook::of(const ElementLayout& element, double scale,
                                  const QPalette& palette) {
    InlineTextLook look;
    look.font.setStyleStrategy(QFont::PreferAntialias);
    if (const auto* spec = std::get_if<TextSpec>(&element.content)) {
        look.size = spec->size * scale;
        if (spec->family) {
            look.font.setFamily(QString::fromStdString(*spec->family));
        }
        look.font.setPixelSize(inlineEditorPixelSize(look.size));
        look.font.setWeight(static_cast<QFont::Weight>(TextLayout::weightClass(spec->weight)));
        look.font.setItalic(spec->italic);
        look.color = qColor(spec->color);
        look.alignment = inlineEditorAlignment(spec->alignment);
        look.lineHeight = spec->lineHeight;
        look.emphasisStyle = spec->emphasisStyle;
        look.linePitch = TextLayout::linePitch(look.size, look.lineHeight, look.emphasisStyle);
        return look;
    }
    look.size = inlineEditorFallbackSize * scale;
    look.font.setPixelSize(inlineEditorPixelSize(look.size));
    look.font.setWeight(QFont::Bold);
    look.color = palette.color(QPalette::Text);
    look.alignment = Qt::AlignHCenter;
    look.linePitch = QFontMetricsF(look.font).lineSpacing();
    // The font's own spacing, in the same proportion at a prefix's size.
    look.lineHeight = look.size > 0 ? look.linePitch / look.size : 1;
    return look;
}

InlineTextLook::Line InlineTextLook::line(std::string_view written) const {
    const TextLayout::LineSetting setting =
        TextLayout::lineSetting(written, size, lineHeight, emphasisStyle);
    return {.pixelSize = inlineEditorPixelSize(setting.size), .pitch = setting.pitch};
}

InlineTextEditor::InlineTextEditor(ProjectModel& model, const ElementLayout& element, double scale,
                                   QGraphicsItem* parent)
    : QGraphicsProxyWidget(parent),
      model_(model),
      element_(element),
      scale_(scale),
      field_(new MarkupTextEdit) {
    setObjectName(QStringLiteral("inlineTextEditor"));
    const QString tip = tr("Esc or click outside to finish · Ctrl+B colors the selected words");
    setToolTip(tip);
    field_->setToolTip(tip);
    field_->setFrameShape(QFrame::NoFrame);
    // Only the element's size bounds the box, not a text field's usual
    // minimum.
    field_->setMinimumSize(1, 1);
    field_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field_->document()->setDocumentMargin(padding);
    // The frame behind is the proxy's own painting; the field only adds the
    // words and the caret.
    field_->setAttribute(Qt::WA_TranslucentBackground);
    field_->viewport()->setAutoFillBackground(false);
    field_->installEventFilter(this);
    setWidget(field_);

    applyLook();
    // Before the text is loaded: its lines take the pitch from the start.
    connect(field_, &QTextEdit::textChanged, this, [this] {
        applyLook();
        fit();
    });
    field_->bind([this] { return model_.text(element_).value_or(std::string()); },
                 [this](const std::string& text) { model_.setText(element_, text); });
    fit();
    field_->moveCursor(QTextCursor::End);
}

void InlineTextEditor::setElement(const ElementLayout& element, double scale) {
    element_ = element;
    scale_ = scale;
    applyLook();
    fit();
    field_->refresh();
}

void InlineTextEditor::takeFocus() {
    // The proxy hands its focus on only to a widget that had it before.
    field_->setFocus(Qt::OtherFocusReason);
    setFocus(Qt::OtherFocusReason);
}

QRectF InlineTextEditor::box(const ElementLayout& element, double scale, double contentHeight) {
    const double width = element.frame.width() * scale + 2 * padding;
    const double height = std::max(element.frame.height() * scale + 2 * padding, contentHeight);
    return {element.frame.midX() * scale - width / 2, element.frame.midY() * scale - height / 2,
            width, height};
}

void InlineTextEditor::applyLook() {
    const InlineTextLook look = InlineTextLook::of(element_, scale_, field_->palette());
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, look.color);
    if (palette != field_->palette()) {
        field_->setPalette(palette);
    }
    if (look.font != field_->font()) {
        field_->setFont(look.font);
    }
    QTextDocument& document = *field_->document();
    QTextOption option = document.defaultTextOption();
    if (option.alignment() != look.alignment) {
        option.setAlignment(look.alignment);
        document.setDefaultTextOption(option);
    }
    // Formats go with a replaced text, and a typed size prefix changes its
    // line's, so each block is given its line's size and pitch again; the
    // edit is no change of the text itself.
    const QSignalBlocker quiet(field_);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const InlineTextLook::Line line = look.line(block.text().toStdString());
        if (block.blockFormat().lineHeight() != line.pitch ||
            block.blockFormat().lineHeightType() != QTextBlockFormat::FixedHeight) {
            QTextBlockFormat format = block.blockFormat();
            format.setLineHeight(line.pitch, QTextBlockFormat::FixedHeight);
            QTextCursor(block).setBlockFormat(format);
        }
        if (!inlineEditorBlockHasSize(block, line.pixelSize)) {
            QTextCharFormat size;
            size.setProperty(QTextFormat::FontPixelSize, line.pixelSize);
            QTextCursor cursor(block);
            cursor.mergeBlockCharFormat(size);
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(size);
        }
    }
}

void InlineTextEditor::fit() {
    // The width first: the lines wrap at it, and they make the height.
    resize(box(element_, scale_, 0).size());
    const QRectF frame = box(element_, scale_, field_->contentHeight());
    resize(frame.size());
    field_->verticalScrollBar()->setValue(0);
    setPos(frame.center() - QPointF(size().width() / 2, size().height() / 2));
    setTransformOriginPoint(size().width() / 2, size().height() / 2);
    setRotation(element_.rotation);
}

void InlineTextEditor::paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
                             QWidget* widget) {
    const QPalette& palette = field_->palette();
    const double inset = inlineEditorBorder / 2;
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(), size()).adjusted(inset, inset, -inset, -inset),
                           inlineEditorCorner - inset, inlineEditorCorner - inset);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(outline, QColor(255, 255, 255, static_cast<int>(std::round(255 * 0.06))));
    painter->setPen(QPen(Brand::magenta().resolved(palette), inlineEditorBorder));
    painter->drawPath(outline);
    painter->restore();
    QGraphicsProxyWidget::paint(painter, option, widget);
}

bool InlineTextEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        switch (event->type()) {
            case QEvent::ShortcutOverride:
                if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                    event->accept();
                    return true;
                }
                break;
            case QEvent::KeyPress:
                if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                    finish();
                    return true;
                }
                break;
            case QEvent::FocusOut: {
                // A context menu or another application taking the focus
                // for a while does not end the editing.
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
                    finish();
                }
                break;
            }
            default:
                break;
        }
    }
    return QGraphicsProxyWidget::eventFilter(watched, event);
}

void InlineTextEditor::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    if (done) {
        done();
    }
}

}  // namespace kelto::app
