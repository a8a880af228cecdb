#pragma once

#include <filesystem>
#include <string_view>

#include "KeltoKit/Model/ComponentSpec.hpp"
#include "KeltoKit/Model/RGBColor.hpp"
#include "KeltoKit/Model/Theme.hpp"
#include "KeltoKit/Platform/Text/Typesetter.hpp"
#include "KeltoKit/Render/Layout/ComponentDrawing.hpp"
#include "KeltoKit/Render/Text/TextLayout.hpp"
#include "KeltoKit/Render/Text/TextSpec.hpp"

// Ready-made components (rating and badge pills, awards, reviews, stats,
// checklists, notifications, callouts) laid out as drawing parts in their own
// unit space. Widths such as 1000 and text sizes such as 100 are proportions:
// the drawing is scaled to its element's width when it is painted.
namespace kelto::ComponentLayout {

// The colour of rating stars; the light cards' text is TextLayout::darkInk.
inline constexpr RGBColor gold{0xFF / 255.0, 0xB2 / 255.0, 0x1A / 255.0, 1};

// The component's drawing for `locale`. `fg` and `muted` are the text colours
// of the slide it sits on, used only by the clear style; `root` is the package
// folder that a notification's image is found in. Pure: equal inputs give
// equal drawings, on any thread.
ComponentDrawing make(const Typesetter& typesetter, const ComponentSpec& spec, const Theme& theme,
                      const RGBColor& fg, const RGBColor& muted, std::string_view locale,
                      const std::filesystem::path& root);

// The width of the whole text set on one line, rounded up, plus 2.
double naturalWidth(const Typesetter& typesetter, const TextSpec& spec);

// The text laid out at `width` as a component draws it: its height is the
// height the lines need, rounded up. The painter draws exactly this, so
// measured and painted heights agree.
TextLayout::Fitted fitted(const Typesetter& typesetter, const TextSpec& spec, double width);

}  // namespace kelto::ComponentLayout
