#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/Files/PackageFolder.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Video/Mp4Writer.hpp"

namespace kelto {

// The processor count, at most 16.
int defaultVideoThreadCount();

struct VideoWriterOptions {
    // Encoder threads. Each codes frames of its own, unless the frames of
    // that many would not fit the encoder's memory budget: then each codes
    // a slice of every frame. The bytes of the file depend on the count and
    // the kind, so neither is left to the encoder.
    int threadCount = defaultVideoThreadCount();
    // Opens the encoding side; absent, an Mp4Writer. Tests put one in that
    // fails on purpose.
    std::function<std::unique_ptr<Mp4Writer>(const std::filesystem::path&, const Mp4Settings&)>
        open;
};

// Turns equally sized frames into one looping-ready MP4: one H.264
// High-profile track at a constant frame rate, frame n shown at n ÷ fps,
// with the movie header at the front of the file.
//
// The file is encoded under a temporary name beside the output and renamed
// over it only by `finish`: a video that fails leaves whatever was at the
// output path as it was, and no temporary file behind. An output that is a
// link to a regular file stays a link, and the file it leads to is replaced
// (the temporary file is made beside that one). Two writers of one output
// at once are not supported.
//
// Calling order: the constructor, any number of `append` calls in
// presentation order, one `finish`. Used by one thread at a time.
class VideoWriter {
public:
    using Options = VideoWriterOptions;

    // Added to the output's name to name the temporary file, followed by 8
    // hexadecimal digits.
    static constexpr std::string_view temporaryMarker = ".sb-";
    // The bytes the temporary file's name adds to the output's.
    static constexpr std::size_t temporaryNameBytes = temporaryMarker.size() + 8;

    // Whether a file's name is one a writer gives its temporary file:
    // "<output's name>.sb-" and 8 hexadecimal digits.
    static bool isTemporaryName(std::string_view name);

    // Checks the size and rate and what is at the output
    // (AtomicFile::replacedFile, whose errors it throws), creates the
    // output's folder with its parents, creates the temporary file and starts
    // the video; nothing at the output path is touched. Throws KeltoError::io "Can't write a
    // <w>×<h> H.264 video on this computer." when the size is not positive
    // and even, fps is outside 1…240 or the encoder refuses, "Couldn't start
    // the video: <reason>." when the file cannot be started, and the
    // system's error (std::system_error) when the folder or the temporary
    // file cannot be made.
    VideoWriter(const std::filesystem::path& output, std::int64_t width, std::int64_t height,
                std::int64_t fps, Options options = {});
    // The same for the file at `relative` beneath a folder held open
    // (PackageFolder::create, whose refusals it throws): the temporary file
    // is made, encoded, renamed and its leftovers removed through the
    // descriptor of the video's folder, so that no link on its way, swapped
    // in at any moment, carries the video elsewhere.
    VideoWriter(const PackageFolder& folder, const std::filesystem::path& relative,
                std::int64_t width, std::int64_t height, std::int64_t fps, Options options = {});
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;
    // Removes the temporary file unless `finish` succeeded.
    ~VideoWriter();

    // Encodes the image as the next frame, scaled to fill the frame when its
    // size differs. Throws KeltoError::io: "The video encoder has no
    // buffers.", "Out of video buffers." and "Couldn't draw a video frame."
    // leave the writer usable and the frame count unchanged; after
    // "Couldn't add frame <n>: <reason>." the video cannot go on, and every
    // later call throws "The video stopped: <reason>.". Frame n is encoded
    // while the next one is appended, so its failure may come from the call
    // that appends frame n + 1, or from finish.
    void append(const Image& image);

    // Completes the file, syncs it and renames it over the output (or the
    // file its link leads to), then removes the regular files
    // "<that file's name>.sb-*" beside it (leftovers of
    // interrupted runs), ignoring failures. Throws KeltoError::io
    // "Couldn't add frame <n>: <reason>." for the last frame, "Couldn't
    // finish the video: <reason>.", and the system's error when the rename
    // fails.
    void finish();

    // The frames appended so far.
    std::int64_t frames() const { return frames_; }
    const std::filesystem::path& temporaryPath() const { return temporary_; }

    // Width × height × fps × 0.12 bits per second, truncated; the product is
    // formed in 64 bits.
    static std::int64_t bitRate(std::int64_t width, std::int64_t height, std::int64_t fps);

private:
    // Starts the encoder on the temporary file.
    void start(const Options& options, std::int64_t width, std::int64_t height, std::int64_t fps);

    // Stops the video on a failed frame: "Couldn't add frame <n>: <reason>.".
    KeltoError stoppedAt(const Mp4Failure& failure);

    std::filesystem::path output_;  // as the caller named it, for messages
    std::filesystem::path target_;  // the file replaced: the output, or where its link leads
    std::filesystem::path temporary_;
    // The temporary file in its folder's descriptor, when written beneath a
    // folder held open; temporary_ and target_ then reach it through that.
    std::optional<PackageFolder::NewFile> file_;
    std::unique_ptr<Mp4Writer> writer_;
    std::int64_t frames_ = 0;
    std::optional<std::string> stopped_;  // the reason, once the stream cannot go on
    bool finished_ = false;
};

}  // namespace kelto
