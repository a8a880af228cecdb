/*
 * Measures and places the items of a wrapping row. The height for a width and the final placement
 * both hand RowWrap the same item sizes, inner width and spacing, so the height reserved matches
 * the lines laid out. Margins are taken off before RowWrap is asked and added back to the sizes
 * reported.
 */
#include "KeltoApp/UIKit/WrapLayout.hpp"

#include <QWidget>
#include <algorithm>

#include "KeltoApp/UIKit/RowWrap.hpp"

namespace kelto::app {

WrapLayout::WrapLayout(QWidget* parent, int spacing) : ItemListLayout(parent), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

int WrapLayout::spacing() const {
    return spacing_;
}

void WrapLayout::setSpacing(int spacing) {
    spacing_ = spacing;
    invalidate();
}

Qt::Orientations WrapLayout::expandingDirections() const {
    return {};
}

bool WrapLayout::hasHeightForWidth() const {
    return true;
}

std::vector<QSize> WrapLayout::itemSizes() const {
    std::vector<QSize> sizes;
    for (const QLayoutItem* item : items()) {
        // Empty items, such as hidden widgets, take no room or spacing; setGeometry must skip by
        // the same test, or its rectangles would go to the wrong items.
        if (!item->isEmpty()) {
            sizes.push_back(item->sizeHint());
        }
    }
    return sizes;
}

int WrapLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    return RowWrap::height(itemSizes(), inner, spacing_) + margins.top() + margins.bottom();
}

QSize WrapLayout::sizeHint() const {
    const std::vector<QSize> sizes = itemSizes();
    int width = 0;
    int height = 0;
    for (const QSize& size : sizes) {
        // Spacing goes only between items: widths 20 and 30 with spacing 4 add up to 20, then 54.
        width += size.width() + (width > 0 ? spacing_ : 0);
        height = std::max(height, size.height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width, height).grownBy(margins);
}

QSize WrapLayout::minimumSize() const {
    // Across, the widest item; down, the tallest: the height a width needs
    // comes from heightForWidth.
    QSize least;
    for (const QSize& size : itemSizes()) {
        least = least.expandedTo(size);
    }
    return least.grownBy(contentsMargins());
}

void WrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const std::vector<QRect> placed = RowWrap::place(itemSizes(), inner.width(), spacing_);
    std::size_t next = 0;
    for (QLayoutItem* item : items()) {
        if (!item->isEmpty()) {
            // The rectangles are relative to the area inside the margins, hence the shift; `next`
            // advances only for items that itemSizes counted.
            item->setGeometry(placed[next++].translated(inner.topLeft()));
        }
    }
}

}  // namespace kelto::app
