#pragma once

#include <QRect>
#include <vector>

#include "KeltoApp/UIKit/ItemListLayout.hpp"

namespace kelto::app {

// An issue row's message and its quick-fix buttons: the message takes the
// free width and wraps; the buttons, at their own sizes, sit at its right
// while the message keeps at least half the row, and go under it, from
// `underIndent` (where the message's words start), when a long one would
// squeeze the message into a narrow column. The first item added is the
// message, the others are the buttons in order.
class IssueRowLayout final : public ItemListLayout {
    Q_OBJECT

public:
    IssueRowLayout(QWidget* parent, int spacing, int underIndent);

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    // Whether the buttons sit beside the message in a row `width` wide.
    bool buttonsBeside(int width) const;

private:
    struct Placement {
        QRect message;
        std::vector<QRect> buttons;
    };
    // Where the items go in `rect`, margins included.
    Placement place(const QRect& rect) const;
    std::vector<QLayoutItem*> shownButtons() const;
    int buttonsWidth() const;

    int spacing_;
    int underIndent_;
};

}  // namespace kelto::app
