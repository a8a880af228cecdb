#include "KeltoApp/Canvas/InlineTextEditor.hpp"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "KeltoKit/Platform/Text/PangoTypesetter.hpp"
#include "KeltoKit/Render/Text/TextLayout.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/HiddenMarkup.hpp"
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

using InlineMarkup = HiddenMarkup::Stretch;

// The markup of the block that holds `position`, in document positions.
std::vector<InlineMarkup> inlineEditorMarkupNear(const QTextDocument& document, int position) {
    const QTextBlock block = document.findBlock(position);
    if (!block.isValid()) {
        return {};
    }
    std::vector<InlineMarkup> markup = HiddenMarkup::ofLine(block.text());
    for (InlineMarkup& stretch : markup) {
        stretch.start += block.position();
        stretch.end += block.position();
    }
    return markup;
}

// Where `position` is once the markup that runs on from it forwards (or
// backwards) is passed: the same place on screen.
int inlineEditorPastMarkup(const QTextDocument& document, int position, bool forward) {
    const std::vector<InlineMarkup> markup = inlineEditorMarkupNear(document, position);
    for (bool moved = true; moved;) {
        moved = false;
        for (const InlineMarkup& stretch : markup) {
            if (position == (forward ? stretch.start : stretch.end)) {
                position = forward ? stretch.end : stretch.start;
                moved = true;
            }
        }
    }
    return position;
}

// How many of a line's first `offset` positions its markup takes.
int inlineEditorMarkupBefore(const std::vector<InlineMarkup>& markup, int offset) {
    int taken = 0;
    for (const InlineMarkup& stretch : markup) {
        taken += std::clamp(offset, stretch.start, stretch.end) - stretch.start;
    }
    return taken;
}

// The field's words as shown, without the markup: Qt takes a marker for
// punctuation, a word of its own, so that a word move over the field's text
// would stop once more at an emphasis. The same move over the words shown
// stops where it does in the same plain text.
class InlineShownWords {
public:
    explicit InlineShownWords(const QTextDocument& field) : field_(field) {
        shown_.setDefaultTextOption(field.defaultTextOption());
        shown_.setDefaultCursorMoveStyle(field.defaultCursorMoveStyle());
        QTextCursor writer(&shown_);
        for (QTextBlock block = field.begin(); block.isValid(); block = block.next()) {
            // The line's direction, as its own block sets it.
            QTextBlockFormat format;
            format.setLayoutDirection(block.blockFormat().layoutDirection());
            if (block == field.begin()) {
                writer.setBlockFormat(format);
            } else {
                writer.insertBlock(format);
            }
            QString words = block.text();
            const std::vector<InlineMarkup> markup = HiddenMarkup::ofLine(words);
            for (auto stretch = markup.rbegin(); stretch != markup.rend(); ++stretch) {
                words.remove(stretch->start, stretch->end - stretch->start);
            }
            writer.insertText(words);
        }
    }

    // Where the word move takes the caret standing at `position` in the
    // field, on the side of the markup it came from, as a step over one
    // letter stands; none when the move goes nowhere.
    std::optional<int> moved(int position, QTextCursor::MoveOperation operation) {
        const QTextBlock block = field_.findBlock(position);
        const QTextBlock shownBlock = shown_.findBlockByNumber(block.blockNumber());
        if (!block.isValid() || !shownBlock.isValid()) {
            return std::nullopt;
        }
        const int offset = position - block.position();
        const int from = shownBlock.position() + offset -
                         inlineEditorMarkupBefore(HiddenMarkup::ofLine(block.text()), offset);
        QTextCursor cursor(&shown_);
        cursor.setPosition(from);
        if (!cursor.movePosition(operation) || cursor.position() == from) {
            return std::nullopt;
        }
        const QTextBlock to = cursor.block();
        const QTextBlock fieldBlock = field_.findBlockByNumber(to.blockNumber());
        const bool forward = cursor.position() > from;
        return fieldBlock.position() +
               fieldOffset(fieldBlock.text(), cursor.position() - to.position(), forward);
    }

private:
    // The place in a line of the field that shows as `shownOffset`: before
    // the markup that stands there, or past it.
    static int fieldOffset(const QString& line, int shownOffset, bool beforeMarkup) {
        const std::vector<InlineMarkup> markup = HiddenMarkup::ofLine(line);
        std::optional<int> found;
        for (int offset = 0; offset <= line.size(); ++offset) {
            if (offset - inlineEditorMarkupBefore(markup, offset) == shownOffset) {
                if (beforeMarkup) {
                    return offset;
                }
                found = offset;
            }
        }
        return found.value_or(static_cast<int>(line.size()));
    }

    const QTextDocument& field_;
    QTextDocument shown_;
};

// A character set at the size of its line that takes no room and leaves
// no ink: its advance taken back by a letter spacing of the same amount.
// The spacing is measured back, as Qt scales an absolute spacing by the
// screen's resolution.
QTextCharFormat inlineEditorUnsetFormat(const QFont& lineFont, QChar character) {
    const QString text(character);
    const double advance = QFontMetricsF(lineFont).horizontalAdvance(text);
    QFont spaced = lineFont;
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, -advance);
    const double taken = advance - QFontMetricsF(spaced).horizontalAdvance(text);
    QTextCharFormat format;
    format.setProperty(QTextFormat::FontPixelSize, lineFont.pixelSize());
    format.setForeground(Qt::transparent);
    format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    format.setFontLetterSpacing(taken > 0 ? -advance * advance / taken : 0);
    return format;
}

// Sets each character of the block in `wanted` unless it is already; the
// edit is no change of the text itself.
void inlineEditorSetFormats(const QTextBlock& block, const std::vector<QTextCharFormat>& wanted) {
    bool same = true;
    for (QTextBlock::iterator part = block.begin(); same && !part.atEnd(); ++part) {
        const QTextFragment fragment = part.fragment();
        for (int at = fragment.position(); at < fragment.position() + fragment.length(); ++at) {
            const auto index = static_cast<std::size_t>(at - block.position());
            if (index >= wanted.size() || fragment.charFormat() != wanted[index]) {
                same = false;
                break;
            }
        }
    }
    if (same) {
        return;
    }
    std::size_t start = 0;
    while (start < wanted.size()) {
        std::size_t end = start + 1;
        while (end < wanted.size() && wanted[end] == wanted[start]) {
            ++end;
        }
        QTextCursor cursor(block);
        cursor.setPosition(block.position() + static_cast<int>(start));
        cursor.setPosition(block.position() + static_cast<int>(end), QTextCursor::KeepAnchor);
        cursor.setCharFormat(wanted[start]);
        start = end;
    }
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
        look.emphasis = qColor(spec->emphasis);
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
    look.emphasis = palette.color(QPalette::Highlight);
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
    connect(field_, &QTextEdit::cursorPositionChanged, this, &InlineTextEditor::skipMarkup);
    field_->setHidesMarkup(true);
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
    // Formats go with a replaced text, and a typed size prefix or marker
    // changes its line's, so each block is given its line's size, pitch and
    // emphasis again; the edit is no change of the text itself.
    const QSignalBlocker quiet(field_);
    // Emphasis runs on across lines, as on the board.
    bool emphasised = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        const InlineTextLook::Line line = look.line(text.toStdString());
        if (block.blockFormat().lineHeight() != line.pitch ||
            block.blockFormat().lineHeightType() != QTextBlockFormat::FixedHeight) {
            QTextBlockFormat format = block.blockFormat();
            format.setLineHeight(line.pitch, QTextBlockFormat::FixedHeight);
            QTextCursor(block).setBlockFormat(format);
        }
        QTextCharFormat plain;
        plain.setProperty(QTextFormat::FontPixelSize, line.pixelSize);
        if (block.charFormat() != plain) {
            QTextCursor(block).setBlockCharFormat(plain);
        }
        QTextCharFormat accent = plain;
        if (look.emphasisStyle == EmphasisStyle::color) {
            accent.setForeground(look.emphasis);
        } else {
            accent.setBackground(look.emphasis);
            accent.setForeground(qColor(TextLayout::onColor(rgbColor(look.emphasis))));
        }
        QFont lineFont = look.font;
        lineFont.setPixelSize(line.pixelSize);
        std::vector<QTextCharFormat> wanted;
        wanted.reserve(static_cast<std::size_t>(text.size()));
        const std::vector<InlineMarkup> markup = HiddenMarkup::ofLine(text);
        auto next = markup.begin();
        for (int at = 0; at < text.size(); ++at) {
            if (next != markup.end() && at == next->end) {
                emphasised = next->marker ? !emphasised : emphasised;
                ++next;
            }
            const bool unset = next != markup.end() && at >= next->start;
            wanted.push_back(unset        ? inlineEditorUnsetFormat(lineFont, text[at])
                             : emphasised ? accent
                                          : plain);
        }
        if (next != markup.end() && next->marker) {
            emphasised = !emphasised;
        }
        inlineEditorSetFormats(block, wanted);
    }
}

double InlineTextEditor::wrapFactor() const {
    const auto* spec = std::get_if<TextSpec>(&element_.content);
    const QTextDocument& document = *field_->document();
    if (spec == nullptr || !(scale_ > 0)) {
        return 1;
    }
    const PangoTypesetter& typesetter = PangoTypesetter::shared();
    const TextLayout::Style style = TextLayout::Style::from(typesetter, *spec);
    const InlineTextLook look = InlineTextLook::of(element_, scale_, field_->palette());
    double widest = 1;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        const std::string written = text.toStdString();
        // The words alone, unwrapped, as the field sets them.
        QString words;
        int at = 0;
        for (const InlineMarkup& markup : HiddenMarkup::ofLine(text)) {
            words += text.mid(at, markup.start - at);
            at = markup.end;
        }
        words += text.mid(at);
        if (words.trimmed().isEmpty()) {
            continue;
        }
        QFont font = look.font;
        font.setPixelSize(look.line(written).pixelSize);
        const double shown = QFontMetricsF(font).horizontalAdvance(words.trimmed());
        double board = 0;
        for (const TextLine& line :
             TextLayout::typesetWithin(typesetter, written, style, {1e6, 1e6}).frame.lines) {
            board += (line.width - line.trailingWhitespaceWidth) * scale_;
        }
        if (board > 0) {
            widest = std::max(widest, shown / board);
        }
    }
    return widest;
}

void InlineTextEditor::fit() {
    // The width first: the lines wrap at it, and they make the height. The
    // field sets type a little wider than the board (whole pixel sizes, no
    // tracking, another rasteriser), so its lines wrap at the frame made
    // as much wider: they break where the board's do.
    field_->setLineWrapMode(QTextEdit::WidgetWidth);
    resize(box(element_, scale_, 0).size());
    const double spill = (wrapFactor() - 1) * element_.frame.width() * scale_;
    if (spill >= 0.5) {
        field_->setLineWrapMode(QTextEdit::FixedPixelWidth);
        field_->setLineWrapColumnOrWidth(
            static_cast<int>(std::ceil(box(element_, scale_, 0).width() + spill)));
    }
    const QRectF frame = box(element_, scale_, field_->contentHeight());
    resize(frame.size());
    field_->verticalScrollBar()->setValue(0);
    // The wider lines are placed as the element aligns them in its frame.
    QScrollBar& across = *field_->horizontalScrollBar();
    const Qt::Alignment alignment = field_->document()->defaultTextOption().alignment();
    across.setValue(alignment & Qt::AlignHCenter ? across.maximum() / 2
                    : alignment & Qt::AlignRight ? across.maximum()
                                                 : 0);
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
                if (stepOverMarkup(*static_cast<QKeyEvent*>(event)) ||
                    eraseAroundMarkup(*static_cast<QKeyEvent*>(event))) {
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

void InlineTextEditor::skipMarkup() {
    QTextCursor cursor = field_->textCursor();
    const int position = cursor.position();
    for (const InlineMarkup& markup : inlineEditorMarkupNear(*field_->document(), position)) {
        if (markup.start < position && position < markup.end) {
            const int anchor = cursor.anchor();
            // On in the direction the caret was going.
            const int past = position > caret_ ? markup.end : markup.start;
            cursor.setPosition(anchor == position ? past : anchor);
            cursor.setPosition(past, QTextCursor::KeepAnchor);
            caret_ = past;
            field_->setTextCursor(cursor);
            return;
        }
    }
    caret_ = position;
}

bool InlineTextEditor::stepOverMarkup(const QKeyEvent& event) {
    // The moves of the field's own keys for letters and words, as Qt makes
    // them: to the left and right on screen.
    struct Step {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        QTextCursor::MoveOperation operation;
    };
    static constexpr Step steps[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, QTextCursor::Right},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, QTextCursor::Left},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, QTextCursor::WordRight},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, QTextCursor::WordLeft},
    };
    const auto step = std::find_if(std::begin(steps), std::end(steps), [&event](const Step& s) {
        return event.matches(s.move) || event.matches(s.select);
    });
    if (step == std::end(steps)) {
        return false;
    }
    const bool select = event.matches(step->select);
    QTextCursor cursor = field_->textCursor();
    // A bare arrow over a selection is Qt's own.
    if (!select && cursor.hasSelection() &&
        (step->operation == QTextCursor::Right || step->operation == QTextCursor::Left)) {
        return false;
    }
    const QTextCursor::MoveMode mode = select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    const QTextDocument& document = *field_->document();
    if (step->operation == QTextCursor::WordRight || step->operation == QTextCursor::WordLeft) {
        if (const std::optional<int> to =
                InlineShownWords(document).moved(cursor.position(), step->operation)) {
            cursor.setPosition(*to, mode);
        }
        caret_ = cursor.position();
        field_->setTextCursor(cursor);
        return true;
    }
    // The places from which the caret shows where it stands now: across the
    // markup around it.
    const int from = cursor.position();
    const int sameFrom = inlineEditorPastMarkup(document, from, false);
    const int sameTo = inlineEditorPastMarkup(document, from, true);
    // A step that passed only markup would leave the caret where it stood on
    // screen: it goes on to the next letter or word.
    bool forward = true;
    for (;;) {
        const int before = cursor.position();
        if (!cursor.movePosition(step->operation, mode) || cursor.position() == before) {
            break;
        }
        forward = cursor.position() > before;
        const int position = cursor.position();
        for (const InlineMarkup& markup : inlineEditorMarkupNear(document, position)) {
            if (markup.start < position && position < markup.end) {
                cursor.setPosition(forward ? markup.end : markup.start, mode);
            }
        }
        if (cursor.position() < sameFrom || sameTo < cursor.position()) {
            break;
        }
    }
    // On the side of the markup it came from, as a step over one letter
    // stands: what is typed next takes the look of the letters passed.
    if (cursor.position() < sameFrom || sameTo < cursor.position()) {
        cursor.setPosition(inlineEditorPastMarkup(document, cursor.position(), !forward), mode);
    }
    caret_ = cursor.position();
    field_->setTextCursor(cursor);
    return true;
}

bool InlineTextEditor::eraseAroundMarkup(const QKeyEvent& event) {
    const bool back = event.key() == Qt::Key_Backspace &&
                      (event.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == 0;
    for (const QKeySequence::StandardKey key :
         {QKeySequence::Delete, QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
          QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine}) {
        if (event.matches(key)) {
            eraseAsKey(key);
            return true;
        }
    }
    if (back) {
        eraseAsKey(QKeySequence::Backspace);
    }
    return back;
}

void InlineTextEditor::eraseAsKey(QKeySequence::StandardKey key) {
    const bool back = key == QKeySequence::Backspace;
    const bool forward = key == QKeySequence::Delete;
    const bool wordBack = key == QKeySequence::DeleteStartOfWord;
    const bool wordForward = key == QKeySequence::DeleteEndOfWord;
    const bool lineForward = key == QKeySequence::DeleteEndOfLine;
    const bool line = key == QKeySequence::DeleteCompleteLine;
    if (!(back || forward || wordBack || wordForward || lineForward || line)) {
        return;
    }
    const QTextCursor cursor = field_->textCursor();
    const QTextDocument& document = *field_->document();
    if (cursor.hasSelection()) {
        erase(cursor.selectionStart(), cursor.selectionEnd());
        return;
    }
    const int position = cursor.position();
    // The letters the key takes are the ones the user sees beside the
    // caret, past any markup: Delete before a line's size prefix takes the
    // line's first letter, Backspace after it joins the line to the one
    // before.
    const int from = inlineEditorPastMarkup(document, position, !(back || wordBack));
    QTextCursor reach(field_->document());
    reach.setPosition(from);
    if (back) {
        // One code point, as the field's own Backspace takes, so that an
        // accent goes without its letter.
        int to = from - 1;
        if (to > 0 && document.characterAt(to).isLowSurrogate() &&
            document.characterAt(to - 1).isHighSurrogate()) {
            --to;
        }
        reach.setPosition(std::max(to, 0), QTextCursor::KeepAnchor);
    } else if (forward) {
        reach.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    } else if (wordBack || wordForward) {
        reach.movePosition(wordBack ? QTextCursor::PreviousWord : QTextCursor::NextWord,
                           QTextCursor::KeepAnchor);
    } else {
        if (line) {
            reach.movePosition(QTextCursor::StartOfBlock);
        }
        reach.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        // Nothing the user sees is left on the line: the key joins the
        // next one, as the field's own would, rather than change nothing.
        if (lineForward && !reach.hasSelection()) {
            reach.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        }
    }
    if (reach.hasSelection()) {
        erase(std::min(position, reach.selectionStart()), std::max(position, reach.selectionEnd()));
    }
}

void InlineTextEditor::erase(int start, int end) {
    const HiddenMarkup::Edit made =
        HiddenMarkup::erase(field_->document()->toRawText(), start, end);
    // Before a marker left behind: what is typed next has the look of the
    // letter before the erased ones.
    caret_ = made.caret;
    field_->applyEdit(made);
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
