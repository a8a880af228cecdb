#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// How far filters move what they draw, and whether they draw the same when
// only a part of the drawing is drawn: such a drawing must also draw as far
// around that part as its filters reach into it, and librsvg cuts every
// filter's region at the part's edge, so an effect whose pixels depend on
// where its region ends (an image fitted into it, noise stitched to its
// size, a kernel laid on a grid from its corner, a tile of another
// effect's region) is drawn differently there.
namespace kelto::SVGFilterReach {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// One filter element read with what it holds, in document order. Its reach
// is given only while everything read is known to draw the same in part:
// each effect of SVG 1.1 (and librsvg's drop shadow) with the attributes and
// values that keep it independent of its region, and inputs that are the
// drawing itself or an earlier effect's result. Anything else, an element,
// attribute or value this reading does not know included, withholds it.
class Reading {
public:
    // The filter element's own attributes. Effects inherited from another
    // filter, primitive units of the filtered element's box and a filter
    // resolution are not read here.
    explicit Reading(const Attributes& filter);

    // An element `depth` levels inside the filter: 1 for an effect, 2 for
    // what an effect holds (transfer functions, merge nodes, a light), which
    // belongs to the effect added last.
    void add(std::string_view name, const Attributes& attributes, std::size_t depth);

    // How far the filter's effects move what it draws, added up, in its
    // primitive units (the user space of what it filters): offsets, radii,
    // three standard deviations of a blur (past which a Gaussian gives
    // nothing a pixel shows). Effects that work on a few device pixels
    // around each one (convolution, lighting) reach no unit, as the drawing
    // in part adds those pixels itself. Absent when the filter is not known
    // to draw the same in part.
    std::optional<double> reach() const { return reach_; }

private:
    std::optional<double> reach_ = 0;
    std::string effect_;                          // the effect read last, owner of what it holds
    std::optional<std::size_t> inertAt_;          // the depth of a title, description or metadata
    std::set<std::string, std::less<>> results_;  // named by the effects read

    void withhold() { reach_.reset(); }
    bool knownInput(const std::string* value) const;
};

}  // namespace kelto::SVGFilterReach
