/*
 * Checks the JSON form of a Motion and the small queries on it. Values are decoded from literals,
 * compared with ones built in C++ and encoded again, which shows that absent, null and empty
 * entries are treated as intended and that order is kept. Failing input is checked by the exact
 * error summary, including the path to the key. The remaining tests cover the ids a motion
 * mentions, whether a scene changes content, and the names of the enumerations.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Model/Motion.hpp"

namespace kelto {
namespace {

// Encodes without whitespace, so the result can be compared with a one-line literal.
std::string compact(const Motion& motion) {
    return encodeCanonicalJSON(motion, JSONLayout::compact);
}

TEST(Motion, EveryKeySurvivesARoundTrip) {
    // The literal is already canonical, with keys in alphabetical order, no spaces and nothing
    // filled in, because the encoder's output is compared with it character by character. A key
    // added here has to go in its sorted place.
    const std::string full =
        R"({"duration":12.5,"fps":60,"poster":2,)"
        R"("scenes":[{"duration":4,"screens":{"device":"captures/{locale}/a.png",)"
        R"("phone-2":{"android":"b.png","ios":"c.png"}},"show":["headline","device"],)"
        R"("texts":{"headline":{"de-DE":"Schön ″ 🎉","en-US":"Nice"}}},{"duration":3.5}],)"
        R"("tracks":{"camera":[{"scale":1.05,"t":0}],"device":[{"ease":"linear","opacity":1,)"
        R"("rotation":-6,"scale":0.9,"t":0,"x":0.5,"y":0.6},{"ease":"in","t":1},{"ease":"out",)"
        R"("t":2},{"ease":"in-out","t":3},{"ease":"hold","t":4}]},)"
        R"("transition":{"duration":0.8,"elements":{"badge":"cut","device":"zoom"},)"
        R"("style":"crossfade"},)"
        R"("waves":{"badge":[{"amplitude":0.15,"cycles":2,"phase":0.25,"property":"opacity"},)"
        R"({"amplitude":4,"property":"rotation"}]}})";
    const auto motion = decodeJSON<Motion>(full);
    EXPECT_EQ(motion.fps, 60);
    // There is no de-AT text, so the lookup settles on de-DE, the same language, and not on en-US.
    EXPECT_EQ(motion.scenes->at(0).texts->at("headline").resolve("de-AT"), "Schön ″ 🎉");
    EXPECT_EQ(motion.tracks->at("device").at(3).ease, Ease::inOut);
    EXPECT_EQ(compact(motion), full);
    // The default layout may place whitespace differently, so here the decoded values are compared
    // and not the text.
    EXPECT_EQ(decodeJSON<Motion>(encodeCanonicalJSON(motion)), motion);
}

TEST(Motion, AbsentAndEmptyStayApart) {
    const auto nothing = decodeJSON<Motion>("{}");
    EXPECT_EQ(nothing, Motion{});
    EXPECT_EQ(compact(nothing), "{}");

    // An empty list or object is a value of its own: it must differ from a default Motion and be
    // written out again. Dropping empties on encoding would change what the user's document says.
    for (const std::string json :
         {R"({"scenes":[]})", R"({"tracks":{}})", R"({"waves":{}})", R"({"transition":{}})",
          R"({"tracks":{"device":[]}})", R"({"scenes":[{"duration":1,"show":[],"texts":{}}]})"}) {
        const auto motion = decodeJSON<Motion>(json);
        EXPECT_NE(motion, Motion{}) << json;
        EXPECT_EQ(compact(motion), json);
    }

    // A null reads as if the key were absent, and the unknown key speed is ignored.
    const auto nulls = decodeJSON<Motion>(
        R"({"duration": null, "fps": null, "scenes": null, "transition": null, "speed": 2})");
    EXPECT_EQ(nulls, Motion{});

    // The cycles and phase that were not given stay absent and are not encoded as defaults.
    const auto wave = decodeJSON<Wave>(R"({"property": "opacity", "amplitude": 0.15})");
    EXPECT_EQ(wave, (Wave{.property = MotionProperty::opacity, .amplitude = 0.15}));
    EXPECT_EQ(encodeCanonicalJSON(wave, JSONLayout::compact),
              R"({"amplitude":0.15,"property":"opacity"})");

    const auto transition =
        decodeJSON<MotionTransition>(R"({"elements": {"screen-a": "crossfade"}})");
    EXPECT_EQ(transition, (MotionTransition{.elements = std::map<std::string, TransitionStyle>{
                                                {"screen-a", TransitionStyle::crossfade}}}));
}

TEST(Motion, KeyframeOrderMatters) {
    const Keyframe first{.t = 0, .x = 0.2};
    const Keyframe second{.t = 1, .x = 0.8};
    // Both lists hold the same keyframes. Comparison goes by position and does not sort by t
    // first, so the two motions differ.
    const Motion forward{
        .tracks = std::map<std::string, std::vector<Keyframe>>{{"device", {first, second}}}};
    const Motion backward{
        .tracks = std::map<std::string, std::vector<Keyframe>>{{"device", {second, first}}}};
    EXPECT_NE(forward, backward);
    // A missing ease plays as in-out, yet it stays distinct from one written out, which lets
    // encoding reproduce the input.
    EXPECT_NE(Keyframe{.t = 0}, (Keyframe{.t = 0, .ease = Ease::inOut}));
}

TEST(Motion, DecodingErrorsNameTheKey) {
    struct Case {
        std::string json;
        std::string summary;
    };
    // Unknown keys are skipped, so the entry with time is reported for its missing t. Indices in
    // paths count from 0, hence device[1] for the second keyframe. Whole-number fields refuse
    // 29.97 and 1.5 instead of rounding them, and enumerations take the JSON spelling in-out, not
    // the C++ name inOut.
    const std::vector<Case> cases = {
        {R"({"tracks": {"device": [{"t": 0}, {"time": 1, "x": 0.5}]}})",
         "missing t at .motion.tracks.device[1]"},
        {R"({"tracks": {"device": [{"t": 0, "ease": "inOut"}]}})",
         "Cannot initialize Ease from invalid String value inOut (use linear, in, out, in-out or "
         "hold) at .motion.tracks.device[0].ease"},
        {R"({"fps": 29.97})", "Parsed JSON number 29.97 does not fit in Int. at .motion.fps"},
        {R"({"fps": 1e300})", "Parsed JSON number 1e+300 does not fit in Int. at .motion.fps"},
        {R"({"fps": "30"})", "expected Int at .motion.fps"},
        {R"({"waves": {"badge": [{"property": "x", "amplitude": 1, "cycles": 1.5}]}})",
         "Parsed JSON number 1.5 does not fit in Int. at .motion.waves.badge[0].cycles"},
        {R"({"waves": {"badge": [{"property": "opacity"}]}})",
         "missing amplitude at .motion.waves.badge[0]"},
        {R"({"waves": {"badge": [{"property": "alpha", "amplitude": 1}]}})",
         "Cannot initialize MotionProperty from invalid String value alpha (use x, y, scale, "
         "rotation or opacity) at "
         ".motion.waves.badge[0].property"},
        {R"({"scenes": [{"duration": 2}, {"show": ["device"]}]})",
         "missing duration at .motion.scenes[1]"},
        {R"({"scenes": [{"duration": 2, "texts": {"headline": 5}}]})",
         "expected Object at .motion.scenes[0].texts.headline"},
        {R"({"scenes": [{"duration": 2, "screens": {"device": {"ios": 1}}}]})",
         "expected String at .motion.scenes[0].screens.device.ios"},
        {R"({"transition": {"style": "dissolve"}})",
         "Cannot initialize TransitionStyle from invalid String value dissolve (use rise, fade, "
         "crossfade, slide, zoom or cut) at "
         ".motion.transition.style"},
        {R"({"transition": {"elements": {"badge": "Fade"}}})",
         "Cannot initialize TransitionStyle from invalid String value Fade (use rise, fade, "
         "crossfade, slide, zoom or cut) at "
         ".motion.transition.elements.badge"},
        {R"({"scenes": {}})", "expected Array at .motion.scenes"},
        {R"([])", "expected Object at .motion"},
    };
    for (const Case& testCase : cases) {
        // The wrapping object gives each path a first step, so even an error at the top of the
        // motion has a key to name: .motion.
        const std::string json = R"({"motion": )" + testCase.json + "}";
        try {
            // The result is dropped because decoding has to throw. Reaching the next line is the
            // failure, and an exception of another type is not caught here and fails the test as
            // well.
            decodeJSON<std::map<std::string, Motion>>(json);
            ADD_FAILURE() << json << " decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.summary(), testCase.summary) << json;
        }
    }
}

TEST(Motion, MentionedIDsGatherEveryNamedElement) {
    // The camera counts as a mentioned id although it is no element, so a caller looking for
    // elements has to set it apart.
    const Motion cameraOnly{.tracks = std::map<std::string, std::vector<Keyframe>>{
                                {std::string(Motion::camera), {Keyframe{.t = 0, .scale = 1.1}}}}};
    EXPECT_EQ(cameraOnly.mentionedIDs(), (std::set<std::string>{"camera"}));
    EXPECT_TRUE(Motion{}.mentionedIDs().empty());

    // Each id comes from a different place: a scene's show, texts or screens, the transition's
    // elements, a track or a wave. The device track is empty and still counts, since its key alone
    // names the element.
    const auto motion = decodeJSON<Motion>(R"({
        "scenes": [{"duration": 2, "show": ["headline", "badge"],
                    "texts": {"subhead": "Hi"}, "screens": {"phone-2": "a.png"}},
                   {"duration": 2}],
        "transition": {"elements": {"logo": "fade"}},
        "tracks": {"device": []},
        "waves": {"camera": [{"property": "y", "amplitude": 0.01}]}})");
    EXPECT_EQ(motion.mentionedIDs(), (std::set<std::string>{"badge", "camera", "device", "headline",
                                                            "logo", "phone-2", "subhead"}));
}

TEST(Motion, SceneChangesContentOnlyWithAnEntry) {
    struct Case {
        std::string json;
        bool changes;
    };
    // Showing elements is no change of content, and neither is an empty texts or screens. One
    // entry is enough, even a headline whose own object is empty.
    const std::vector<Case> cases = {
        {R"({"duration": 4})", false},
        {R"({"duration": 4, "show": ["device"]})", false},
        {R"({"duration": 4, "texts": {}, "screens": {}})", false},
        {R"({"duration": 4, "screens": {"device": "b.png"}})", true},
        {R"({"duration": 4, "texts": {"headline": {}}})", true},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(decodeJSON<MotionScene>(testCase.json).changesContent(), testCase.changes)
            << testCase.json;
    }
}

TEST(Motion, EnumerationsListTheirCasesInOrder) {
    std::vector<std::string_view> names;
    for (const auto& [style, name] : EnumNames<TransitionStyle>::values) {
        names.push_back(name);
    }
    // Error messages list the names in this same order, so moving a case changes their text too.
    EXPECT_EQ(names,
              (std::vector<std::string_view>{"rise", "fade", "crossfade", "slide", "zoom", "cut"}));
    // Lookup goes by the JSON name, and an unknown one gives no value instead of throwing.
    EXPECT_EQ(enumValue<Ease>("in-out"), Ease::inOut);
    EXPECT_EQ(enumValue<Ease>("inOut"), std::nullopt);
    EXPECT_EQ(enumName(MotionProperty::rotation), "rotation");
}

}  // namespace
}  // namespace kelto
