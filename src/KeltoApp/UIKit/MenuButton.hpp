#pragma once

#include <QToolButton>

class QMenu;

namespace kelto::app {

// A button that opens its menu as soon as it is pressed, drawn without the
// arrow that Qt adds to buttons with a menu.
class MenuButton : public QToolButton {
    Q_OBJECT

public:
    explicit MenuButton(QWidget* parent = nullptr);

    QMenu& buttonMenu() const { return *menu_; }

private:
    QMenu* menu_;
};

}  // namespace kelto::app
