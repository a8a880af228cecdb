#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Drawing/ContinuousRect.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/Drawing/Path.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"

// The shape of a device's screen: the continuous-corner outline, the screen
// masks of simulator device types rendered from their PDFs, and the corner
// radius measured from such a mask.
namespace kelto::ScreenShape {

inline Path continuousRect(const Rect& rect, double radius) {
    return kelto::continuousRect(rect, radius);
}
inline Path continuousRect(const Rect& rect, double left, double right) {
    return kelto::continuousRect(rect, left, right);
}

// The coverage of page 1 of the PDF at `path`, stretched over width × height
// pixels, as an alpha-only image (row 0 at the top). Absent when the file
// does not open as a PDF or a side is outside 1 … VectorImage's raster bound.
// Masks are cached by path and size, never by the file's time: a device
// type's mask does not change while Kelto runs.
std::optional<Image> renderMask(const std::filesystem::path& path, int width, int height);

// The continuous-corner radius, in pixels of width × height, whose shape
// matches the mask's bottom-left corner best (bottom-right when `mirrored`,
// for a screen whose left side meets a hinge): a coarse search on a copy at
// most 360 pixels wide, then half-pixel steps around it at full size.
std::optional<double> fitCornerRadius(const std::filesystem::path& path, int width, int height,
                                      bool mirrored = false);

// The steps of fitting, apart for the tests. The side of the square corner
// patch compared at width × height.
int patchSide(int width, int height);
// The reduced size of the coarse search: at most 360 wide, truncated.
Size reducedSize(int width, int height);
// The coarse candidates 1, 2, 3, … up to the largest radius a patch of the
// reduced size can show.
std::vector<double> coarseCandidates(int reducedWidth, int reducedHeight);

// Among `candidates` (ascending), the radius whose rounded rectangle differs
// from the mask's bottom-left corner (bottom-right when `mirrored`) in the
// fewest pixels; the smaller one on a tie.
std::optional<double> bestRadius(const std::filesystem::path& path, int width, int height,
                                 const std::vector<double>& candidates, bool mirrored = false);

}  // namespace kelto::ScreenShape

namespace kelto {

// The process's rendered screen masks. It holds at most `capacity` masks
// within a byte budget and is emptied whole when a mask stored passes either:
// there are few device types, so the bounds only guard against a caller
// asking for many sizes. A mask of a store screen is a few megabytes; while
// heavy work runs (WorkBurst.hpp) the masks of every device of an export are
// kept, and once it ends only as many as the resting budget holds, the few
// devices a warm server or editor draws next, else none.
class MaskCache {
public:
    static constexpr std::size_t capacity = 32;
    static constexpr ByteBudget budget{.duringWork = std::int64_t{64} << 20,
                                       .atRest = std::int64_t{16} << 20};

    static MaskCache& shared();

    std::optional<Image> find(const std::string& key) const;
    void store(const std::string& key, const Image& mask);
    std::size_t count() const;
    // Empties the cache whole when it holds more than its resting budget.
    void rest();

private:
    mutable std::mutex mutex_;
    // Both guarded by mutex_.
    std::map<std::string, Image, std::less<>> masks_;
    std::int64_t bytes_ = 0;
};

}  // namespace kelto
