#pragma once

#include <cstdint>
#include <vector>

#include "KeltoKit/Platform/Drawing/Image.hpp"

// The PNG a conventional renderer writes: libpng alone, on one thread, at its
// defaults (level 6, every filter chosen by its heuristic, Z_FILTERED), with
// the same samples and sRGB chunk as the engine's writer. The yardstick of
// the writer's size in the tests and of its speed in bench/RenderBenchmark.
namespace kelto::testing {

// The image's rows as libpng takes them: RGB for an opaque image, RGBA with
// straight alpha otherwise.
std::vector<std::uint8_t> libpngRows(const Image& image);

// The image written from its `libpngRows`, which a benchmark makes ahead so
// that only libpng is timed. Throws std::runtime_error when libpng fails.
std::vector<std::uint8_t> libpngEncoding(const Image& image, const std::vector<std::uint8_t>& rows);

}  // namespace kelto::testing
