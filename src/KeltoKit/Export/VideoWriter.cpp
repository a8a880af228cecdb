#include "KeltoKit/Export/VideoWriter.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <tbb/info.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/Files/FileDescriptor.hpp"
#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/UUID.hpp"

namespace kelto {
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t lowestFPS = 1;
constexpr std::int64_t highestFPS = 240;
constexpr int mostThreads = 16;
// Every frame thread of the encoder codes a frame of its own and keeps that
// frame, its rebuilt picture and the half-pel planes searched in it: about
// 12 bytes a pixel, 76 MB at the size of App Store header art. The frame
// threads of one video share this much; at one a processor a header video
// alone passed a gigabyte. A picture too large for every thread wanted to
// fit gets sliced threads instead, which share each frame: all of them for
// the memory of one.
constexpr std::int64_t encoderBytesPerPixel = 12;
constexpr std::int64_t encoderThreadBytes = std::int64_t{96} << 20;

struct EncoderThreads {
    int count;
    bool sliced;
};

EncoderThreads encoderThreads(std::int64_t width, std::int64_t height, int wanted) {
    const int count = std::max(1, wanted);
    const std::int64_t fitting = encoderThreadBytes / (width * height * encoderBytesPerPixel);
    return {count, fitting < count};
}
// Attempts at a free temporary name; a clash is already unlikely once.
constexpr int nameAttempts = 8;

std::string reasonOf(const Mp4Failure& failure) {
    return failure.reason().empty() ? std::string("unknown error") : failure.reason();
}

KeltoError cannotWrite(std::int64_t width, std::int64_t height) {
    return KeltoError::io("Can't write a " + std::to_string(width) + "×" + std::to_string(height) +
                          " H.264 video on this computer.");
}

fs::path folderOf(const fs::path& output) {
    return output.has_parent_path() ? output.parent_path() : fs::path(".");
}

// Creates "<target name>.sb-<8 hex digits>" beside the target exclusively
// and closes it; the encoder opens it again by name. Errors name the output.
fs::path createTemporary(const fs::path& target, const fs::path& output) {
    const std::string name = target.filename().string();
    for (int attempt = 0;; ++attempt) {
        // The first 8 digits of a random UUID are all random.
        fs::path candidate =
            target.parent_path() /
            (name + std::string(VideoWriter::temporaryMarker) + makeUUID().substr(0, 8));
        FileDescriptor file(open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file.isOpen()) {
            return candidate;
        }
        if (errno != EEXIST || attempt + 1 == nameAttempts) {
            throw std::system_error(errno, std::generic_category(), output.string());
        }
    }
}

// Flushes what the encoder wrote to the disk, so the rename never exposes a
// file whose data is still in flight. Answers the error number, 0 when done.
int syncFile(const fs::path& path) {
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen()) {
        return errno;
    }
    if (fsync(file.get()) != 0) {
        return errno;
    }
    return file.close() == 0 ? 0 : errno;
}

// Removes the regular files "<output name>.sb-*" beside the output: the
// temporary files of runs that never finished. Folders and links are left
// alone, and failures are ignored.
void removeLeftovers(const fs::path& output) {
    const fs::path folder = folderOf(output);
    const std::string prefix =
        output.filename().string() + std::string(VideoWriter::temporaryMarker);
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), closedir);
    if (!listing) {
        return;
    }
    while (const dirent* entry = readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix)) {
            continue;
        }
        const fs::path path = folder / name;
        struct stat status {};
        if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            unlink(path.c_str());
        }
    }
}

}  // namespace

bool VideoWriter::isTemporaryName(std::string_view name) {
    if (name.size() <= temporaryNameBytes) {
        return false;
    }
    const std::string_view ending = name.substr(name.size() - temporaryNameBytes);
    return ending.starts_with(temporaryMarker) &&
           std::ranges::all_of(ending.substr(temporaryMarker.size()), [](char digit) {
               return (digit >= '0' && digit <= '9') || (digit >= 'A' && digit <= 'F') ||
                      (digit >= 'a' && digit <= 'f');
           });
}

std::int64_t VideoWriter::bitRate(std::int64_t width, std::int64_t height, std::int64_t fps) {
    const std::int64_t product = width * height * fps;
    return static_cast<std::int64_t>(static_cast<double>(product) * 0.12);
}

int defaultVideoThreadCount() {
    return std::clamp(tbb::info::default_concurrency(), 1, mostThreads);
}

namespace {

// 4:2:0 halves both sides, so they must be even. Sizes are held to what the
// encoder's int fields take before anything is multiplied.
void checkSize(std::int64_t width, std::int64_t height, std::int64_t fps) {
    constexpr std::int64_t largestSide = 1 << 16;
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0 || width > largestSide ||
        height > largestSide || fps < lowestFPS || fps > highestFPS) {
        throw cannotWrite(width, height);
    }
}

}  // namespace

VideoWriter::VideoWriter(const fs::path& output, std::int64_t width, std::int64_t height,
                         std::int64_t fps, Options options)
    : output_(output) {
    checkSize(width, height, fps);
    // Refused before the folder is made and long before the first frame.
    target_ = AtomicFile::replacedFile(output);
    FileSystem::createFolders(folderOf(target_), 0777);
    temporary_ = createTemporary(target_, output);
    start(options, width, height, fps);
}

VideoWriter::VideoWriter(const PackageFolder& folder, const fs::path& relative, std::int64_t width,
                         std::int64_t height, std::int64_t fps, Options options)
    : output_(folder.path() / relative) {
    checkSize(width, height, fps);
    const std::string name = relative.filename().string();
    for (int attempt = 0; !file_; ++attempt) {
        try {
            // The first 8 digits of a random UUID are all random.
            file_.emplace(
                folder.create(relative, PackageFolder::Write::replace,
                              name + std::string(temporaryMarker) + makeUUID().substr(0, 8)));
        } catch (const std::system_error& error) {
            if (error.code() != std::errc::file_exists || attempt + 1 == nameAttempts) {
                throw;
            }
        }
    }
    temporary_ = file_->reachingPath();
    target_ = temporary_.parent_path() / name;
    start(options, width, height, fps);
}

void VideoWriter::start(const Options& options, std::int64_t width, std::int64_t height,
                        std::int64_t fps) {
    const EncoderThreads threads = encoderThreads(width, height, options.threadCount);
    const Mp4Settings settings{.width = static_cast<int>(width),
                               .height = static_cast<int>(height),
                               .fps = static_cast<int>(fps),
                               .bitRate = bitRate(width, height, fps),
                               .threadCount = threads.count,
                               .slicedThreads = threads.sliced};
    try {
        writer_ = options.open ? options.open(temporary_, settings)
                               : std::make_unique<Mp4Writer>(temporary_, settings);
    } catch (const Mp4Failure& failure) {
        unlink(temporary_.c_str());
        if (failure.step() == Mp4Failure::Step::unsupported) {
            throw cannotWrite(width, height);
        }
        throw KeltoError::io("Couldn't start the video: " + reasonOf(failure) + ".");
    } catch (...) {
        unlink(temporary_.c_str());
        throw;
    }
}

VideoWriter::~VideoWriter() {
    // The encoder closes its file first.
    writer_.reset();
    if (!finished_) {
        unlink(temporary_.c_str());
    }
}

void VideoWriter::append(const Image& image) {
    if (finished_) {
        throw std::logic_error("VideoWriter::append after finish");
    }
    if (stopped_) {
        throw KeltoError::io("The video stopped: " + *stopped_ + ".");
    }
    try {
        writer_->append(image, frames_);
    } catch (const Mp4Failure& failure) {
        using Step = Mp4Failure::Step;
        switch (failure.step()) {
            case Step::noBuffers:
                throw KeltoError::io("The video encoder has no buffers.");
            case Step::outOfBuffers:
                throw KeltoError::io("Out of video buffers.");
            case Step::conversion:
                throw KeltoError::io("Couldn't draw a video frame.");
            case Step::unsupported:
            case Step::start:
            case Step::frame:
            case Step::finish:
                break;
        }
        // The frame may have reached the encoder: the stream cannot go on.
        throw stoppedAt(failure);
    }
    ++frames_;
}

KeltoError VideoWriter::stoppedAt(const Mp4Failure& failure) {
    stopped_ = reasonOf(failure);
    return KeltoError::io("Couldn't add frame " +
                          std::to_string(failure.frame().value_or(frames_)) + ": " + *stopped_ +
                          ".");
}

void VideoWriter::finish() {
    if (finished_) {
        throw std::logic_error("VideoWriter::finish called twice");
    }
    if (stopped_) {
        throw KeltoError::io("The video stopped: " + *stopped_ + ".");
    }
    try {
        writer_->finish();
    } catch (const Mp4Failure& failure) {
        if (failure.step() == Mp4Failure::Step::frame) {
            throw stoppedAt(failure);
        }
        stopped_ = reasonOf(failure);
        throw KeltoError::io("Couldn't finish the video: " + *stopped_ + ".");
    }
    writer_.reset();
    if (const int error = syncFile(temporary_); error != 0) {
        stopped_ = FileSystem::errorText(error);
        throw KeltoError::io("Couldn't finish the video: " + *stopped_ + ".");
    }
    if (file_) {
        file_->commit();
    } else if (rename(temporary_.c_str(), target_.c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(), output_.string());
    }
    finished_ = true;
    removeLeftovers(target_);
}

}  // namespace kelto
