#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "KeltoKit/Platform/Drawing/Image.hpp"

namespace kelto {

// What an MP4 is encoded with. The stream is H.264 High profile, 4:2:0,
// tagged BT.709 with limited range, at a constant `fps`; the level is the
// encoder's choice.
struct Mp4Settings {
    int width = 0;             // positive and even
    int height = 0;            // positive and even
    int fps = 30;              // also the time scale of the track
    std::int64_t bitRate = 0;  // average, bits per second
    // Encoder threads, at least 1: the bytes of the file depend on it, so
    // a fixed count gives the same file on every run.
    int threadCount = 1;
    // Whether the threads share each frame, a slice each, rather than code
    // frames of their own: a little less compression and speed-up for the
    // memory of one frame instead of one a thread.
    bool slicedThreads = false;

    bool operator==(const Mp4Settings&) const = default;
};

// A failure of the encoding side, with FFmpeg's own words. The writer that
// owns the file turns it into the user's sentence.
class Mp4Failure : public std::runtime_error {
public:
    enum class Step {
        unsupported,   // no H.264 encoder, or it refused the settings
        start,         // the file could not be opened or its header written
        noBuffers,     // the reusable picture was never allocated
        outOfBuffers,  // the picture could not be made writable
        conversion,    // the image could not be converted to the picture
        frame,         // the encoder or the muxer failed: the stream cannot go on
        finish,        // flushing, the trailer or closing failed
    };

    Mp4Failure(Step step, std::string reason, std::optional<std::int64_t> frame = std::nullopt);

    Step step() const { return step_; }
    // FFmpeg's text for the error; empty when it gave none.
    const std::string& reason() const { return reason_; }
    // The index of the frame whose encoding failed, for a failed frame.
    std::optional<std::int64_t> frame() const { return frame_; }

private:
    Step step_;
    std::string reason_;
    std::optional<std::int64_t> frame_;
};

// One MP4 file with one H.264 track, written from start to end: every FFmpeg
// call of the writing side is made here. The file at `path` is opened by
// name, and reopened by name when the trailer moves the movie header to the
// front, so it must be a regular file that stays where it is. Used by one
// thread at a time; it encodes on a thread of its own.
class Mp4Writer {
public:
    // Opens the encoder and the file and writes the header. Throws
    // Mp4Failure (unsupported, start).
    Mp4Writer(const std::filesystem::path& path, const Mp4Settings& settings);
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;
    // Closes the file as it stands, finished or not.
    virtual ~Mp4Writer();

    // Converts the image (argb32; any size, scaled to fill the frame) and
    // hands it to the encoder as frame `index`, shown at index ÷ fps for one
    // frame time. The frame is encoded while the next one is converted, so
    // the image is no longer needed once this returns, but an encoder or
    // muxer failure is thrown by the next call: Mp4Failure frame, naming
    // the frame, after which the stream cannot go on. Throws Mp4Failure
    // noBuffers, outOfBuffers and conversion for this image, which leave
    // the writer as it was.
    virtual void append(const Image& image, std::int64_t index);

    // Drains the encoder, writes the trailer (the movie header first) and
    // closes the file. Throws Mp4Failure: frame for the last frame appended,
    // then finish.
    virtual void finish();

private:
    struct State;

    std::unique_ptr<State> state_;
};

}  // namespace kelto
