#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "KeltoKit/Cache/LRUCache.hpp"
#include "KeltoKit/Cache/VideoFrames.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"

namespace kelto {

// The decoded images of files, shared by every renderer: each version of a
// file is decoded once. A path that names a recording or a moment of one
// ("demo.mov", "demo.mov@t=2.5") gives that frame, so a recording can stand
// wherever a screenshot can. Any thread may use it at any time; decoding
// runs outside its lock, so two threads that miss on one file both decode it.
// Kept within a byte budget, larger while heavy work runs (WorkBurst.hpp).
class ImageCache {
public:
    // While heavy work runs, room for the screenshots of every target and
    // locale an export renders at once; at rest, for the few a warm editor
    // or server shows next (a store screenshot decodes to about 14 MB).
    static constexpr ByteBudget budget{.duringWork = std::int64_t{384} << 20,
                                       .atRest = std::int64_t{64} << 20};

    // The process-wide instance, made on first use, reading recordings
    // through VideoFrames::shared(); it keeps its budget at rest once the
    // last burst of work ends.
    static ImageCache& shared();

    explicit ImageCache(VideoFrames& frames);
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The image of the file at `path`, decoded when the file is new to the
    // cache or has changed (modification or change time, size, inode or
    // device) since. Throws the errors of Images::load or of VideoFrames::frame; a
    // failure leaves the cache as it was.
    Image image(const std::filesystem::path& path);

    // Drops the images used longest ago down to the budget at rest.
    void rest();

    // The bytes of the images kept now.
    std::int64_t keptBytes();

private:
    struct Entry {
        FileStamp version;
        Image image;
    };

    VideoFrames& frames_;
    std::mutex lock_;
    LRUCache<std::string, Entry> entries_;
};

// The image at `path` through the shared cache: a still, a recording's first
// frame, or a moment of a recording.
Image capture(const std::filesystem::path& path);

}  // namespace kelto
