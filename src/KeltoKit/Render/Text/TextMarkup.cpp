#include "KeltoKit/Render/Text/TextMarkup.hpp"

#include "KeltoKit/Render/Text/TextLayout.hpp"

namespace kelto {

std::string TextMarkup::plain(std::string_view text) {
    return TextLayout::plain(text);
}

}  // namespace kelto
