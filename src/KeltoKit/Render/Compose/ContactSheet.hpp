#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Render/Compose/RenderReport.hpp"
#include "KeltoKit/Render/Compose/SlideRenderer.hpp"

// A whole screenshot set in one image: every slide in project order, as
// rounded tiles in one row on a light grey-blue ground, with the render
// report of each slide so that callers can list the issues of the set.
namespace kelto::ContactSheet {

struct Sheet {
    Image image;                        // opaque
    std::vector<RenderReport> reports;  // one per slide, in slide order
};

// The sheet's sizes in whole pixels, for n slides of a W × H target and
// tiles `tileHeight` (T) high: tiles round(W ÷ H × T) wide, T ÷ 30 apart and
// from every edge. Computed in 64 bits, a sum that overflows held at the
// largest value, so that any size asked for can be refused.
struct Geometry {
    std::int64_t tileWidth = 0;
    std::int64_t tileHeight = 0;
    std::int64_t gap = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;

    static Geometry of(const StoreTarget& target, std::int64_t slideCount, std::int64_t tileHeight);

    // Tile i's rectangle on the y-up sheet.
    Rect tile(std::int64_t index) const;
    // Circular corners of 5 % of the tile's width.
    double cornerRadius() const;
};

// Renders each slide at full size in parallel, without a layer cache, and
// scales it down into its tile. Throws KeltoError::invalid "The project has
// no slides."; the canvas's "Could not allocate a W×H canvas." for a sheet
// outside 1…32767 pixels a side, before any tile is rendered; and the first
// error of a tile once every tile has ended (no sheet is made then).
// `tileDone`, when given, hears of each slide whose tile is rendered, with
// how many are done so far, one call at a time, from whichever thread
// rendered it.
Sheet render(const Project& project, const std::filesystem::path& root, const StoreTarget& target,
             const std::string& locale, const SlideRenderer& renderer, int tileHeight,
             const std::function<void(const Slide& slide, std::size_t done)>& tileDone = {});

}  // namespace kelto::ContactSheet
