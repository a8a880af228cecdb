#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"

namespace kelto {

// The sizes of image files, measured once per version of each file: pixels
// for raster images, points for SVG and PDF drawings; and for a drawing that
// is refused from drawing, why. An SVG's size and refusal are those
// SVGFindings keeps for its version, read through each time, so that a
// refusal met while drawing it is said here too. Any thread may ask at any
// time; measuring runs outside the lock, so two threads that miss on one
// file both measure it and the later one stores.
class ImageSizeCache {
public:
    // The process-wide instance, made on first use.
    static ImageSizeCache& shared();

    ImageSizeCache() = default;
    ImageSizeCache(const ImageSizeCache&) = delete;
    ImageSizeCache& operator=(const ImageSizeCache&) = delete;

    // The size of the image at `path`, both sides above 0; absent when
    // nothing is there or it is not an image that can be measured. A file
    // whose stamp (modification or change time, size, inode, device) changed
    // is measured again.
    std::optional<Size> size(const std::filesystem::path& path);

    // Why the drawing at `path` is never drawn, as the complete sentence
    // naming it (VectorImage::refusal); empty when it can be drawn, is not
    // a drawing, or nothing is there. A refused drawing still has its size
    // when that is known, so that a layout can place it and say why.
    std::string refusal(const std::filesystem::path& path);

    // Whether the raster picture at `path` decodes to its last pixel: false
    // when it has no size or is cut short or corrupt past its header. Learned
    // once per version by decoding it through ImageCache::shared(), which
    // keeps the pixels for the painter that asks next; the answer outlives
    // them, so that laying out and linting the same file again decodes
    // nothing.
    bool decodes(const std::filesystem::path& path);

private:
    struct Entry {
        FileStamp stamp;
        std::optional<Size> size;
        std::string refusal;
        std::optional<bool> decodes;  // unknown until asked
    };

    // The entry of the file's current version, measured when there is none;
    // absent when the file has no readable attributes or nothing in it can
    // be measured.
    std::optional<Entry> entry(const std::filesystem::path& path);

    std::mutex lock_;
    // Entries are replaced when their file changes and never removed: the
    // files of one package are few.
    std::map<std::string, Entry, std::less<>> sizes_;
};

}  // namespace kelto
