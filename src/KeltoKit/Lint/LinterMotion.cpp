/*
 * Checks one creative's motion settings and reports what a store upload would refuse, what would
 * make the loop jump and what would be too quick to read. The checks run in a fixed order: canvas,
 * duration, frame rate, poster, named ids, scenes, tracks, waves. None of them stops the next, so
 * one motion can gather several issues. The loop length is resolved once and shared by the
 * duration, poster, keyframe and seam checks. Errors, warnings and hints go into one list.
 */
#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "KeltoKit/Lint/Linter.hpp"
#include "KeltoKit/Model/MotionFrame.hpp"
#include "KeltoKit/Model/MotionTiming.hpp"
#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"

namespace kelto::Linter {
namespace {

// Scene totals within this of the duration line up with the loop.
constexpr double sceneSumTolerance = 0.01;
// Keyframe times and seam values closer than this are equal.
constexpr double timeTolerance = 1e-6;
// Hand-overs shorter than this read as cuts.
constexpr double shortestCalmTransition = 0.4;
// What a scene needs at rest, after its hand-over, to be read.
constexpr double shortestRest = 1.5;

std::string joined(const std::set<std::string>& ids) {
    std::string text;
    for (const std::string& id : ids) {
        if (!text.empty()) {
            text += ", ";
        }
        text += echoed(id);
    }
    return text;
}

// The ids a motion may name on this creative besides "camera".
std::set<std::string> knownIDs(const Slide& slide) {
    // Being a set, this holds an id once even if an element is itself called "headline", and it
    // hands the ids to the message in sorted order.
    std::set<std::string> ids;
    for (const SlideElement& element : slide.elements) {
        ids.insert(element.id);
    }
    if (slide.eyebrow) {
        ids.insert("eyebrow");
    }
    // The headline is not optional, so it counts as present once it holds at least one value.
    if (!slide.headline.values.empty()) {
        ids.insert("headline");
    }
    if (slide.subhead) {
        ids.insert("subhead");
    }
    // A device set on a text-only slide gives no id, so a motion that names it there gets the
    // unknown-id warning.
    if (slide.device && slide.archetype != Archetype::textOnly) {
        ids.insert("device");
    }
    return ids;
}

}  // namespace

std::vector<Issue> motionIssues(const Motion& motion, const Creative& creative) {
    std::vector<Issue> issues;
    const std::string& id = creative.id();
    // Issues are built only here, so they all carry the creative's id. The code and message are
    // moved in, while id is passed unmoved because later issues need it again.
    const auto add = [&](Issue::Severity severity, std::string code, std::string message) {
        issues.emplace_back(severity, std::move(code), std::move(message), id);
    };
    // The checks below use this resolved length because motion.duration may be absent.
    const double loop = resolvedDuration(motion);

    const auto canvas = StoreTarget::canvas(creative.canvas);
    // The canvas is matched by id. When no canvas is resolved for the creative, this check is
    // skipped.
    if (canvas && canvas->id == StoreTarget::appStoreUniversal().id) {
        add(Issue::Severity::error, "motion.canvas",
            canvas->name +
                " art is a still: App Store Connect takes video for the header (ios.header) and "
                "search results (ios.search-results) only.");
    }

    // Both bounds are allowed values: a loop of exactly the lowest or highest duration passes.
    if (loop < motionDurations.lowest || loop > motionDurations.highest) {
        add(Issue::Severity::error, "motion.duration",
            "The loop runs " + fixed(loop, 1) + " s; App Store Connect takes 5\u201330 s.");
    }

    const std::int64_t fps = resolvedFPS(motion);
    if (std::find(motionFrameRates.begin(), motionFrameRates.end(), fps) ==
        motionFrameRates.end()) {
        add(Issue::Severity::error, "motion.fps",
            std::to_string(fps) + " fps: App Store Connect takes 30 or 60.");
    }

    // No poster means nothing to check. A poster at exactly 0 or exactly at the end of the loop is
    // accepted.
    if (motion.poster && (*motion.poster < 0 || *motion.poster > loop)) {
        add(Issue::Severity::warning, "motion.poster",
            "The poster at " + fixed(*motion.poster, 1) + " s is outside the " + fixed(loop, 1) +
                " s loop.");
    }

    const std::set<std::string> known = knownIDs(creative.slide);
    for (const std::string& mentioned : motion.mentionedIDs()) {
        if (mentioned != Motion::camera && !known.contains(mentioned)) {
            add(Issue::Severity::warning, "motion.unknown-id",
                "Motion names " + echoed(mentioned) + ", which isn't an element of " + echoed(id) +
                    ". Ids: " + joined(known) + ".");
        }
    }

    if (motion.scenes) {
        const std::vector<MotionScene>& scenes = *motion.scenes;
        double sum = 0;
        for (const MotionScene& scene : scenes) {
            sum += scene.duration;
        }
        // Only an explicit duration can disagree with the scenes. Scenes of 3, 3 and 3.5 s add up
        // to 9.5, so a duration of 10 is off by 0.5 and is reported, while 9.505 is within the
        // tolerance.
        if (motion.duration && std::abs(*motion.duration - sum) > sceneSumTolerance) {
            add(Issue::Severity::warning, "motion.scenes",
                "The scenes add up to " + fixed(sum, 2) + " s but duration is " +
                    fixed(*motion.duration, 2) +
                    " s, so they don't line up with the loop and it jumps. Leave duration out or "
                    "match it.");
        }
        const double handOver =
            motion.transition ? resolvedDuration(*motion.transition) : defaultTransitionDuration;
        // A single scene has nothing to hand over to, so neither the transition check nor the rest
        // check applies to it.
        const bool handsOver = scenes.size() >= 2;
        if (handsOver && handOver < shortestCalmTransition) {
            add(Issue::Severity::info, "motion.fast",
                "Transitions of " + fixed(handOver, 2) +
                    " s read as cuts. Apple asks for calm motion without quick cuts; 0.8\u20131.2 "
                    "s "
                    "reads well.");
        }
        for (std::size_t index = 0; index < scenes.size(); ++index) {
            const double duration = scenes[index].duration;
            const std::string number = std::to_string(index + 1);
            // This also catches negative durations, and it comes first so that such a scene gets
            // the error alone and not the warning about rest as well.
            if (duration <= 0) {
                add(Issue::Severity::error, "motion.scene",
                    "Scene " + number + " has no duration.");
            } else if (handsOver && duration - handOver < shortestRest) {
                // With a hand-over of 1 s, a scene of 2 s rests for 1 s, under the 1.5 s needed.
                // The message then gives 1.0 s at rest and asks for at least 2.5 s.
                add(Issue::Severity::warning, "motion.short",
                    "Scene " + number + " is on screen at rest for " +
                        fixed(std::max(0.0, duration - handOver), 1) +
                        " s: too quick to read. Give it at least " +
                        fixed(handOver + shortestRest, 1) + " s.");
            }
        }
    }

    if (motion.tracks) {
        // The map holds its keys in byte order, which is code-point order.
        for (const auto& [key, keyframes] : *motion.tracks) {
            for (const Keyframe& keyframe : keyframes) {
                // The tolerance lets a keyframe meant for the very end of the loop pass despite
                // rounding. The start has none: a time below 0 is reported.
                if (keyframe.t < 0 || keyframe.t > loop + timeTolerance) {
                    add(Issue::Severity::warning, "motion.keyframe",
                        key + " has a keyframe at " + fixed(keyframe.t, 2) + " s, outside the " +
                            fixed(loop, 1) + " s loop.");
                }
            }
            // The motion is const, so a copy is put in time order. The stable sort keeps keyframes
            // with equal times in the order they were written.
            std::vector<Keyframe> sorted = keyframes;
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const Keyframe& a, const Keyframe& b) { return a.t < b.t; });
            for (const auto& [property, name] : EnumNames<MotionProperty>::values) {
                const auto start = value(sorted, 0, property);
                const auto end = value(sorted, loop, property);
                // A property without a value at either end is left out. If x is 0 at the start and
                // 40 at the end, the difference of 40 exceeds the tolerance and the seam is
                // reported, once for each property that jumps.
                if (start && end && std::abs(*start - *end) > timeTolerance) {
                    add(Issue::Severity::warning, "motion.seam",
                        key + "'s " + std::string(name) + " is " + general(*start, 3) +
                            " at the start and " + general(*end, 3) +
                            " at the end, so the loop jumps. Add a keyframe at " + fixed(loop, 1) +
                            " s with the starting value.");
                }
            }
        }
    }

    if (motion.waves) {
        for (const auto& [key, waves] : *motion.waves) {
            // One issue covers the whole key, however many of its waves fall short. A wave that
            // leaves cycles out is not reported.
            const bool open = std::any_of(waves.begin(), waves.end(), [](const Wave& wave) {
                return wave.cycles && *wave.cycles < 1;
            });
            if (open) {
                add(Issue::Severity::error, "motion.wave",
                    key + " has a wave with fewer than 1 cycle: waves loop in whole cycles.");
            }
        }
    }
    return issues;
}

}  // namespace kelto::Linter
