/*
 * Draws test pictures and inspects what a video test leaves behind: file bytes, folder listings,
 * thrown KeltoErrors and colours. A picture comes from a function of the pixel position, written
 * straight into a 32-bit buffer that the finished image takes over. The checks report through
 * GoogleTest, so a mismatch fails the calling test with the values in its message.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

// Frames and files for the tests of video writing.
namespace kelto::testing {

// An opaque image whose pixel (x, y), row 0 at the top, is `pixel`'s.
inline Image imageOf(int width, int height, const std::function<RGBA8(int x, int y)>& pixel) {
    PixelBuffer buffer(width, height, PixelFormat::argb32);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = buffer.row(y);
        for (int x = 0; x < width; ++x) {
            const RGBA8 colour = pixel(x, y);
            // In memory argb32 runs blue, green, red, alpha, four bytes a pixel. Alpha is forced
            // to 255, so the function's own alpha is ignored.
            row[x * 4] = colour.b;
            row[x * 4 + 1] = colour.g;
            row[x * 4 + 2] = colour.r;
            row[x * 4 + 3] = 255;
        }
    }
    return Image(std::move(buffer), true);
}

inline Image flatImage(int width, int height, RGBA8 colour) {
    return imageOf(width, height, [colour](int, int) { return colour; });
}

// A file that can't be opened reads as an empty string, not as an error.
inline std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The names in the folder, sorted.
inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator promises no order, so tests could not compare the names with a literal
    // list without this.
    std::sort(names.begin(), names.end());
    return names;
}

// Both the kind and the whole message must match. Another type of exception is not caught here and
// passes on to the caller.
inline void expectError(const std::function<void()>& action, KeltoError::Kind kind,
                        const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "expected: " << message;
    } catch (const KeltoError& error) {
        EXPECT_EQ(error.kind(), kind);
        EXPECT_EQ(std::string(error.what()), message);
    }
}

// Within `tolerance` per channel of r, g and b.
inline ::testing::AssertionResult near(RGBA8 actual, RGBA8 expected, int tolerance) {
    // The channels widen to int before the subtraction, so 3 - 10 is -7 and counts as 7. A
    // difference equal to the tolerance still passes.
    const auto off = [&](int a, int b) { return std::abs(a - b) > tolerance; };
    if (off(actual.r, expected.r) || off(actual.g, expected.g) || off(actual.b, expected.b)) {
        return ::testing::AssertionFailure()
               << "got (" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b)
               << "), expected (" << int(expected.r) << ", " << int(expected.g) << ", "
               << int(expected.b) << ") within " << tolerance;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace kelto::testing
