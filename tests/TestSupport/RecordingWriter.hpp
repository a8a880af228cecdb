#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "KeltoKit/Platform/Drawing/Image.hpp"

// Screen recordings made by the tests with FFmpeg's own encoders (libx264,
// libx265), so that every fixture is built from a few lines of a test.
namespace kelto::testing {

struct RecordingOptions {
    enum class Codec { h264, hevc };
    // How the RGB pictures become YCbCr: BT.709 tagged as such (what screen
    // recorders write), or BT.601 with no colour tags at all.
    enum class Colours { bt709Tagged, bt601Untagged };

    Codec codec = Codec::h264;
    Colours colours = Colours::bt709Tagged;
    int width = 64;
    int height = 32;
    int framesPerSecond = 30;
    int frameCount = 300;
    int keyFrameInterval = 60;
    int bFrames = 2;
    // The colour of pixel (x, y) of frame n, row 0 at the top.
    std::function<RGBA8(int n, int x, int y)> pixel;
    // The frames written; every frame when empty. The others leave gaps in
    // time, as a variable frame rate recorder leaves them.
    std::function<bool(int n)> keeps;
    // The track's display matrix, in FFmpeg's layout, when given.
    std::optional<std::array<std::int32_t, 9>> displayMatrix;
};

// Writes the recording; the container follows the extension (.mov, .mp4).
// Throws std::runtime_error when FFmpeg fails.
void writeRecording(const std::filesystem::path& path, const RecordingOptions& options);

// The display matrix FFmpeg writes for a "rotate" tag of `clockwiseDegrees`,
// then, when `mirrored`, mirrored left to right (av_display_matrix_flip
// flips the turned picture).
std::array<std::int32_t, 9> displayMatrix(double clockwiseDegrees, bool mirrored = false);

// Frame n of the numbered recording shows its number: the left half is grey
// (n mod 16)·16+8, the right half ⌊n/16⌋·12+8.
RGBA8 numberedPixel(int n, int x, int y, int width);

// The number a frame of the numbered recording shows, or absent when a grey
// level is more than 6 away from every level of the pattern.
std::optional<int> shownNumber(const Image& frame);

// 64 × 32 pixels, 30 frames per second, 10 seconds, key frames every two
// seconds and B-frames between: the numbered recording.
RecordingOptions numberedRecording();

}  // namespace kelto::testing
