#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "KeltoKit/Model/Creative.hpp"
#include "KeltoKit/Model/Issue.hpp"
#include "KeltoKit/Model/Motion.hpp"
#include "KeltoKit/Model/MotionFrame.hpp"
#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Render/Compose/LayerCache.hpp"
#include "KeltoKit/Render/Compose/SlideRenderer.hpp"
#include "KeltoKit/Render/Layout/ComposedSlide.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutEngine.hpp"

namespace kelto {

// The largest size of each text role, keyed by a text that changes whenever
// the project's theme, the creative, the locale or the package folder do.
// Entries are only added; a store that finds more than `limit` entries
// empties the cache first, so it never grows without bound. Safe on any
// threads: the lock is held only to look up and to store.
class TextCapsCache {
public:
    using Caps = std::map<std::string, double>;

    static constexpr std::size_t limit = 64;

    std::optional<Caps> find(const std::string& key) const;
    void store(const std::string& key, Caps caps);
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Caps> entries_;
};

// One moment of a creative: its image and the board it was composited from.
struct CreativeFrame {
    Image image;
    ComposedSlide composed;
};

// A creative's loop as one picture: frames at evenly spaced moments, each
// labelled with its time, in a grid.
struct Filmstrip {
    // More frames could never fit the largest canvas; a larger count is
    // held to this before any size is worked out.
    static constexpr std::int64_t frameLimit = 1'000'000;

    Image image;                // opaque
    std::vector<double> times;  // seconds, one per tile, in tile order
    std::vector<Issue> issues;  // of all frames, each once
};

// Lays out a creative in motion. Pure apart from the process-wide caches
// underneath; safe to call from many threads at once.
namespace MotionRenderer {

// The creative laid out at `time` seconds, anywhere on the time line (it is
// wrapped into the loop): numbered screenshots and recordings at the frame,
// the scene on screen and its hand-over to the next, then the poses; the
// safe-area findings are those of the posed board, each with its time. A
// creative without a motion is its still layout at every time. Nothing when
// the canvas is unknown. Never throws: design problems are issues.
std::optional<ComposedSlide> layout(const SlideLayoutEngine& engine, const Project& project,
                                    const std::filesystem::path& root, const Creative& creative,
                                    const std::string& locale, double time);

// The same at the moment `moment` of the creative's motion, taken as it is:
// for the end of the loop, which `time` would wrap to its start.
std::optional<ComposedSlide> layout(const SlideLayoutEngine& engine, const Project& project,
                                    const std::filesystem::path& root, const Creative& creative,
                                    const std::string& locale, const MotionFrame& moment);

// The creative's image at `time`, composited at `scale` (1 = canvas
// pixels) from the slice that shows the creative, with the board. Throws
// KeltoError::invalid when the canvas is unknown, and the compositor's
// errors.
CreativeFrame frame(const SlideRenderer& renderer, const Project& project,
                    const std::filesystem::path& root, const Creative& creative,
                    const std::string& locale, double time, double scale,
                    LayerCache* layers = nullptr);

// `count` frames (at least 1, at most `Filmstrip::frameLimit`) across the
// loop, from its start, in a strip `width` pixels wide; with `guides` each
// frame shows the canvas's safe area. A creative without a motion is a 10 s
// loop of one still picture. Throws KeltoError::invalid for an unknown
// canvas or a width that leaves a tile no pixel, the canvas's allocation
// error for a strip larger than a canvas can be (before any frame is
// rendered), and the compositor's errors. `frameDone`, when given, hears of
// each frame as it is drawn, with its time and how many are done so far, on
// the calling thread.
Filmstrip filmstrip(const SlideRenderer& renderer, const Project& project,
                    const std::filesystem::path& root, const Creative& creative,
                    const std::string& locale, std::int64_t count, std::int64_t width, bool guides,
                    const std::function<void(double time, std::int64_t done)>& frameDone = {});

// The one text-caps cache of the process.
TextCapsCache& capsCache();

// One font size per text role ("eyebrow", "headline", "subhead") for all
// scenes of the creative's motion: the smallest that any scene's words
// need, so that a text keeps its size when a scene changes them. Empty when
// no scene changes a text, when the canvas is unknown, or when the creative
// holds a value that JSON cannot carry.
TextCapsCache::Caps textCaps(const Project& project, const std::filesystem::path& root,
                             const Creative& creative, const std::string& locale,
                             const SlideLayoutEngine& engine);

// Board `from` during the hand-over to board `to` at progress p (above 0,
// at most 1): unchanged elements stay as they are, a changed one leaves with
// its transition style while its new version arrives just above it, and an
// element only in `to` arrives. `shownNext` is what the next scene shows,
// `sceneElements` what any scene shows: a changed element that scenes hide
// and the next scene does not show is left to the scene poses. Every field
// but the elements is `from`'s.
ComposedSlide handOver(const ComposedSlide& from, const ComposedSlide& to, double progress,
                       const Motion& motion, const std::set<std::string>& shownNext,
                       const std::set<std::string>& sceneElements);

}  // namespace MotionRenderer

}  // namespace kelto
