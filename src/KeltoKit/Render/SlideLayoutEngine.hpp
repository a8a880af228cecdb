#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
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
#include "KeltoKit/Platform/Geometry.hpp"
#include "KeltoKit/Platform/Image.hpp"
#include "KeltoKit/Platform/Typesetter.hpp"
#include "KeltoKit/Render/ComposedSlide.hpp"
#include "KeltoKit/Render/DevicePlacement.hpp"
#include "KeltoKit/Render/ElementLayout.hpp"
#include "KeltoKit/Render/IssueSink.hpp"
#include "KeltoKit/Render/TextSpec.hpp"

namespace kelto {

class FontRegistry;

// Lays out slides and creatives: from a project, a slide, a store target and
// a locale to every element's frame, content, z and content key, and what
// the layout found. Layout paints nothing, never throws and takes no lock;
// one engine serves any number of layouts at once on any threads.
class SlideLayoutEngine {
public:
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

        // The context of a slide: the slide's accent and palette, its
        // headline scale for the target (already times 1.45 on a text-only
        // slide) and its emphasis style.
        static StyleContext forSlide(const Theme& theme, const Slide& slide,
                                     const StoreTarget& target, const std::string& locale,
                                     double headlineScale, const std::filesystem::path& root);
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
        double W = 0;
        double H = 0;

        bool operator==(const FreeElementRequest&) const = default;
    };

    using ResolvedDevice = DevicePlacement::ResolvedDevice;

    // Over the machine's fonts (the shared Pango typesetter and font registry).
    explicit SlideLayoutEngine(DeviceCatalog catalog);
    // Over a typesetter of the caller's; `fonts` must register into it. Both
    // must outlive the engine.
    SlideLayoutEngine(DeviceCatalog catalog, const Typesetter& typesetter, FontRegistry& fonts);
    SlideLayoutEngine(const SlideLayoutEngine&) = default;
    SlideLayoutEngine& operator=(const SlideLayoutEngine&) = default;
    virtual ~SlideLayoutEngine() = default;

    const DeviceCatalog& catalog() const { return catalog_; }
    const Typesetter& typesetter() const { return typesetter_.get(); }

    // The one entry: a slide of the project (or a creative's slide with the
    // creative's canvas as target) laid out for the target and locale,
    // elements in paint order.
    ComposedSlide layout(const Project& project, const std::filesystem::path& root,
                         const Slide& slide, const StoreTarget& target,
                         const std::string& locale) const;

    // One slide on its own, or as the slice `board->index` of a spread's
    // board whose background is `board->fill`.
    SlideResult layoutSlide(const Slide& slide, const Project& project,
                            const std::filesystem::path& root, const StoreTarget& target,
                            const std::string& locale, const std::optional<Board>& board) const;

    // Spreads.
    // The board of a spread: `members` (two or more, left to right) side by
    // side, each one target wide, with the spread's own elements across
    // them; `focus` is the slide the caller asked for.
    ComposedSlide layoutSpread(const Spread& spread, const std::vector<Slide>& members,
                               const std::string& focus, const Project& project,
                               const std::filesystem::path& root, const StoreTarget& target,
                               const std::string& locale) const;

    // Style and the checks every layout shares.
    // A stable sort by z: equal z keeps the input order.
    static std::vector<ElementLayout> sorted(std::vector<ElementLayout> elements);
    // Fonts of the text elements that the package does not bring, each
    // family reported once.
    void fontIssues(const std::vector<ElementLayout>& elements, const std::filesystem::path& root,
                    const IssueSink& issue) const;
    // The creative safe-area and small-text checks.
    std::vector<Issue> safeAreaIssues(const std::vector<ElementLayout>& elements, const Rect& safe,
                                      const StoreTarget& target, const std::string& slide,
                                      const std::string& locale) const;
    // Where the element's ink is: a text narrowed to the ink of its lines,
    // then turned by its rotation about the frame's centre.
    Rect inkBounds(const ElementLayout& element) const;
    // The ink bounds scaled by the element's draw scale about its centre.
    Rect drawnInkBounds(const ElementLayout& element) const;
    // Whether a highlight box of one line runs into the ink of another.
    bool marksCollide(const TextSpec& spec, double width) const;

    // Texts.
    // Everything a text's layer image depends on, as one string: equal keys
    // paint equal images.
    static std::string textKey(const TextSpec& spec, double width, double opacity, bool shadow);
    // A hand-placed text: measured at the placed width, centred on the
    // placement, never fitted.
    ElementLayout textElement(const std::string& id, const std::string& label,
                              const ElementOwner& owner, const TextSpec& spec,
                              const Placement& placement, double z, double opacity, bool shadow,
                              double W, double H) const;

    // Devices.
    std::optional<ResolvedDevice> resolveDevice(const DeviceSlot& slot,
                                                const std::filesystem::path& root,
                                                const StoreTarget& target,
                                                const std::string& locale,
                                                const IssueSink& issue) const;
    std::optional<DeviceFrame> pickFrame(const DeviceSlot& slot,
                                         const std::optional<Image>& capture,
                                         const StoreTarget& target, const IssueSink& issue) const;
    static std::optional<std::pair<std::string, std::filesystem::path>> otherLocaleCapture(
        const std::string& pathTemplate, const std::filesystem::path& root);
    ElementLayout deviceElement(const DevicePlacement::DeviceElementRequest& request,
                                const IssueSink& issue) const;

    // Free elements. Virtual so that a test can see what a slide hands them.
    virtual std::optional<ElementLayout> freeElement(const FreeElementRequest& request,
                                                     const IssueSink& issue) const;

    // Project values held where arithmetic stays finite and far from integer
    // limits: positions within ±10 000, sizes within 0…10 000, font scales
    // within 0.01…100, rotations finite or dropped. No value a designer
    // could mean is changed.
    static Placement sanitized(const Placement& placement);
    static SlideOverride sanitized(const SlideOverride& slideOverride);
    static DeviceSlot sanitized(const DeviceSlot& slot);
    static Slide sanitized(const Slide& slide);

private:
    DeviceCatalog catalog_;
    std::reference_wrapper<const Typesetter> typesetter_;
    std::reference_wrapper<FontRegistry> fonts_;
};

}  // namespace kelto
