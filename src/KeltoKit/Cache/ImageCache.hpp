#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "KeltoKit/Cache/DecodingBudget.hpp"
#include "KeltoKit/Cache/LRUCache.hpp"
#include "KeltoKit/Cache/VideoFrames.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"

namespace kelto {

// The decoded images of files, shared by every renderer: each version of a
// file is decoded once, at the largest size any caller has needed of it so
// far. A path that names a recording or a moment of one ("demo.mov",
// "demo.mov@t=2.5") gives that frame, so a recording can stand wherever a
// screenshot can.
//
// Any thread may use it at any time. Decoding runs outside its lock: a
// caller that misses on a version another caller is decoding at a size
// that serves it waits for that decode and shares its image, or its error,
// instead of decoding the file again. Decodes take their bytes from a
// process-wide DecodingBudget. Kept within a byte budget, larger while
// heavy work runs (WorkBurst.hpp), which the cache's decodes running share:
// as a decode starts, kept images that no caller holds any more give way,
// those used longest ago first, until the kept ones and what the running
// decodes hold fit the budget of the moment. An image a caller still holds
// stays (dropping it would free nothing), and a decode never waits for room
// here, so one that passes the budget alone still runs.
class ImageCache {
public:
    // Decodes the file at one of Images::reductions (Images::loadReduced).
    using Decode = std::function<Image(const std::filesystem::path&, int reduction)>;

    // While heavy work runs, room for the screenshots of every target and
    // locale an export renders at once; at rest, for the few a warm editor
    // or server shows next (a store screenshot decodes to about 14 MB).
    static constexpr ByteBudget budget{.duringWork = std::int64_t{384} << 20,
                                       .atRest = std::int64_t{64} << 20};

    // The process-wide instance, made on first use, reading recordings
    // through VideoFrames::shared(); it keeps its budget at rest once the
    // last burst of work ends.
    static ImageCache& shared();

    explicit ImageCache(VideoFrames& frames, Decode decode = Images::loadReduced,
                        DecodingBudget& decoding = DecodingBudget::shared(),
                        ByteBudget kept = budget);
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The whole image of the file at `path`, decoded when the file is new to
    // the cache or has changed (modification or change time, size, inode or
    // device) since. Throws the errors of Images::load or of VideoFrames::frame; a
    // failure leaves the cache as it was.
    Image image(const std::filesystem::path& path);

    // The image for a drawing that covers `drawn` device pixels with the
    // whole picture (width and height): reduced while it decodes where the
    // reduced picture still has at least those pixels each way
    // (Images::reductionFor), whole otherwise. The drawing scales it as it
    // would scale the whole picture. A kept image at least that large
    // serves; a smaller one never does. Throws as `image(path)`.
    Image image(const std::filesystem::path& path, Size drawn);

    // Drops the images used longest ago down to the budget at rest, the
    // latest too when it alone passes it.
    void rest();

    // The bytes of the images kept now.
    std::int64_t keptBytes();

    // What the decodes this cache runs now hold at their peak
    // (ImageHeader::peakBytes).
    std::int64_t decodingBytes();

    // The callers waiting now for a decode that another caller runs.
    std::int64_t callersWaiting();

    // For tests: `watcher` is told of each decode this cache starts, with
    // the file and the reduction asked, on the thread that runs it, before
    // the decode; nullptr stops the telling.
    using DecodeWatcher = std::function<void(const std::filesystem::path&, int reduction)>;
    void watchDecodes(DecodeWatcher watcher);

private:
    struct Entry {
        FileStamp version;
        Size stored;    // the picture's own size
        int reduction;  // how far the image is reduced from it
        Image image;
    };

    Image image(const std::filesystem::path& path, const Size* drawn);
    // The kept image of this version that serves `drawn`; guarded by lock_.
    std::optional<Image> kept(const std::string& path, const FileStamp& version, const Size* drawn);
    // Drops kept images no caller holds until the kept ones and the running
    // decodes fit the budget of the moment, or none is left to drop;
    // guarded by lock_.
    void makeRoom();
    // Tells the watcher, if any, of a decode about to start.
    void announceDecode(const std::filesystem::path& path, int reduction);

    VideoFrames& frames_;
    const Decode decode_;
    DecodingBudget& decoding_;
    const ByteBudget budget_;
    std::mutex lock_;
    // All guarded by lock_.
    LRUCache<std::string, Entry> entries_;
    std::int64_t decodingBytes_ = 0;
    // Decodes running, by path, version and reduction.
    std::map<std::string, std::shared_future<Image>> running_;
    std::int64_t waiting_ = 0;
    DecodeWatcher decodeWatcher_;
};

// The image at `path` through the shared cache: a still, a recording's first
// frame, or a moment of a recording.
Image capture(const std::filesystem::path& path);

}  // namespace kelto
