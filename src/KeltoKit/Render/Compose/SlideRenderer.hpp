#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Render/Layout/ComposedSlide.hpp"
#include "KeltoKit/Render/Compose/LayerCache.hpp"
#include "KeltoKit/Render/Compose/RenderReport.hpp"

namespace kelto {

struct RenderOutput {
    Image image;  // opaque
    RenderReport report;
};

// One layer of a slice split apart: the background, or one element alone,
// each the size of the whole slice.
struct SliceLayer {
    std::string id;     // "background", or the element's uid
    std::string label;  // "Background", or the element's label
    Image image;
};

// Turns laid-out slides into pixels: every render of the system ends here.
// An immutable value: one renderer serves any number of threads at once.
class SlideRenderer {
public:
    explicit SlideRenderer(DeviceCatalog catalog);

    // Lays the slide out and composites its own slice of the board. Layout
    // never fails; its findings are in the report. A scale is held to
    // 0.02…1, so no render is larger than the canvas.
    RenderOutput render(const Project& project, const std::filesystem::path& root,
                        const Slide& slide, const StoreTarget& target, const std::string& locale,
                        double scale, LayerCache* layers = nullptr) const;

    // The slice that shows the composed slide's own slide.
    Image composite(const ComposedSlide& slide, double scale, LayerCache* layers = nullptr) const;
    // Any slice of the board: the background, then every element that
    // reaches into the slice, placed, rotated, scaled, faded and blended.
    Image composite(const ComposedSlide& slide, int slice, double scale,
                    LayerCache* layers = nullptr) const;
    // The whole board in one image, every element drawn.
    Image compositeBoard(const ComposedSlide& slide, double scale) const;

    // What was rendered; the rectangles do not depend on the image's scale.
    static RenderReport report(const ComposedSlide& slide, const Image& image);

    // One slice split into full-slice images: the background first, then each
    // element that reaches into the slice, drawn where the compositor draws
    // it. Stacked in order they give the slice again (exactly so when every
    // element blends normally).
    std::vector<SliceLayer> layers(const ComposedSlide& slide, int slice, double scale) const;
    // The ids of those layers, in the same order, found without drawing, so
    // that their files can be named before any is drawn.
    static std::vector<std::string> layerIDs(const ComposedSlide& slide, int slice);

    const DeviceCatalog& catalog() const { return catalog_; }

private:
    DeviceCatalog catalog_;
};

}  // namespace kelto
