#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/Slide.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Platform/Text/Typesetter.hpp"
#include "KeltoKit/Render/Layout/ComposedSlide.hpp"
#include "KeltoKit/Render/Layout/ElementLayout.hpp"
#include "KeltoKit/Render/Layout/IssueSink.hpp"

namespace kelto {

class FontRegistry;

namespace SlideLayoutSteps {
struct FreeElementRequest;
}

// Lays out slides and creatives: from a project, a slide, a store target and
// a locale to every element's frame, content, z and content key, and what
// the layout found. Layout paints nothing, never throws and takes no lock;
// one engine serves any number of layouts at once on any threads. The steps
// it is made of are in SlideLayoutSteps.hpp, for the engine and its tests.
class SlideLayoutEngine {
public:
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

    // The board of a spread: `members` (two or more, left to right) side by
    // side, each one target wide, with the spread's own elements across
    // them; `focus` is the slide the caller asked for.
    ComposedSlide layoutSpread(const Spread& spread, const std::vector<Slide>& members,
                               const std::string& focus, const Project& project,
                               const std::filesystem::path& root, const StoreTarget& target,
                               const std::string& locale) const;

    // Where the element's ink is: a text narrowed to the ink of its lines,
    // then turned by its rotation about the frame's centre.
    Rect inkBounds(const ElementLayout& element) const;
    // The ink bounds scaled by the element's draw scale about its centre.
    Rect drawnInkBounds(const ElementLayout& element) const;

    // One free element of a slide or of a spread's board. Virtual so that a
    // test can see what a slide hands them.
    virtual std::optional<ElementLayout> freeElement(
        const SlideLayoutSteps::FreeElementRequest& request, const IssueSink& issue) const;

private:
    DeviceCatalog catalog_;
    std::reference_wrapper<const Typesetter> typesetter_;
    std::reference_wrapper<FontRegistry> fonts_;
};

}  // namespace kelto
