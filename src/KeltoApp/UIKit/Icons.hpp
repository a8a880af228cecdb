#pragma once

#include <QIcon>
#include <string_view>

namespace kelto::app::Icons {

// The icon of a symbol name ("sidebar.left", "square.and.arrow.up"): looked up
// in the editor's own table first, then in the engine's, so that the editor
// can give a control another drawing than designs get. The icon is drawn in
// the text colour of the application's palette at the moment it is painted
// (dimmed when disabled, the highlighted text colour when selected), so it
// follows a switch between light and dark. Unknown names give a null icon.
QIcon icon(std::string_view name);

}  // namespace kelto::app::Icons
