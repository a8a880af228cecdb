#pragma once

#include <QAbstractButton>
#include <QColor>

#include "KeltoApp/UIKit/ColorTarget.hpp"

namespace kelto::app {

// A swatch that shows a colour, translucent over a checkerboard, and opens
// the window's colour dialog on its target when clicked. It reports every
// colour the dialog picks for its target and changes nothing itself: its
// owner decides what a pick means and sets the colour to show.
class ColorWell final : public QAbstractButton {
    Q_OBJECT

public:
    explicit ColorWell(ColorTarget target, QWidget* parent = nullptr);
    ~ColorWell() override;

    const ColorTarget& target() const { return target_; }
    // A rebuilt panel may hand an existing well another target.
    void setTarget(ColorTarget target);

    // The colour shown; reports nothing.
    void setColor(const QColor& color);
    const QColor& color() const { return color_; }

    // What the dialog does with each colour it reports for this well's
    // target; tests call it in place of the dialog.
    void pick(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void picked(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void leaveDialog();

    ColorTarget target_;
    QColor color_ = Qt::black;
};

}  // namespace kelto::app
