/*
 * Lays out one wrapping message with a run of buttons either to its right or beneath it. The
 * placement is computed in one place from the row's width, and both the height query and the final
 * geometry pass use it, so the height reported for a width matches what is later drawn. Nothing is
 * cached: sizes and visibility are read from the items on each call.
 */
#include "KeltoApp/Canvas/IssueRowLayout.hpp"

#include <algorithm>

namespace kelto::app {

namespace {

// An item whose height doesn't depend on its width falls back to its size hint.
int heightAt(const QLayoutItem& item, int width) {
    return item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height();
}

}  // namespace

IssueRowLayout::IssueRowLayout(QWidget* parent, int spacing, int underIndent)
    : ItemListLayout(parent), spacing_(spacing), underIndent_(underIndent) {}

Qt::Orientations IssueRowLayout::expandingDirections() const {
    return Qt::Horizontal;
}

bool IssueRowLayout::hasHeightForWidth() const {
    return true;
}

// Starts at 1 because item 0 is the message. Hidden widgets report themselves empty, so they take
// neither room nor a gap.
std::vector<QLayoutItem*> IssueRowLayout::shownButtons() const {
    std::vector<QLayoutItem*> buttons;
    for (qsizetype index = 1; index < items().size(); ++index) {
        if (!items()[index]->isEmpty()) {
            buttons.push_back(items()[index]);
        }
    }
    return buttons;
}

int IssueRowLayout::buttonsWidth() const {
    int width = 0;
    for (const QLayoutItem* button : shownButtons()) {
        // The gap goes before a button, once earlier ones have taken width, so none trails the
        // last.
        width += button->sizeHint().width() + (width > 0 ? spacing_ : 0);
    }
    return width;
}

bool IssueRowLayout::buttonsBeside(int width) const {
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    const int buttons = buttonsWidth();
    // With an inner width of 300 and spacing 8, buttons 142 wide leave 150, exactly half, and stay
    // beside; at 143 they go under.
    return buttons == 0 || 2 * (inner - buttons - spacing_) >= inner;
}

IssueRowLayout::Placement IssueRowLayout::place(const QRect& rect) const {
    Placement placement;
    if (items().isEmpty()) {
        return placement;
    }
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const std::vector<QLayoutItem*> buttons = shownButtons();
    const bool beside = buttonsBeside(rect.width());
    const int messageWidth =
        beside && !buttons.empty() ? inner.width() - buttonsWidth() - spacing_ : inner.width();
    placement.message =
        QRect(inner.topLeft(), QSize(messageWidth, heightAt(*items().front(), messageWidth)));
    // QRect's right() and bottom() are the last pixel inside, hence the + 1 before the spacing.
    int x = beside ? placement.message.right() + 1 + spacing_ : inner.left() + underIndent_;
    const int y = beside ? inner.top() : placement.message.bottom() + 1 + spacing_;
    for (const QLayoutItem* button : buttons) {
        const QSize size = button->sizeHint();
        placement.buttons.emplace_back(QPoint(x, y), size);
        x += size.width() + spacing_;
    }
    return placement;
}

int IssueRowLayout::heightForWidth(int width) const {
    // The zero height is harmless, since placement reads only the top left corner and the width.
    // The top margin is already in the resulting coordinates, so only the bottom one is added.
    const Placement placement = place(QRect(0, 0, width, 0));
    int bottom = placement.message.bottom();
    for (const QRect& button : placement.buttons) {
        bottom = std::max(bottom, button.bottom());
    }
    return bottom + 1 + contentsMargins().bottom();
}

QSize IssueRowLayout::sizeHint() const {
    if (items().isEmpty()) {
        return {};
    }
    const QMargins margins = contentsMargins();
    const int buttons = buttonsWidth();
    const int width = margins.left() + items().front()->sizeHint().width() +
                      (buttons > 0 ? spacing_ + buttons : 0) + margins.right();
    // Buttons wider than the message plus spacing go under even at this width, and the height then
    // includes them.
    return {width, heightForWidth(width)};
}

QSize IssueRowLayout::minimumSize() const {
    if (items().isEmpty()) {
        return {};
    }
    // Narrow, the buttons go under the message, which wraps.
    const QMargins margins = contentsMargins();
    const QSize message = items().front()->minimumSize();
    const int buttons = buttonsWidth();
    const int width = std::max(message.width(), buttons > 0 ? underIndent_ + buttons : 0);
    return {margins.left() + width + margins.right(),
            margins.top() + message.height() + margins.bottom()};
}

void IssueRowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const Placement placement = place(rect);
    if (items().isEmpty()) {
        return;
    }
    items().front()->setGeometry(placement.message);
    // Same order and filter as in place(), so the indexes match.
    const std::vector<QLayoutItem*> buttons = shownButtons();
    for (std::size_t index = 0; index < buttons.size(); ++index) {
        buttons[index]->setGeometry(placement.buttons[index]);
    }
}

}  // namespace kelto::app
