/*
 * Keeps a layout's items in a list that owns them, and marks the layout stale on each addition or
 * removal.
 */
#include "KeltoApp/UIKit/ItemListLayout.hpp"

namespace kelto::app {

ItemListLayout::~ItemListLayout() {
    while (QLayoutItem* item = takeAt(0)) {
        delete item;  // the layout's item; a widget stays with its parent
    }
}

void ItemListLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

int ItemListLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* ItemListLayout::itemAt(int index) const {
    // Null past the end is how Qt's loops over a layout stop.
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* ItemListLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) {
        return nullptr;
    }
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

}  // namespace kelto::app
