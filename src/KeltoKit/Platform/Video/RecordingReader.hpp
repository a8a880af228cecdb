#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "KeltoKit/Platform/Drawing/Image.hpp"

namespace kelto {

// An open screen recording, a QuickTime or MPEG-4 file, with its video
// decoder. It remembers where decoding stopped, so frames asked for in order
// (as a video export asks for them) are decoded forward without seeking.
//
// Not thread-safe: its owner lets one thread at a time use it. Different
// readers may be used on different threads at once.
class RecordingReader {
public:
    // Times are asked for in these steps, the time scale recording players
    // use: fine enough for any frame rate in use, and exact for 24, 25, 30
    // and 60 frames per second.
    static constexpr std::int64_t ticksPerSecond = 600;

    // Opens the regular file at `path` through FFmpeg's file protocol with
    // the QuickTime/MPEG-4 demuxer and nothing else: the content is never
    // probed, so a playlist or another format under a .mov name cannot lead
    // to other files or to the network. Throws KeltoError::invalid "Not a
    // playable recording: <path>" when the file is not a regular file, does
    // not open, has no video stream or no decoder for it, or has no positive,
    // finite length.
    explicit RecordingReader(const std::filesystem::path& path);
    RecordingReader(RecordingReader&&) noexcept;
    RecordingReader& operator=(RecordingReader&&) noexcept;
    ~RecordingReader();

    // The length in seconds, from the video stream or else the container:
    // positive and finite.
    double duration() const;

    // The frame on screen `ticks` after the start of the video stream: the
    // last frame that starts at or before that moment, or the first frame
    // for a moment before it. The frame is upright (the track's display
    // matrix turned to the nearest quarter turn, mirrored when it mirrors),
    // opaque, at full size, in sRGB by the stream's YCbCr matrix and range.
    // Asking for the same frame again returns the same Image.
    //
    // Throws KeltoError::io "Couldn't read a frame of the recording: <why>."
    // when no frame can be decoded or converted, and "Could not allocate a
    // W×H canvas." when the frame is larger than images may be.
    Image frame(std::int64_t ticks);

    // What the reader has done since it was opened, for tests and
    // benchmarks of the forward decoding.
    struct Statistics {
        std::int64_t seeks = 0;
        std::int64_t decodedFrames = 0;

        bool operator==(const Statistics&) const = default;
    };
    Statistics statistics() const;

private:
    struct State;

    std::unique_ptr<State> state_;
};

}  // namespace kelto
