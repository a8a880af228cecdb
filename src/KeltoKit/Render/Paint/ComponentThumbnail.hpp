#pragma once

#include <filesystem>
#include <string_view>

#include "KeltoKit/Model/ComponentSpec.hpp"
#include "KeltoKit/Model/Theme.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/Text/Typesetter.hpp"

// A component shown on its own, as the editor's library lists it.
namespace kelto::ComponentThumbnail {

// The component alone on the theme's background (the inverted one when
// `inverted`), fitted inside a margin of a tenth of the width, as an opaque
// image of size × scale pixels (each side truncated). Components with a card
// cast one soft shadow. Throws KeltoError::io "Thumbnail render failed." when
// a side is not a finite number, and the canvas's "Could not allocate a W×H
// canvas." when a side is outside 1 … 32767 pixels.
Image image(const Typesetter& typesetter, const ComponentSpec& spec, const Theme& theme,
            bool inverted, std::string_view locale, const std::filesystem::path& root, Size size,
            double scale);

}  // namespace kelto::ComponentThumbnail
