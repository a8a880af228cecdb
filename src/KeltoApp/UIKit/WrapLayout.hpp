#pragma once

#include "KeltoApp/UIKit/ItemListLayout.hpp"

namespace kelto::app {

// A row of items at their own sizes that wraps onto more lines when its
// width is too narrow for one (RowWrap says where each goes), so that a row
// of tiles or swatches never makes its form wider than its pane: the least
// it needs across is its widest item.
class WrapLayout final : public ItemListLayout {
    Q_OBJECT

public:
    explicit WrapLayout(QWidget* parent = nullptr, int spacing = 0);

    int spacing() const;
    void setSpacing(int spacing);

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    // Every item on one line.
    QSize sizeHint() const override;
    // The widest item across and the tallest down.
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // The shown items' sizes, in order.
    std::vector<QSize> itemSizes() const;
    int spacing_;
};

}  // namespace kelto::app
