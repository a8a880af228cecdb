#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// What an MP4 holds, read back with libavformat alone (no decoding), for
// tests of the video writer: the first video stream's parameters, its
// packets in file order, and the entropy coding of its picture parameters.
namespace kelto::testing {

struct Mp4Packet {
    std::int64_t pts = 0;  // in the stream's time base
    std::int64_t dts = 0;
    std::int64_t duration = 0;
    bool key = false;
};

struct Mp4Probe {
    std::string codec;        // "h264"
    int profile = 0;          // FFmpeg's number: 100 is High
    int level = 0;            // 51 for level 5.1
    std::string pixelFormat;  // "yuv420p"
    int width = 0;
    int height = 0;
    int colorPrimaries = 0;  // FFmpeg's enumerations: 1 is BT.709
    int colorTransfer = 0;
    int colorSpace = 0;
    int colorRange = 0;  // 1 is limited (MPEG)
    std::int64_t bitRate = 0;
    int timeBaseNumerator = 0;
    int timeBaseDenominator = 0;
    int frameRateNumerator = 0;  // r_frame_rate
    int frameRateDenominator = 0;
    int averageRateNumerator = 0;  // avg_frame_rate
    int averageRateDenominator = 0;
    std::int64_t frameCount = 0;  // nb_frames
    std::int64_t duration = 0;    // in the stream's time base
    // entropy_coding_mode_flag of the first picture parameter set of the
    // avcC record: 1 is CABAC.
    int entropyCodingMode = -1;
    std::vector<Mp4Packet> packets;
};

// Throws std::runtime_error when the file does not open as an MP4 with a
// video stream.
Mp4Probe probeMp4(const std::filesystem::path& path);

// The four-character types of the file's top-level boxes, in order.
std::vector<std::string> topLevelBoxes(const std::filesystem::path& path);

}  // namespace kelto::testing
