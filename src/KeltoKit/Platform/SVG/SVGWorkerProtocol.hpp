#pragma once

#include <cstdint>

// What the engine and the program kelto-svg-worker say to each other over
// the socket that is the worker's standard input and output. Both ends are
// built from one tree and run on one machine, so the records go as they lie
// in memory. Header-only: the worker links nothing of the engine.
namespace kelto::SVGWorkerProtocol {

inline constexpr std::uint32_t magic = 0x4B535657;  // "KSVW"

enum class Task : std::uint32_t {
    // The size of the document: it is read, not drawn.
    measure = 1,
    // The document drawn into pixels through a matrix.
    draw = 2,
    // The size and the ink bounds of the document, which librsvg finds by
    // walking all that it draws, as long as drawing it.
    ink = 3,
};

// Followed by `pathBytes` of the document's path (where its references
// resolve) and `documentBytes` of the document.
struct Request {
    std::uint32_t magic = SVGWorkerProtocol::magic;
    Task task = Task::measure;
    std::uint64_t pathBytes = 0;
    std::uint64_t documentBytes = 0;
    // For `draw`: the viewport the document fills, in its own units (its
    // nominal size), mapped onto the pixels by the matrix (cairo's xx, yx,
    // xy, yy, x0, y0), drawn into `pixelWidth` × `pixelHeight` premultiplied
    // ARGB pixels, clipped to the viewport.
    double viewportWidth = 0;
    double viewportHeight = 0;
    double matrix[6] = {1, 0, 0, 1, 0, 0};
    std::int32_t pixelWidth = 0;
    std::int32_t pixelHeight = 0;
    // For `draw`: how far, in the viewport's units, a filter of the
    // document moves what an element draws; negative when that cannot be
    // told or the document may not draw the same in part, which is then
    // drawn whole.
    double reach = -1;
    // For `draw`: whether the document draws through filter elements, whose
    // effects on device pixels reach a few pixels past `reach`.
    std::uint32_t filtered = 1;
};

enum class Status : std::uint32_t {
    done = 0,
    // librsvg cannot read the document, or it has no size.
    unreadable = 1,
    // The drawing ran out of memory.
    outOfMemory = 2,
};

// For `draw`, followed by `pixelBytes` of pixels, 4 × pixelWidth a row.
struct Reply {
    std::uint32_t magic = SVGWorkerProtocol::magic;
    Status status = Status::done;
    double width = 0;
    double height = 0;
    std::uint32_t hasInk = 0;
    // In librsvg's space: y downward from the top.
    double inkX = 0;
    double inkY = 0;
    double inkWidth = 0;
    double inkHeight = 0;
    // For `draw`: the part of the viewport, in its units, that the layers
    // librsvg made for the drawing covered (each as large as the document's
    // outermost viewport): the part the pixels show and what filters
    // spread into it, or the whole viewport.
    double partX = 0;
    double partY = 0;
    double partWidth = 0;
    double partHeight = 0;
    std::uint64_t pixelBytes = 0;
};

// The longest path a request may name: longer than any the system opens.
inline constexpr std::uint64_t maximumPathBytes = 4096;

}  // namespace kelto::SVGWorkerProtocol
