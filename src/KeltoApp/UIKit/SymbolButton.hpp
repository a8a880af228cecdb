#pragma once

#include <QString>
#include <string_view>

class QToolButton;
class QWidget;

namespace kelto::app {

// A flat button whose whole label is one symbol ("trash", "minus.circle").
// Having no text, it carries its help as tooltip and accessible name, so
// that it is still named for tests and screen readers.
QToolButton* symbolOnlyButton(std::string_view symbol, const QString& help,
                              QWidget* parent = nullptr);

}  // namespace kelto::app
