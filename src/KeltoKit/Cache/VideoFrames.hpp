#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "KeltoKit/Cache/LRUCache.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Video/RecordingMoment.hpp"
#include "KeltoKit/Platform/Video/RecordingReader.hpp"

namespace kelto {

// Frames of screen recordings as images, so that a recording can stand
// wherever a screenshot can. Each recording stays open with its decoder
// (a few at a time), and decoded frames are kept by file version and moment,
// within a byte budget that is larger while heavy work runs (WorkBurst.hpp).
// Any thread may ask for frames at any time; one recording decodes one frame
// at a time, different recordings decode in parallel.
class VideoFrames {
public:
    // The process-wide instance, made on first use; once the last burst of
    // work ends it closes its recordings and keeps its budget at rest.
    static VideoFrames& shared();

    VideoFrames();
    VideoFrames(const VideoFrames&) = delete;
    VideoFrames& operator=(const VideoFrames&) = delete;

    // The frame on screen at `time` seconds, as an opaque sRGB image. Times
    // past the end wrap around to the start, negative and non-finite times
    // count as 0, and the last millisecond is never asked for. Throws
    // KeltoError::notFound "Recording not found: <file>" when nothing is at
    // the path, and the errors of RecordingReader. A failure stores nothing:
    // the next call tries again.
    Image frame(const std::string& file, double time);

    // The moment `time` is read as for a recording of `duration` seconds,
    // in steps of 1/600 s.
    static std::int64_t effectiveTicks(double time, double duration);

    // Closes every recording and drops the frames used longest ago down to
    // the budget at rest, the latest too when it alone passes it.
    void rest();

    // The bytes of the frames kept now, and the recordings open.
    std::int64_t keptBytes();
    std::int64_t openRecordings();

private:
    struct Recording;

    std::mutex lock_;
    LRUCache<std::string, std::shared_ptr<Recording>> recordings_;
    LRUCache<std::string, Image> frames_;
};

}  // namespace kelto
