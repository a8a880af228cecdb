#include "KeltoKit/Export/VideoExporter.hpp"

#include <tbb/info.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <iterator>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include "KeltoKit/Export/VideoWriter.hpp"
#include "KeltoKit/Model/MotionFrame.hpp"
#include "KeltoKit/Model/MotionTiming.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Process/ParallelLoop.hpp"
#include "KeltoKit/Platform/Process/StopRequest.hpp"
#include "KeltoKit/Render/Compose/MotionRenderer.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutEngine.hpp"

namespace kelto {

KeltoError unknownCanvas(const Creative& creative) {
    return KeltoError::invalid("Creative " + creative.id() + " is on canvas " + creative.canvas +
                               ", which Kelto doesn't know.");
}

namespace fs = std::filesystem;

namespace {

// Issues are gathered from about this many frames a second.
constexpr std::int64_t samplesPerSecond = 4;
// Reported from every frame, sampled or not.
constexpr std::string_view missingCapture = "capture.missing";

class WriterSink final : public VideoSink {
public:
    WriterSink(const fs::path& output, PixelSize size, std::int64_t fps)
        : writer_(output, size.width, size.height, fps) {}
    WriterSink(const PackageFolder& folder, const fs::path& relative, PixelSize size,
               std::int64_t fps)
        : writer_(folder, relative, size.width, size.height, fps) {}

    void append(const Image& image) override { writer_.append(image); }
    void finish() override { writer_.finish(); }

private:
    VideoWriter writer_;
};

// A sink that takes no more frames once a stop is requested: encoding a
// batch of large frames takes seconds, and a process asked to quit may have
// no more than that before it is killed.
class StoppingSink final : public VideoSink {
public:
    explicit StoppingSink(VideoSink& sink) : sink_(sink) {}

    void append(const Image& image) override {
        StopRequest::check();
        sink_.append(image);
    }
    void finish() override {
        StopRequest::check();
        sink_.finish();
    }

private:
    VideoSink& sink_;
};

// The layout's own slice of its board, composited.
Image composited(const SlideRenderer& renderer, const ComposedSlide& board, double scale,
                 LayerCache* layers) {
    const auto found = std::ranges::find(board.slideIDs, board.slideID);
    const int slice =
        found == board.slideIDs.end() ? 0 : static_cast<int>(found - board.slideIDs.begin());
    return renderer.composite(board, slice, scale, layers);
}

}  // namespace

int defaultProcessorCount() {
    return tbb::info::default_concurrency();
}

VideoExporter::VideoExporter(SlideRenderer renderer, VideoExporterOptions options)
    : renderer_(std::move(renderer)), options_(std::move(options)) {}

std::optional<std::string> VideoExporter::refusal(const Motion& motion) {
    const double length = resolvedDuration(motion);
    if (!std::isfinite(length) || !(length > 0) || length > longestLoop) {
        return "The loop runs " + fixed(length, 1) + " s; App Store Connect takes 5–30 s.";
    }
    const std::int64_t fps = resolvedFPS(motion);
    if (fps < lowestFPS || fps > highestFPS) {
        return std::to_string(fps) + " fps: App Store Connect takes 30 or 60.";
    }
    return std::nullopt;
}

std::unique_ptr<VideoSink> VideoExporter::writerSink(const fs::path& output, PixelSize size,
                                                     std::int64_t fps) {
    return std::make_unique<WriterSink>(output, size, fps);
}

std::vector<Issue> VideoExporter::write(const Project& project, const fs::path& root,
                                        const Creative& creative, const std::string& locale,
                                        const fs::path& output,
                                        const std::function<void(double)>& progress) const {
    return write(
        project, root, creative, locale,
        [&](PixelSize size, std::int64_t fps) {
            return options_.sink ? options_.sink(output, size, fps) : writerSink(output, size, fps);
        },
        progress);
}

std::vector<Issue> VideoExporter::write(const Project& project, const fs::path& root,
                                        const Creative& creative, const std::string& locale,
                                        const PackageFolder& folder, const fs::path& relative,
                                        const std::function<void(double)>& progress) const {
    return write(
        project, root, creative, locale,
        [&](PixelSize size, std::int64_t fps) -> std::unique_ptr<VideoSink> {
            if (options_.sink) {
                return options_.sink(folder.path() / relative, size, fps);
            }
            return std::make_unique<WriterSink>(folder, relative, size, fps);
        },
        progress);
}

std::vector<Issue> VideoExporter::write(const Project& project, const fs::path& root,
                                        const Creative& creative, const std::string& locale,
                                        const SinkMaker& makeSink,
                                        const std::function<void(double)>& progress) const {
    const std::optional<StoreTarget> canvas = StoreTarget::canvas(creative.canvas);
    if (!canvas) {
        throw KeltoError::invalid("Creative " + creative.id() + " is on an unknown canvas.");
    }
    if (!creative.motion) {
        throw KeltoError::invalid("Creative " + creative.id() + " has no motion.");
    }
    if (!creative.canMove()) {
        throw KeltoError::invalid(canvas->name +
                                  " art is a still: App Store Connect takes video for the header "
                                  "and search results only.");
    }
    const Motion& motion = *creative.motion;
    if (const std::optional<std::string> reason = refusal(motion)) {
        throw KeltoError::invalid(*reason);
    }

    const std::int64_t fps = resolvedFPS(motion);
    const std::int64_t count = frameCount(motion);
    const PixelSize size = canvas->videoSize();
    const double scale = static_cast<double>(size.width) / canvas->width;

    const std::unique_ptr<VideoSink> sink = makeSink(size, fps);
    LayerCache layers(layerCacheBytes);
    VideoFrameSource frames = options_.frames;
    if (!frames) {
        frames = [&](std::int64_t, double time) {
            CreativeFrame frame = MotionRenderer::frame(renderer_, project, root, creative, locale,
                                                        time, scale, &layers);
            return VideoFrame{std::move(frame.image), std::move(frame.composed.issues)};
        };
    }

    // Two batches are held at once, one rendering while the writer takes
    // the other: at the size of header art, batches of one frame a processor
    // would hold 16 frames of 25 MB. The encoder of such a picture is the
    // slower side, so smaller batches cost it nothing. The frames of a
    // source given in the options are of a size of their own.
    const std::int64_t frameBytes = std::int64_t{4} * size.width * size.height;
    const auto fitting = static_cast<int>(
        std::clamp<std::int64_t>(framesInFlightBytes / (2 * frameBytes), 1, largestBatch));
    const int processors =
        options_.frames ? options_.processors : std::min(options_.processors, fitting);
    // A video stopped on request is never finished: the sink goes, and with
    // it the temporary file.
    const VideoFrameSource stoppingFrames = [&frames](std::int64_t n, double time) {
        StopRequest::check();
        return frames(n, time);
    };
    StoppingSink stoppingSink(*sink);
    std::vector<Issue> issues =
        renderFrames(count, fps, processors, stoppingFrames, stoppingSink, progress);
    stoppingSink.finish();
    if (std::optional<Issue> jump = loopCheck(project, root, creative, locale, &layers)) {
        issues.push_back(*std::move(jump));
    }
    return withoutRepeats(std::move(issues));
}

std::vector<Issue> VideoExporter::renderFrames(std::int64_t frameCount, std::int64_t fps,
                                               int processors, const VideoFrameSource& frames,
                                               VideoSink& sink,
                                               const std::function<void(double)>& progress) {
    const std::int64_t workers = std::max(2, processors);
    const std::int64_t samplingStep = fps >= samplesPerSecond ? fps / samplesPerSecond : 1;

    std::vector<Issue> issues;
    std::mutex lock;
    // The batch before, being appended while this one renders: the encoder
    // of a large picture keeps processors busy that rendering alone would
    // leave idle, and the other way round.
    std::future<void> appending;
    std::int64_t started = 0;  // frames of the batches handed to `appending`
    const auto appended = [&] {
        if (!appending.valid()) {
            return;
        }
        appending.get();
        if (progress) {
            progress(static_cast<double>(started) / static_cast<double>(frameCount));
        }
    };
    for (std::int64_t start = 0; start < frameCount;) {
        const std::int64_t batch =
            std::min({workers, frameCount - start, std::int64_t{largestBatch}});
        std::vector<std::optional<Image>> slots(static_cast<std::size_t>(batch));
        std::vector<std::vector<Issue>> found(slots.size());
        std::exception_ptr failed;
        try {
            forEachInParallel(slots.size(), [&](std::size_t slot) {
                const std::int64_t n = start + static_cast<std::int64_t>(slot);
                VideoFrame frame = frames(n, static_cast<double>(n) / static_cast<double>(fps));
                std::vector<Issue> kept;
                if (n % samplingStep == 0) {
                    kept = std::move(frame.issues);
                } else {
                    // A missing screenshot of a numbered sequence blanks the
                    // screen for one frame, which sampling would pass over;
                    // the frame's layout has already looked for the file.
                    std::ranges::copy_if(
                        frame.issues, std::back_inserter(kept),
                        [](const Issue& issue) { return issue.code == missingCapture; });
                }
                const std::lock_guard guard(lock);
                slots[slot] = std::move(frame.image);
                found[slot] = std::move(kept);
            });
        } catch (...) {
            failed = std::current_exception();
        }
        // The earlier batch is written whole, and its error comes first.
        appended();
        if (failed) {
            std::rethrow_exception(failed);
        }
        // In frame order, whatever order the workers finished in, so that
        // the first of repeated findings is the earliest frame's.
        for (std::vector<Issue>& each : found) {
            std::ranges::move(each, std::back_inserter(issues));
        }
        appending = std::async(std::launch::async, [&sink, slots = std::move(slots)] {
            for (const std::optional<Image>& image : slots) {
                sink.append(*image);
            }
        });
        start += batch;
        started = start;
    }
    appended();
    return issues;
}

std::optional<Issue> VideoExporter::loopCheck(const Project& project, const fs::path& root,
                                              const Creative& creative, const std::string& locale,
                                              LayerCache* layers) const {
    const SlideLayoutEngine engine(renderer_.catalog());
    const Motion motion = creative.motion.value_or(Motion{});
    // The layout at the loop's length would wrap to the start and compare
    // frame 0 with itself; the end of the loop is taken as it is.
    const std::optional<ComposedSlide> start =
        MotionRenderer::layout(engine, project, root, creative, locale, frameAtLoopTime(motion, 0));
    const std::optional<ComposedSlide> end = MotionRenderer::layout(
        engine, project, root, creative, locale, frameAtLoopTime(motion, resolvedDuration(motion)));
    if (!start || !end) {
        throw unknownCanvas(creative);
    }
    return seam(composited(renderer_, *start, loopCheckScale, layers),
                composited(renderer_, *end, loopCheckScale, layers), creative, locale);
}

std::optional<Issue> VideoExporter::seam(const Image& start, const Image& end,
                                         const Creative& creative, const std::string& locale) {
    if (!(Images::pixelDifference(start, end) > seamTolerance)) {
        return std::nullopt;
    }
    return Issue(Issue::Severity::warning, "motion.seam",
                 "The loop jumps: the frame after the last isn't the first. End every track where "
                 "it starts, or use waves (whole cycles) and scenes.",
                 creative.id(), creative.canvas, locale);
}

std::vector<Issue> VideoExporter::withoutRepeats(std::vector<Issue> issues) {
    std::set<std::string> seen;
    std::vector<Issue> kept;
    for (Issue& issue : issues) {
        if (seen.insert(issue.code + "|" + issue.element.value_or(issue.message)).second) {
            kept.push_back(std::move(issue));
        }
    }
    return kept;
}

}  // namespace kelto
