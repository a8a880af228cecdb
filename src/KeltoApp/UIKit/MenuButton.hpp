#pragma once

#include <QToolButton>

class QMenu;

namespace kelto::app {

// A button that opens its menu as soon as it is pressed, drawn without the
// arrow that Qt adds to buttons with a menu.
//
// The arrow is left out when painting rather than by a style sheet: a widget
// with a style sheet keeps the palette it was polished with, so it would stay
// light after a switch to dark.
class MenuButton : public QToolButton {
    Q_OBJECT

public:
    explicit MenuButton(QWidget* parent = nullptr);

    QMenu& buttonMenu() const { return *menu_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QMenu* menu_;
};

}  // namespace kelto::app
