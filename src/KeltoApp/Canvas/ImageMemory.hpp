#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "KeltoKit/Cache/LRUCache.hpp"

#include "KeltoApp/Document/RenderKey.hpp"

namespace kelto::app {

// The sharpest picture rendered so far of each slide's content on a target in
// a locale, whatever view rendered it and at whatever scale: a slide picture
// that has no image of its own yet draws this one in its first frame instead
// of a placeholder.
//
// Keyed by the render key's fingerprint, slide id, target and locale. The
// slide id is part of it because the slides of one spread share their
// fingerprint, and a thumbnail must never show its neighbour. Scale and time
// are not: one entry holds the largest scale seen, and smaller pictures are
// drawn from it scaled down.
//
// Bounded by 240 entries and 96 MiB of pixels (bytes per line × height),
// evicting the least recently used first, and by three contents of each
// slide on a target in a locale, the ones used last: the content shown, and
// the ones an undo or a switch of look brings back. Every edit makes a new
// content and the older ones are seldom asked for again: without that
// bound, a few hundred edits filled the whole budget with pictures of text
// long typed over, for as long as the editor ran. GUI thread only.
class ImageMemory {
public:
    static constexpr std::int64_t countLimit = 240;
    static constexpr std::int64_t costLimit = std::int64_t{96} << 20;
    static constexpr std::size_t contentsPerPlace = 3;

    // The process's one memory, shared by every window.
    static ImageMemory& shared();

    explicit ImageMemory(std::int64_t countLimit = ImageMemory::countLimit,
                         std::int64_t costLimit = ImageMemory::costLimit,
                         std::size_t contentsPerPlace = ImageMemory::contentsPerPlace);

    // The remembered picture for the key's content; a hit counts as a use.
    std::optional<QImage> best(const RenderKey& key);
    // Keeps the picture when it is sharper than the remembered one (a larger
    // scale); a picture of the same scale or smaller leaves the earlier one.
    void remember(const QImage& image, const RenderKey& key);

    static std::string memoryKey(const RenderKey& key);
    static std::int64_t byteCost(const QImage& image);

private:
    struct Remembered {
        double scale = 0;
        QImage image;
    };
    // The contents remembered of one slide on a target in a locale, the one
    // used last at the end.
    struct Place {
        std::vector<std::string> fingerprints;
        std::uint64_t used = 0;
    };

    // Marks the key's content as used last of its place, and forgets the
    // contents and places beyond the bounds.
    void use(const RenderKey& key);
    void forget(const std::string& place, const std::string& fingerprint);

    LRUCache<std::string, Remembered> best_;
    std::size_t contentsPerPlace_;
    std::unordered_map<std::string, Place> places_;
    std::uint64_t clock_ = 0;
};

}  // namespace kelto::app
