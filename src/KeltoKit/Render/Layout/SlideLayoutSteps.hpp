#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Model/ElementEnums.hpp"
#include "KeltoKit/Model/Fill.hpp"
#include "KeltoKit/Model/Issue.hpp"
#include "KeltoKit/Model/Placement.hpp"
#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/RGBColor.hpp"
#include "KeltoKit/Model/Slide.hpp"
#include "KeltoKit/Model/SlideElement.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Model/TextStyle.hpp"
#include "KeltoKit/Model/Theme.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Platform/Text/Typesetter.hpp"
#include "KeltoKit/Render/Layout/ElementLayout.hpp"
#include "KeltoKit/Render/Layout/IssueSink.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutEngine.hpp"
#include "KeltoKit/Render/Text/TextSpec.hpp"

// The steps SlideLayoutEngine is made of, for its own sources and its tests;
// everyone else lays out through SlideLayoutEngine.hpp. Like the engine, the
// steps paint nothing, never throw and take no lock.
namespace kelto::SlideLayoutSteps {

// The type scale, colours and language of one layout pass.
struct StyleContext {
    Theme theme;
    RGBColor fg;
    RGBColor muted;
    double unit = 0;  // pixels; every role's size is a fraction of it
    double headlineScale = 1;
    std::optional<EmphasisStyle> slideEmphasis;
    std::optional<std::filesystem::path> root;  // for relative image fills
    double minText = 0;                         // 0: no floor
    std::string language;                       // the locale, a BCP 47 tag

    // The context of a slide: the slide's accent and palette, its headline
    // scale for the target (already times 1.45 on a text-only slide) and its
    // emphasis style.
    static StyleContext forSlide(const Theme& theme, const Slide& slide, const StoreTarget& target,
                                 const std::string& locale, double headlineScale,
                                 const std::filesystem::path& root);
    // The context of a spread's board: the project's theme as it is.
    static StyleContext forBoard(const Theme& theme, const StoreTarget& target,
                                 const std::string& locale, const std::filesystem::path& root);

    // The text spec of a role: its base size, weight and spacing, the
    // theme's style for the role, the slide's emphasis, then `style`.
    TextSpec spec(TextRole role, std::string text, const std::optional<RGBColor>& color,
                  TextAlign align, const std::optional<TextStyle>& style) const;

    bool operator==(const StyleContext&) const = default;
};

// One slide laid out, before the checks that need the whole board.
struct SlideResult {
    std::vector<ElementLayout> elements;  // in the order made, not sorted
    std::vector<Issue> issues;
    Fill background;  // an image fill's path made absolute
    std::optional<std::string> frameID;
    std::optional<double> headlineFontSize;

    bool operator==(const SlideResult&) const = default;
};

// A spread's background, for a slide laid out as one slice of its board.
struct Board {
    Fill fill;
    int index = 0;  // the slide's place on the board
    int count = 1;  // slides on the board

    bool operator==(const Board&) const = default;
};

// What a slide hands the layout of one of its free elements.
struct FreeElementRequest {
    SlideElement element;
    Placement placement;
    bool manual = false;  // the placement is the user's, not the default
    ElementOwner owner;
    double defaultZ = 0;  // used when the element sets no z
    StyleContext context;
    std::filesystem::path root;
    StoreTarget target;
    std::string locale;
    double canvasWidth = 0;  // pixels; on a spread, one member's
    double canvasHeight = 0;

    bool operator==(const FreeElementRequest&) const = default;
};

// Slides.
// One slide on its own, or as the slice `board->index` of a spread's board
// whose background is `board->fill`. Its free elements go through
// `engine.freeElement`.
SlideResult layoutSlide(const SlideLayoutEngine& engine, const Slide& slide, const Project& project,
                        const std::filesystem::path& root, const StoreTarget& target,
                        const std::string& locale, const std::optional<Board>& board);

// Style and the checks every layout shares.
// A stable sort by z: equal z keeps the input order.
std::vector<ElementLayout> sorted(std::vector<ElementLayout> elements);
// Fonts of the text elements that the package does not bring, each family
// reported once.
void fontIssues(const Typesetter& typesetter, const std::vector<ElementLayout>& elements,
                const std::filesystem::path& root, const IssueSink& issue);
// The creative safe-area and small-text checks.
std::vector<Issue> safeAreaIssues(const Typesetter& typesetter,
                                  const std::vector<ElementLayout>& elements, const Rect& safe,
                                  const StoreTarget& target, const std::string& slide,
                                  const std::string& locale);
// Where the element's ink is: a text narrowed to the ink of its lines, then
// turned by its rotation about the frame's centre.
Rect inkBounds(const Typesetter& typesetter, const ElementLayout& element);
// The ink bounds scaled by the element's draw scale about its centre.
Rect drawnInkBounds(const Typesetter& typesetter, const ElementLayout& element);

// Texts.
// Everything a text's layer image depends on, as one string: equal keys
// paint equal images.
std::string textKey(const TextSpec& spec, double width, double opacity, bool shadow);
// A hand-placed text: measured at the placed width, centred on the
// placement, never fitted. One that a bound on the typesetter's work stops
// before the text reaches the end of its box raises "text.cut".
ElementLayout textElement(const Typesetter& typesetter, const std::string& id,
                          const std::string& label, const ElementOwner& owner, const TextSpec& spec,
                          const Placement& placement, double z, double opacity, bool shadow,
                          double canvasWidth, double canvasHeight, const IssueSink& issue);

// Free elements.
// The layout of a free element of any kind, as the engine does it unless a
// test stands in.
std::optional<ElementLayout> freeElement(const Typesetter& typesetter, const DeviceCatalog& catalog,
                                         const FreeElementRequest& request, const IssueSink& issue);

// Project values held where arithmetic stays finite and far from integer
// limits: positions within ±10 000, sizes within 0…10 000, font scales
// within 0.01…100, rotations finite or dropped. No value a designer could
// mean is changed.
Placement sanitized(const Placement& placement);
// NaN is no value at all: it counts as absent, so the kind's default applies.
inline std::optional<double> within(const std::optional<double>& value, double lower,
                                    double upper) {
    if (!value || std::isnan(*value)) {
        return std::nullopt;
    }
    return std::clamp(*value, lower, upper);
}

SlideOverride sanitized(const SlideOverride& slideOverride);
DeviceSlot sanitized(const DeviceSlot& slot);
Slide sanitized(const Slide& slide);

}  // namespace kelto::SlideLayoutSteps
