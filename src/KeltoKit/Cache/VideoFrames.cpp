#include "KeltoKit/Cache/VideoFrames.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"

namespace kelto {
namespace {

// A few recordings stay open with their decoders: a slide shows one, a
// contact sheet a handful.
constexpr std::int64_t openRecordingLimit = 8;
// While heavy work runs, room for the frames an export's slides and videos
// show at once; at rest, for a slide or two that a warm editor or server
// shows next.
constexpr ByteBudget frameBudget{.duringWork = std::int64_t{256} << 20,
                                 .atRest = std::int64_t{32} << 20};

}  // namespace

// One open recording, as it was when opened. Its lock lets one thread at a
// time decode with it; an entry the cache lets go stays alive while a thread
// still decodes with it.
struct VideoFrames::Recording {
    Recording(FileStamp version, RecordingReader reader)
        : version(version), duration(reader.duration()), reader(std::move(reader)) {}

    const FileStamp version;
    const double duration;
    std::mutex lock;
    RecordingReader reader;
};

VideoFrames& VideoFrames::shared() {
    // Never destroyed: an export still running as the program ends may end
    // its burst after the statics are gone.
    static VideoFrames* const instance = [] {
        VideoFrames* const made = std::make_unique<VideoFrames>().release();
        WorkBurst::atEnd([made] { made->rest(); });
        return made;
    }();
    return *instance;
}

VideoFrames::VideoFrames()
    : recordings_(openRecordingLimit, std::numeric_limits<std::int64_t>::max()),
      frames_(std::numeric_limits<std::int64_t>::max(), frameBudget.duringWork) {}

void VideoFrames::rest() {
    const std::lock_guard guard(lock_);
    // A decoder holds frames and buffers of its own: opening a recording
    // again reads little more than its header.
    recordings_.removeAll();
    frames_.setCostLimit(frameBudget.atRest, LRUCache<std::string, Image>::LastItem::dropped);
}

std::int64_t VideoFrames::keptBytes() {
    const std::lock_guard guard(lock_);
    return frames_.totalCost();
}

std::int64_t VideoFrames::openRecordings() {
    const std::lock_guard guard(lock_);
    return recordings_.count();
}

std::int64_t VideoFrames::effectiveTicks(double time, double duration) {
    if (!std::isfinite(duration) || duration <= 0) {
        return 0;
    }
    double moment = std::isfinite(time) ? std::fmod(time, duration) : 0;
    moment = std::max(moment, 0.0);
    moment = std::min(moment, std::max(duration - 0.001, 0.0));
    // std::round takes halves away from zero. The bound keeps the cast
    // defined whatever the duration.
    const double ticks = std::round(moment * RecordingReader::ticksPerSecond);
    constexpr double largestTicks = 9007199254740992.0;  // 2^53
    if (!(ticks >= 0 && ticks <= largestTicks)) {
        return 0;
    }
    return static_cast<std::int64_t>(ticks);
}

Image VideoFrames::frame(const std::string& file, double time) {
    const std::optional<FileStamp> version = Images::fileStamp(file);
    if (!version) {
        throw KeltoError::notFound("Recording not found: " + file);
    }

    std::shared_ptr<Recording> recording;
    {
        // Opening reads little more than the file's header, so it holds the
        // lock: threads that miss together then share one reader.
        const std::lock_guard guard(lock_);
        if (const auto open = recordings_.value(file); open && (*open)->version == *version) {
            recording = *open;
        } else {
            recording = std::make_shared<Recording>(*version, RecordingReader(file));
            recordings_.setValue(recording, file, 1);
        }
    }

    const std::int64_t ticks = effectiveTicks(time, recording->duration);
    // Keyed by the step the frame is looked up at, so that one key never
    // stands for two frames.
    const std::string key = file + "|" + version->text() + "|" +
                            fixed(static_cast<double>(ticks) / RecordingReader::ticksPerSecond, 4);
    {
        const std::lock_guard guard(lock_);
        if (auto cached = frames_.value(key)) {
            return std::move(*cached);
        }
    }

    // The recording's lock first, then the cache's: never the other way.
    const std::lock_guard decoding(recording->lock);
    {
        const std::lock_guard guard(lock_);
        if (auto cached = frames_.value(key)) {
            return std::move(*cached);
        }
    }
    Image image = recording->reader.frame(ticks);
    {
        const std::lock_guard guard(lock_);
        frames_.setCostLimit(frameBudget);
        frames_.setValue(image, key, image.byteCost());
    }
    return image;
}

}  // namespace kelto
