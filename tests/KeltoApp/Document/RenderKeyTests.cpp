/*
 * Checks the key that identifies one rendering of a board: which edits change its fingerprint,
 * which target, locale and scale it names and how a requested time is moved to a frame. The
 * fixture opens the model on a project with a spread and several creatives, and its key helper
 * asks for a board's key with everything but the id and time left at fixed values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ModelFixture.hpp"

namespace kelto::testing {
namespace {

// The creatives cover a motion with the default frame rate, one at 60, one at 0 and a creative
// without motion. Of the slides, intro and notes form a spread and share stands alone.
Project keyProject() {
    Project project = FixturePackage::sampleProject();
    project.spreads = {Spread{.id = "pair", .slides = {"intro", "notes"}}};
    project.creatives = {
        Creative{.canvas = "ios.header", .slide = Slide{.id = "moving"}, .motion = Motion{}},
        Creative{.canvas = "ios.header", .slide = Slide{.id = "fast"}, .motion = Motion{.fps = 60}},
        Creative{
            .canvas = "ios.header", .slide = Slide{.id = "broken"}, .motion = Motion{.fps = 0}},
        Creative{.canvas = "ios.universal", .slide = Slide{.id = "still"}}};
    return project;
}

class RenderKeys : public ModelFixture {
protected:
    RenderKeys() : ModelFixture(keyProject()) {}

    // The board is dereferenced unchecked, so the id must name a slide or creative of the project.
    // Scale is fixed at 1.0, so two keys for one id differ only by time or by an edit in between.
    app::RenderKey key(const std::string& id, std::optional<double> time = std::nullopt) const {
        return model->renderKey(*model->project().board(id), std::nullopt, std::nullopt, 1.0,
                                nullptr, std::nullopt, time);
    }
};

// An edit to notes has to give intro a new fingerprint as well, since the two are one spread,
// while share keeps its own.
TEST_F(RenderKeys, TheSlidesOfASpreadShareAFingerprint) {
    EXPECT_EQ(key("intro").fingerprint, key("notes").fingerprint);
    EXPECT_NE(key("intro").fingerprint, key("share").fingerprint);
    const std::string shareBefore = key("share").fingerprint;
    const std::string introBefore = key("intro").fingerprint;
    model->editBoard("notes", "Edit Headline", std::nullopt,
                     [](Slide& slide) { slide.headline = "Changed"; });
    EXPECT_NE(key("intro").fingerprint, introBefore);
    EXPECT_EQ(key("share").fingerprint, shareBefore);
}

// A fingerprint begins with the content as JSON and ends with the files generation and the look,
// set off by hash signs: #0# is generation 0 without a look, #0#bold the same with one.
TEST_F(RenderKeys, NamesTheTargetLocaleLookAndFilesGeneration) {
    const app::RenderKey slide = key("share");
    EXPECT_EQ(slide.slideID, "share");
    EXPECT_EQ(slide.target, "ios.iphone-6.9");
    EXPECT_EQ(slide.locale, "en-US");
    EXPECT_TRUE(slide.fingerprint.starts_with("{\"slides\":["));
    EXPECT_TRUE(slide.fingerprint.ends_with("#0#"));
    EXPECT_EQ(key("still").target, "ios.universal");
    EXPECT_TRUE(key("moving").fingerprint.starts_with("{\"motion\":"));

    // Given explicitly, project, target, locale, scale and look take the place of what the model
    // shows.
    const Project other = model->project();
    const app::RenderKey forLook =
        model->renderKey(*other.slide("share"), "play.phone", "de-DE", 0.5, &other, "bold");
    EXPECT_TRUE(forLook.fingerprint.ends_with("#0#bold"));
    EXPECT_EQ(forLook.target, "play.phone");
    EXPECT_EQ(forLook.locale, "de-DE");
    EXPECT_EQ(forLook.scale, 0.5);
}

// The time is multiplied by the frame rate, rounded to a whole frame and divided again: 1.015 × 30
// = 30.45 gives frame 30, 1.02 × 30 = 30.6 gives frame 31. For 1e308 the product overflows, so no
// time is kept, and boards without motion drop theirs too.
TEST_F(RenderKeys, TimesArePutOnAFrameOfTheMotion) {
    struct Case {
        std::string creative;
        std::optional<double> time;
        std::optional<double> expected;
    };
    // Expected times are written as quotients because the comparison is exact: 31.0 / 30.0 is the
    // very double that frame 31 at 30 yields.
    const std::vector<Case> cases = {
        {"moving", 1.01, 1.0},
        {"moving", 1.015, 1.0},
        {"moving", 1.02, 31.0 / 30.0},
        {"fast", 1.01, 61.0 / 60.0},
        {"broken", 1.02, 31.0 / 30.0},   // no frame rate counts as 30
        {"moving", -0.05, -2.0 / 30.0},  // half a frame rounds away from zero
        {"moving", 0.05, 2.0 / 30.0},
        {"moving", std::nan(""), std::nullopt},
        {"moving", std::numeric_limits<double>::infinity(), std::nullopt},
        {"moving", 1e308, std::nullopt},
        {"moving", std::nullopt, std::nullopt},
        {"still", 1.02, std::nullopt},
        {"share", 1.02, std::nullopt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.creative + " at " + std::to_string(testCase.time.value_or(-1)));
        EXPECT_EQ(key(testCase.creative, testCase.time).time, testCase.expected);
    }
}

TEST_F(RenderKeys, EqualKeysHashAlike) {
    const std::hash<app::RenderKey> hash;
    EXPECT_EQ(key("share"), key("share"));
    EXPECT_EQ(hash(key("share")), hash(key("share")));
    // Different keys may share a hash, so the difference is checked on the keys themselves.
    EXPECT_NE(key("moving", 1.0), key("moving"));
}

}  // namespace
}  // namespace kelto::testing
