/*
 * Turns a creative at one moment into a composed board and, through frame, into an image. layout
 * stamps the slide with its frame and time, lays out the current scene and, while content changes,
 * the next one too, merges the two boards in handOver, and only then applies poses and camera.
 * textCaps lays out the scenes beforehand to find the smallest size each text needs, so that a
 * text does not change size between scenes that could hold it larger. Its results sit in a
 * process-wide cache behind a mutex, the only state held here between calls.
 */
#include "KeltoKit/Render/Compose/MotionRenderer.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Coding/Encoder.hpp"
#include "KeltoKit/Model/MotionFrame.hpp"
#include "KeltoKit/Model/MotionTiming.hpp"
#include "KeltoKit/Model/SlideFrames.hpp"
#include "KeltoKit/Model/Theme.hpp"
#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Render/Compose/MotionComposer.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutSteps.hpp"

namespace kelto {

// Returns a copy, so the caller holds nothing that a later store could clear or replace.
std::optional<TextCapsCache::Caps> TextCapsCache::find(const std::string& key) const {
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(key);
    if (found == entries_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void TextCapsCache::store(const std::string& key, Caps caps) {
    const std::lock_guard lock(mutex_);
    // Checked before the insertion, so the cache grows to limit + 1 entries; the next store then
    // empties it whole and starts again with its own entry.
    if (entries_.size() > limit) {
        entries_.clear();
    }
    entries_.insert_or_assign(key, std::move(caps));
}

std::size_t TextCapsCache::size() const {
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

namespace MotionRenderer {
namespace {

// An unchanged element may sit this close to where it was: layout rounds
// nowhere, yet the same words can land a hair apart in two scenes.
constexpr double unchangedTolerance = 0.5;
// The arriving version of a changed element draws just above the leaving
// one, and below the next depth the layout hands out.
constexpr double incomingRaise = 0.0004;

bool changesText(const MotionScene& scene) {
    return scene.texts && !scene.texts->empty();
}

// Nothing when the value holds a number JSON cannot carry: such a creative
// is made only in memory, and goes without caps rather than failing.
std::optional<std::string> capsKey(const Project& project, const std::filesystem::path& root,
                                   const Creative& creative, const std::string& locale) {
    // A hit is used without further checks, so what the caps depend on has to be part of the key:
    // the root, the locale, the theme and the whole creative. A setting left out here would bring
    // back caps worked out for another state.
    nlohmann::json pair = nlohmann::json::object();
    pair["theme"] = encodeJSON(project.theme);
    pair["creative"] = encodeJSON(creative);
    try {
        return root.string() + "|" + locale + "|" + canonicalJSON(pair);
    } catch (const KeltoError&) {
        return std::nullopt;
    }
}

// The first match wins: the element's own entry in the transition, then crossfade for devices and
// images, then the transition's general style, then rise. The general style therefore never
// reaches a device or an image; only an entry under its id changes how it is handed over.
TransitionStyle handOverStyle(const ElementLayout& element,
                              const std::optional<MotionTransition>& transition) {
    if (transition && transition->elements) {
        if (const auto own = transition->elements->find(element.id);
            own != transition->elements->end()) {
            return own->second;
        }
    }
    if (element.kind == ElementLayout::Kind::device || element.kind == ElementLayout::Kind::image) {
        return TransitionStyle::crossfade;
    }
    return transition ? transition->style.value_or(TransitionStyle::rise) : TransitionStyle::rise;
}

// The comparison is strict: left edges at 100 and 100.4 count as the same place, 100 and 100.5 do
// not. The rotation has to match exactly.
bool isUnchanged(const ElementLayout& a, const ElementLayout& b) {
    return a.contentKey == b.contentKey &&
           std::abs(a.frame.minX() - b.frame.minX()) < unchangedTolerance &&
           std::abs(a.frame.minY() - b.frame.minY()) < unchangedTolerance &&
           std::abs(a.frame.width() - b.frame.width()) < unchangedTolerance &&
           a.rotation == b.rotation;
}

// The style writes its effect into a pose at rest, which posed then applies to the laid-out
// element, so hand-overs follow the same rules as ordinary motion.
ElementLayout outgoing(const ElementLayout& element, TransitionStyle style, double p, Size canvas) {
    MotionPose pose;
    leave(pose, style, p);
    return MotionComposer::posed(element, pose, canvas);
}

ElementLayout incoming(const ElementLayout& element, TransitionStyle style, double p, Size canvas) {
    MotionPose pose;
    arrive(pose, style, p);
    ElementLayout result = MotionComposer::posed(element, pose, canvas);
    result.incoming = true;
    return result;
}

std::set<std::string> shownBy(const MotionScene& scene) {
    return scene.show ? std::set<std::string>(scene.show->begin(), scene.show->end())
                      : std::set<std::string>{};
}

// The slide of one scene: the scene may name recordings of its own, so the
// time is stamped again.
Slide sceneSlide(const Slide& base, const MotionScene& scene, double time,
                 const TextCapsCache::Caps& caps) {
    // The scene goes in before the time, as recordings it names would otherwise miss the stamp.
    Slide slide = SlideFrames::atTime(SlideFrames::applying(base, scene), time);
    // Replaces whatever caps the slide carried, also when the new set is empty.
    slide.textSizeCaps = caps;
    return slide;
}

// The safe-area findings of the unposed board say nothing about what is on
// screen at this time; those of the posed board replace them.
std::vector<Issue> posedIssues(const SlideLayoutEngine& engine, const ComposedSlide& board,
                               const Rect& safe, const std::string& slideID, double time) {
    std::vector<Issue> issues;
    for (const Issue& issue : board.issues) {
        // Findings with other codes do not depend on the poses and are kept as the layout reported
        // them.
        if (!issue.code.starts_with("creative.")) {
            issues.push_back(issue);
        }
    }
    const std::string suffix = " (at " + fixed(time, 2) + " s)";
    for (Issue issue : SlideLayoutSteps::safeAreaIssues(engine.typesetter(), board.elements, safe,
                                                        board.target, slideID, board.locale)) {
        issue.message += suffix;
        issues.push_back(std::move(issue));
    }
    return issues;
}

}  // namespace

std::optional<ComposedSlide> layout(const SlideLayoutEngine& engine, const Project& project,
                                    const std::filesystem::path& root, const Creative& creative,
                                    const std::string& locale, double time) {
    // Without a motion the frame stays at its defaults, and the overload below returns the plain
    // layout before reading it.
    const MotionFrame moment =
        creative.motion ? kelto::frame(*creative.motion, time) : MotionFrame{};
    return layout(engine, project, root, creative, locale, moment);
}

std::optional<ComposedSlide> layout(const SlideLayoutEngine& engine, const Project& project,
                                    const std::filesystem::path& root, const Creative& creative,
                                    const std::string& locale, const MotionFrame& moment) {
    const std::optional<StoreTarget> target = creative.target();
    if (!target) {
        return std::nullopt;
    }
    if (!creative.motion) {
        return engine.layout(project, root, creative.slide, *target, locale);
    }
    const Motion& motion = *creative.motion;

    Slide base = creative.slide;
    if (SlideFrames::usesFrames(base)) {
        // The numbered frame is chosen before the time is stamped, so the stamp goes onto the
        // slide that is laid out.
        base = SlideFrames::atFrame(base, moment.index);
    }
    base = SlideFrames::atTime(base, moment.time);

    ComposedSlide board;
    const std::optional<SceneClock> clock = sceneClock(motion, moment.time);
    if (!clock) {
        board = engine.layout(project, root, base, *target, locale);
    } else {
        // Relies on a clock being given only when the motion has scenes. The at() calls below
        // throw on an index outside the list rather than read past it.
        const std::vector<MotionScene>& scenes = *motion.scenes;
        // One set of caps serves both boards, so a text has the same upper size on either side of
        // the change.
        const TextCapsCache::Caps caps = textCaps(project, root, creative, locale, engine);
        const MotionScene& current = scenes.at(clock->current);
        const MotionScene& next = scenes.at(clock->next);
        board = engine.layout(project, root, sceneSlide(base, current, moment.time, caps), *target,
                              locale);
        // Only a change of content needs the second board; the scene poses
        // alone show and hide elements.
        if (clock->progress > 0 && (current.changesContent() || next.changesContent())) {
            // Either scene can be the cause: one that changes content also has to be handed over
            // when the next goes back to the creative's own. At progress 0 the current board
            // stands alone and the second layout is saved.
            const ComposedSlide incomingBoard = engine.layout(
                project, root, sceneSlide(base, next, moment.time, caps), *target, locale);
            // Gathers the ids that at least one scene shows. handOver needs them to tell elements
            // that come and go with the scenes from those that are there throughout.
            std::set<std::string> sceneElements;
            for (const MotionScene& scene : scenes) {
                sceneElements.merge(shownBy(scene));
            }
            board = handOver(board, incomingBoard, clock->progress, motion, shownBy(next),
                             sceneElements);
        }
    }

    // Has to follow handOver, which sorts by z and would undo the order of lifted elements. Both
    // versions of a changed element are on the board by now, so poses and camera act on both.
    board = MotionComposer::apply(moment, board);
    if (target->safeArea) {
        // After the poses, since the check needs the elements where they are drawn at this time.
        board.issues = posedIssues(engine, board, *target->safeArea, creative.id(), moment.time);
    }
    return board;
}

CreativeFrame frame(const SlideRenderer& renderer, const Project& project,
                    const std::filesystem::path& root, const Creative& creative,
                    const std::string& locale, double time, double scale, LayerCache* layers) {
    std::optional<ComposedSlide> board =
        layout(SlideLayoutEngine(renderer.catalog()), project, root, creative, locale, time);
    if (!board) {
        throw KeltoError::invalid("Creative " + creative.id() + " is on canvas " + creative.canvas +
                                  ", which Kelto doesn't know.");
    }
    const auto found = std::ranges::find(board->slideIDs, board->slideID);
    // The slice to draw is the place of the creative's slide among the slides of the board; if it
    // is not listed, the first slice is drawn.
    const int slice =
        found == board->slideIDs.end() ? 0 : static_cast<int>(found - board->slideIDs.begin());
    // Drawn while the board is still whole; the next line moves it into the result.
    Image image = renderer.composite(*board, slice, scale, layers);
    return CreativeFrame{.image = std::move(image), .composed = *std::move(board)};
}

TextCapsCache& capsCache() {
    // Made on first use, which the language guards against several threads arriving at once.
    static TextCapsCache cache;
    return cache;
}

TextCapsCache::Caps textCaps(const Project& project, const std::filesystem::path& root,
                             const Creative& creative, const std::string& locale,
                             const SlideLayoutEngine& engine) {
    // Caps matter only where scenes change texts; other motions skip the extra layouts. A scene
    // with an empty set of texts does not count.
    if (!creative.motion || !creative.motion->scenes ||
        std::ranges::none_of(*creative.motion->scenes, changesText)) {
        return {};
    }
    const std::optional<StoreTarget> canvas = creative.target();
    if (!canvas) {
        return {};
    }
    const std::optional<std::string> key = capsKey(project, root, creative, locale);
    if (!key) {
        return {};
    }
    // No lock is held from here to the store, so threads that miss the same key together each work
    // out the caps, and the last one stored stays.
    if (std::optional<TextCapsCache::Caps> hit = capsCache().find(*key)) {
        return *std::move(hit);
    }

    TextCapsCache::Caps caps;
    for (const MotionScene& scene : *creative.motion->scenes) {
        Slide slide = SlideFrames::applying(creative.slide, scene);
        // Each scene is measured without caps; old ones would hide the size the text takes by
        // itself.
        slide.textSizeCaps.clear();
        const ComposedSlide board = engine.layout(project, root, slide, *canvas, locale);
        for (const std::string_view role : Slide::textFields) {
            const ElementLayout* element = board.element(role, std::nullopt);
            const TextSpec* text = element ? std::get_if<TextSpec>(&element->content) : nullptr;
            if (!text) {
                continue;
            }
            const std::string name(role);
            const auto cap = caps.find(name);
            // Infinity lets the first scene's size through, and later scenes can only lower it:
            // sizes of 88, 72 and 80 give 88, then 72, then 72. A scene where the role has no text
            // element leaves the cap alone.
            const double current =
                cap == caps.end() ? std::numeric_limits<double>::infinity() : cap->second;
            caps.insert_or_assign(name, std::min(current, text->size));
        }
    }
    capsCache().store(*key, caps);
    return caps;
}

// Merges the boards of two scenes into one for the time of the change. Elements are paired by uid:
// unpaired ones of `from` stay, unchanged pairs appear once, changed pairs appear as a leaving and
// an arriving version, and elements found only in `to` arrive.
ComposedSlide handOver(const ComposedSlide& from, const ComposedSlide& to, double progress,
                       const Motion& motion, const std::set<std::string>& shownNext,
                       const std::set<std::string>& sceneElements) {
    const Size canvas = from.canvas();

    // The first element of a uid counts.
    std::unordered_map<std::string, const ElementLayout*> next;
    // The map points into `to`, which outlives it, so no layout is copied just for the lookup.
    for (const ElementLayout& element : to.elements) {
        next.try_emplace(element.uid(), &element);
    }

    std::vector<ElementLayout> elements;
    std::set<std::string> matched;
    for (const ElementLayout& element : from.elements) {
        const std::string uid = element.uid();
        const auto found = next.find(uid);
        if (found == next.end()) {
            // No leaving effect here: whether this element moves or fades is left to the poses
            // applied afterwards.
            elements.push_back(element);
            continue;
        }
        matched.insert(uid);
        const ElementLayout& successor = *found->second;
        // Drawn once at full strength. Two half-faded copies on top of each other would cover only
        // 0.5 + 0.5 × 0.5 = 0.75 and let the ground shine through.
        if (isUnchanged(element, successor)) {
            elements.push_back(element);
            continue;
        }
        elements.push_back(
            outgoing(element, handOverStyle(element, motion.transition), progress, canvas));
        // An element that some scene shows, but not the next one, only leaves. If the first scene
        // shows a badge and the second does not, its arriving version would bring it back during
        // the change. Elements that no scene lists always arrive.
        if (!sceneElements.contains(element.id) || shownNext.contains(element.id)) {
            ElementLayout arriving =
                incoming(successor, handOverStyle(successor, motion.transition), progress, canvas);
            // From depth 0.2 to 0.2004: above the leaving version, yet below an element of depth
            // 0.2 that a pose lifts to 0.2005.
            arriving.z += incomingRaise;
            elements.push_back(std::move(arriving));
        }
    }
    for (const ElementLayout& element : to.elements) {
        // These have no older version to cover, so they keep their depth as laid out.
        if (!matched.contains(element.uid())) {
            elements.push_back(
                incoming(element, handOverStyle(element, motion.transition), progress, canvas));
        }
    }
    // Arrivals were appended out of depth order. On equal depth the stable sort keeps elements of
    // `from` below those found only in `to`.
    std::ranges::stable_sort(elements, {}, &ElementLayout::z);

    // Everything but the elements comes from the leaving board, its issues included.
    ComposedSlide result = from;
    result.elements = std::move(elements);
    return result;
}

}  // namespace MotionRenderer

}  // namespace kelto
