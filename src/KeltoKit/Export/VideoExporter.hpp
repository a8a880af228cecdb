#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Model/Creative.hpp"
#include "KeltoKit/Model/Issue.hpp"
#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/Files/PackageFolder.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Render/Compose/LayerCache.hpp"
#include "KeltoKit/Render/Compose/SlideRenderer.hpp"

namespace kelto {

// The one error for a creative whose canvas this version does not know, for
// its stills and its videos alike.
KeltoError unknownCanvas(const Creative& creative);

// One frame of a video: its image and the findings of its layout.
struct VideoFrame {
    Image image;
    std::vector<Issue> issues;
};

// Where the frames of a video go, in frame order, one call at a time (from a
// thread of the exporter's own): a VideoWriter, or a stand-in.
class VideoSink {
public:
    virtual ~VideoSink() = default;
    virtual void append(const Image& image) = 0;
    virtual void finish() = 0;
};

// Renders frame n, shown at `time` seconds. Called on many threads at once.
using VideoFrameSource = std::function<VideoFrame(std::int64_t n, double time)>;
using VideoSinkOpener = std::function<std::unique_ptr<VideoSink>(
    const std::filesystem::path& output, PixelSize size, std::int64_t fps)>;

// The processors the parallel loops may use (CPU affinity respected).
int defaultProcessorCount();

struct VideoExporterOptions {
    // Sets the batch size: max(2, processors) frames, at most 12, and
    // fewer for a creative whose own frames would pass framesInFlightBytes.
    int processors = defaultProcessorCount();
    // Absent: the creative's frames from the motion renderer.
    VideoFrameSource frames;
    // Absent: a VideoWriter at the output.
    VideoSinkOpener sink;
};

// Renders a creative in motion into a looping H.264 MP4: frames laid out and
// composited in parallel batches through one layer cache, written in order,
// then a check that the frame after the last one looks like the first.
// Holds no state of a call: one exporter serves any number of threads.
class VideoExporter {
public:
    static constexpr int largestBatch = 12;
    // The frames of the two batches in hand at once stay within this many
    // bytes, and batches are never smaller than 2 frames.
    static constexpr std::int64_t framesInFlightBytes = std::int64_t{192} << 20;
    static constexpr std::int64_t layerCacheBytes = std::int64_t{512} << 20;
    // The loop check compares composites at this scale of the canvas.
    static constexpr double loopCheckScale = 0.15;
    // More than this fraction of differing pixels is a visible jump.
    static constexpr double seamTolerance = 0.002;
    // The longest loop and the frame rates a video is ever made of.
    static constexpr double longestLoop = 300;
    static constexpr std::int64_t lowestFPS = 1;
    static constexpr std::int64_t highestFPS = 240;

    explicit VideoExporter(SlideRenderer renderer, VideoExporterOptions options = {});

    // Writes the creative's video at `output` and returns the findings of
    // the sampled frames (about four a second), every frame's missing
    // screenshots and the loop check, each once. `progress`, when given, is called on this thread
    // after every batch with the fraction of frames written; the last call passes 1.
    // An error it throws stops the video there, unfinished.
    //
    // Throws KeltoError::invalid before anything is created when the canvas
    // is unknown, the creative has no motion, its canvas takes no video, or
    // `refusal` has a reason; then the writer's errors, the first error of a
    // batch's frames (the video is then never finished, and the output stays
    // as it was), and KeltoError::invalid when the loop check has no layout.
    // Once a stop is requested (StopRequest.hpp), no frame is rendered or
    // appended and the video is not finished: StopRequest::stopped().
    std::vector<Issue> write(const Project& project, const std::filesystem::path& root,
                             const Creative& creative, const std::string& locale,
                             const std::filesystem::path& output,
                             const std::function<void(double)>& progress = {}) const;
    // The same into the file at `relative` beneath a folder held open
    // (VideoWriter's constructor for such a folder); a sink of the options
    // is given the path the folder shows.
    std::vector<Issue> write(const Project& project, const std::filesystem::path& root,
                             const Creative& creative, const std::string& locale,
                             const PackageFolder& folder, const std::filesystem::path& relative,
                             const std::function<void(double)>& progress = {}) const;

    // Why no video is made of the motion, or nothing: a loop length that is
    // not finite, not above 0 or above 300 s, then a frame rate outside
    // 1…240, in the words of the motion rules (which report all of these as
    // errors, so an export skips such a video).
    static std::optional<std::string> refusal(const Motion& motion);

    // Renders frames 0 … frameCount − 1 in batches of max(2, processors),
    // at most 12, each batch in parallel, and appends each batch in frame
    // order while the next one renders; `progress` hears of each batch once
    // it is appended, on this thread. Returns, in frame order, the issues of every (fps ÷ 4)-th
    // frame (every frame below 4 fps) and the "capture.missing" of every
    // frame, repeats included. The first error of a batch is thrown
    // once the batch has ended and the one before is appended, before any
    // of its own frames is; the sink's error once the batch after it has
    // rendered.
    static std::vector<Issue> renderFrames(std::int64_t frameCount, std::int64_t fps,
                                           int processors, const VideoFrameSource& frames,
                                           VideoSink& sink,
                                           const std::function<void(double)>& progress);

    // Whether the loop closes: the creative at time 0 and at the end of its
    // loop (not wrapped to the start), composited at 0.15 through `layers`.
    // Throws KeltoError::invalid when the canvas is unknown, and the
    // compositor's errors.
    std::optional<Issue> loopCheck(const Project& project, const std::filesystem::path& root,
                                   const Creative& creative, const std::string& locale,
                                   LayerCache* layers) const;

    // "motion.seam" when more than 0.2 % of the pixels of the two images
    // differ visibly (images of different sizes always do).
    static std::optional<Issue> seam(const Image& start, const Image& end, const Creative& creative,
                                     const std::string& locale);

    // The issues with repeats removed, the first of each kept in order: the
    // same code on the same element, or without an element the same code
    // and message.
    static std::vector<Issue> withoutRepeats(std::vector<Issue> issues);

    // The real sink: a VideoWriter of that size and rate at the output.
    static std::unique_ptr<VideoSink> writerSink(const std::filesystem::path& output,
                                                 PixelSize size, std::int64_t fps);

private:
    using SinkMaker = std::function<std::unique_ptr<VideoSink>(PixelSize, std::int64_t fps)>;
    std::vector<Issue> write(const Project& project, const std::filesystem::path& root,
                             const Creative& creative, const std::string& locale,
                             const SinkMaker& makeSink,
                             const std::function<void(double)>& progress) const;

    SlideRenderer renderer_;
    VideoExporterOptions options_;
};

}  // namespace kelto
