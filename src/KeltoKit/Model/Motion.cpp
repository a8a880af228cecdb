/*
 * Translates motion settings between JSON and their structs, and answers two questions about them:
 * whether a scene changes content, and which ids a motion refers to. Each struct has a decode and
 * encode pair that must use the same key names, or a saved value would not be read back. The pairs
 * nest: a motion holds scenes, a transition, and keyframes and waves listed per id. Fields that
 * may be missing stay std::optional throughout, so "not given" is kept apart from zero or an empty
 * list.
 */
#include "KeltoKit/Model/Motion.hpp"

#include "KeltoKit/Coding/Encoder.hpp"

namespace kelto {
namespace {

// Adds the keys and ignores the values, so one template serves maps of texts, screens, keyframes,
// waves and styles. A map that was not given adds nothing.
template <typename Value>
void insertKeys(std::set<std::string>& ids,
                const std::optional<std::map<std::string, Value>>& map) {
    if (map) {
        for (const auto& [id, value] : *map) {
            ids.insert(id);
        }
    }
}

}  // namespace

// An empty map counts like a missing one. `show` is left out: a scene that only lists which ids to
// show gives false.
bool MotionScene::changesContent() const {
    return (texts && !texts->empty()) || (screens && !screens->empty());
}

// Gathers each id the motion refers to, from scenes, tracks, waves and the transition. The set
// removes repeats, so an id with both a track and a wave appears once. The ids are not checked
// against existing elements, and a new field keyed by id has to be added here as well.
std::set<std::string> Motion::mentionedIDs() const {
    std::set<std::string> ids;
    if (scenes) {
        for (const MotionScene& scene : *scenes) {
            // `show` is a list of ids, not a map keyed by them, so it cannot go through
            // insertKeys.
            if (scene.show) {
                ids.insert(scene.show->begin(), scene.show->end());
            }
            insertKeys(ids, scene.texts);
            insertKeys(ids, scene.screens);
        }
    }
    insertKeys(ids, tracks);
    insertKeys(ids, waves);
    if (transition) {
        insertKeys(ids, transition->elements);
    }
    return ids;
}

// Only "t" is required. The rest stay unset when missing, so a keyframe that gives just "x" is not
// mistaken for one that puts "y" at zero. The initializers must follow the order in which the
// struct declares its fields.
Keyframe JSONCoding<Keyframe>::decode(const Decoder& decoder) {
    return Keyframe{
        .t = decoder.required<double>("t"),
        .x = decoder.optional<double>("x"),
        .y = decoder.optional<double>("y"),
        .scale = decoder.optional<double>("scale"),
        .rotation = decoder.optional<double>("rotation"),
        .opacity = decoder.optional<double>("opacity"),
        .ease = decoder.optional<Ease>("ease"),
    };
}

// "t" is written with field because it has a value in every keyframe; the others go through
// optional, matching how decode reads them.
nlohmann::json JSONCoding<Keyframe>::encode(const Keyframe& keyframe) {
    ObjectEncoder encoder;
    encoder.field("t", keyframe.t);
    encoder.optional("x", keyframe.x);
    encoder.optional("y", keyframe.y);
    encoder.optional("scale", keyframe.scale);
    encoder.optional("rotation", keyframe.rotation);
    encoder.optional("opacity", keyframe.opacity);
    encoder.optional("ease", keyframe.ease);
    // json() is called on the moved encoder, so it must be the last use of it.
    return std::move(encoder).json();
}

// A wave needs to say what it moves and how far, so "property" and "amplitude" are required.
// "cycles" is read as a whole number, unlike "phase", which may have a fraction.
Wave JSONCoding<Wave>::decode(const Decoder& decoder) {
    return Wave{
        .property = decoder.required<MotionProperty>("property"),
        .amplitude = decoder.required<double>("amplitude"),
        .cycles = decoder.optional<std::int64_t>("cycles"),
        .phase = decoder.optional<double>("phase"),
    };
}

nlohmann::json JSONCoding<Wave>::encode(const Wave& wave) {
    ObjectEncoder encoder;
    encoder.field("property", wave.property);
    encoder.field("amplitude", wave.amplitude);
    encoder.optional("cycles", wave.cycles);
    encoder.optional("phase", wave.phase);
    return std::move(encoder).json();
}

// "duration" is required here, while the one of a transition or of the whole motion may be left
// out.
MotionScene JSONCoding<MotionScene>::decode(const Decoder& decoder) {
    return MotionScene{
        .duration = decoder.required<double>("duration"),
        .show = decoder.optional<std::vector<std::string>>("show"),
        .texts = decoder.optional<std::map<std::string, LocalizedText>>("texts"),
        .screens = decoder.optional<std::map<std::string, ScreenshotRef>>("screens"),
    };
}

nlohmann::json JSONCoding<MotionScene>::encode(const MotionScene& scene) {
    ObjectEncoder encoder;
    encoder.field("duration", scene.duration);
    encoder.optional("show", scene.show);
    encoder.optional("texts", scene.texts);
    encoder.optional("screens", scene.screens);
    return std::move(encoder).json();
}

// No field is required, so an empty object is a valid transition. "elements" gives single ids a
// style of their own beside the general "style".
MotionTransition JSONCoding<MotionTransition>::decode(const Decoder& decoder) {
    return MotionTransition{
        .style = decoder.optional<TransitionStyle>("style"),
        .duration = decoder.optional<double>("duration"),
        .elements = decoder.optional<std::map<std::string, TransitionStyle>>("elements"),
    };
}

nlohmann::json JSONCoding<MotionTransition>::encode(const MotionTransition& transition) {
    ObjectEncoder encoder;
    encoder.optional("style", transition.style);
    encoder.optional("duration", transition.duration);
    encoder.optional("elements", transition.elements);
    return std::move(encoder).json();
}

// An empty object decodes to a motion with nothing set. "tracks" and "waves" map an id to a list,
// so one id can carry several keyframes or waves at once.
Motion JSONCoding<Motion>::decode(const Decoder& decoder) {
    return Motion{
        .duration = decoder.optional<double>("duration"),
        .fps = decoder.optional<std::int64_t>("fps"),
        .poster = decoder.optional<double>("poster"),
        .scenes = decoder.optional<std::vector<MotionScene>>("scenes"),
        .transition = decoder.optional<MotionTransition>("transition"),
        .tracks = decoder.optional<std::map<std::string, std::vector<Keyframe>>>("tracks"),
        .waves = decoder.optional<std::map<std::string, std::vector<Wave>>>("waves"),
    };
}

// A field added to Motion must be added both here and in decode; left out here, it would be lost
// on saving.
nlohmann::json JSONCoding<Motion>::encode(const Motion& motion) {
    ObjectEncoder encoder;
    encoder.optional("duration", motion.duration);
    encoder.optional("fps", motion.fps);
    encoder.optional("poster", motion.poster);
    encoder.optional("scenes", motion.scenes);
    encoder.optional("transition", motion.transition);
    encoder.optional("tracks", motion.tracks);
    encoder.optional("waves", motion.waves);
    return std::move(encoder).json();
}

}  // namespace kelto
