#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kelto::SVGComplexity {

// What drawing an SVG document would cost, and whether librsvg can draw it
// at all, read without building the document: about as costly as reading
// the bytes.
struct Assessment {
    // The work of drawing the document in elements once every reference is
    // followed: each element counts once, and each time it is drawn again
    // through a reference (`use`, `image`, `url(#…)` paints, clips, masks
    // and filters, markers once per vertex, other SVG files in the
    // document's folder) its whole subtree counts again. What draws at
    // another speed than an element counts as the elements it costs: the
    // characters of a text (more than linearly: librsvg lays a long text
    // out in time that grows faster than its length), the numbers and
    // commands of path data (sixteen to an element, and more than linearly
    // past a few hundred thousand in one path), and filter effects,
    // each for its work (noise octaves, morphology and convolution kernel
    // sizes). A document of nested `use` elements "billion laughs" style is
    // a few kilobytes that draws billions of elements; this finds that out
    // without drawing. Counting stops as soon as it passes the limit and
    // gives limit + 1.
    std::uint64_t cost = 0;
    // Why librsvg cannot be given the document at all, as the end of the
    // sentence "The SVG … is too complex to draw: …": a part it would fail
    // on by ending the process, or an encoding this reading cannot follow.
    // The document, and every file it draws, must then never reach librsvg.
    std::optional<std::string> hazard;
    // librsvg reads no document from the text: its entities refer to one
    // another in a loop, or nest deeper than libxml2 follows them. It is
    // then no picture at all, and its cost says nothing.
    bool unreadable = false;
    // The root element alone, with the width, height and viewBox it gives:
    // a document librsvg can measure when it must not read the whole one.
    std::string rootAlone;
    // Every file drawing the document would read, each once: those inside
    // the document's folder that its references, style sheets and includes
    // name, and those that the sheets and documents they lead to name in
    // turn (as librsvg allows no other), existing or not; its picture
    // changes when one of them does.
    std::vector<std::filesystem::path> files;
    // How far, in the root's user units, a filter moves what an element
    // draws from where it draws it, anywhere in the document: the largest
    // of its filters' effects added up (three standard deviations of a
    // blur, an offset, a radius), filters inside filters and the filters of
    // one list adding theirs,
    // stretched as the transforms and uses that draw the element stretch
    // them; 0 without filters. A drawing is drawn only in part, and its
    // layers only as large as that part, when this is given: it is absent
    // whenever this reading cannot show that every construct of the
    // document draws the same in part. So for a filter that holds anything
    // not known to draw the same when the part cuts its region (see
    // SVGFilterReach), a filter function, a filter set by a style sheet, a
    // filter named by an address that finds no filter element here,
    // another document drawn through `use`, a property in a style attribute
    // or a style sheet that this reading does not know, a transform it
    // cannot read or one set by a style sheet, and layers (an opacity, a
    // filter, a mask, a clip, a blend) inside what a pattern, a marker or a
    // mask draws, where librsvg makes them no larger than the part.
    // Convolution and lighting effects without a kernel unit length work on
    // a few device pixels, which it leaves out.
    std::optional<double> filterReach;
    // Whether an element names a filter element: its effects that work on
    // device pixels (a kernel, a surface's normals, a blur's boxes) reach a
    // few pixels farther than `filterReach`.
    bool filtered = false;
    // The root's viewBox, width and height, when it gives a usable one:
    // what the root's user units are stretched onto.
    std::optional<std::pair<double, double>> viewBox;
};

// Rules of a style sheet are not matched to elements: a reference made
// there counts once for every element and every vertex in the document.
// References that go round in a circle count nothing more (they are not
// drawn). Relative file references resolve as librsvg resolves them: what a
// sheet imports against that sheet's file; the sheets and includes of
// another document drawn against that document's file, as are those of the
// files it includes; what any document draws against `folder`. Only files
// that stay inside `folder`, and inside the folder of the file they are
// resolved against, after symbolic links are followed are read, each file
// once; an empty folder resolves none.
//
// Style sheets (`<style>`, `@import`, `<?xml-stylesheet?>`), included
// files (`xi:include`) and documents given as `data:` addresses are read as
// librsvg reads them; a file or data is read as a document only when it
// starts as XML. `self` is the document's own file, if any: an include that
// comes back to it is refused.
Assessment assess(std::span<const std::uint8_t> bytes, const std::filesystem::path& folder,
                  std::uint64_t limit, const std::filesystem::path& self = {});

}  // namespace kelto::SVGComplexity
