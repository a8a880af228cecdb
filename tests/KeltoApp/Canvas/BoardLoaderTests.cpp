/*
 * Checks how BoardLoader gets from a requested render key to the board that is shown. A test
 * changes the fixture's values (a revision, the badge's place), reports the change with touch or
 * agentTouch, calls load, and then decides itself when each render completes, so the states in
 * between can be read. A swap to another slide waits for its layers and commits once, while an
 * update of the same slide takes the new layout first and its pictures as they arrive. The last
 * tests let animations run, to follow the dissolve after an agent's change.
 */
#include <gtest/gtest.h>

#include "KeltoApp/Canvas/BoardLoader.hpp"
#include "StageFixture.hpp"

namespace kelto::testing {
namespace {

using app::BoardLoader;

class BoardLoaderTest : public StageFixture {
protected:
    // The callback takes the raw pointer because `made` is moved out to the caller; the loader
    // itself stays at its address. It reads composed() without a check, so it relies on a board
    // being in when committed is called.
    std::unique_ptr<BoardLoader> makeLoader() {
        auto made = std::make_unique<BoardLoader>(*model, renderer.service(), runtime);
        made->committed = [this, raw = made.get()] { commits.push_back(raw->composed()->slideID); };
        return made;
    }
    // Loads the slide's key and completes every render.
    void show(BoardLoader& loader, const std::string& id, double scale = 0.5) {
        loader.load(key(id, scale));
        renderer.completeAll();
    }
    // An element without a layer gives "none", which holds neither a revision nor a scale, so the
    // searches for "/v2" or "|0.6|" fail on a missing layer too.
    std::string layerKey(const BoardLoader& loader, const std::string& uid) const {
        const auto found = loader.layers().find(uid);
        return found == loader.layers().end() ? "none" : found->second.key;
    }

    // Initialized before `commits`, which is declared after it. makeLoader may therefore store the
    // callback, but must not load anything itself.
    std::unique_ptr<BoardLoader> loader = makeLoader();
    std::vector<std::string> commits;
};

TEST_F(BoardLoaderTest, AFirstLoadSwapsInTheWholeBoardAndRecordsIt) {
    show(*loader, EditorDesign::hero);
    ASSERT_TRUE(loader->composed().has_value());
    EXPECT_EQ(loader->composed()->slideID, EditorDesign::hero);
    EXPECT_EQ(loader->layers().size(), 2U);
    EXPECT_TRUE(loader->background().has_value());
    EXPECT_FALSE(loader->outgoing().has_value());
    EXPECT_EQ(loader->dissolve(), 0);
    EXPECT_TRUE(model->layout(EditorDesign::hero).has_value());
}

TEST_F(BoardLoaderTest, OneTextEditRerendersThatLayerOnly) {
    show(*loader, EditorDesign::hero);
    const std::string badgeKey = layerKey(*loader, uid(EditorDesign::hero, "badge"));
    // Marks the place in the render log, so that layersAfter(before) lists just the renders asked
    // for from here on.
    const std::size_t before = calls();
    revision["headline"] = "/v2";
    touch(EditorDesign::hero);
    loader->load(key(EditorDesign::hero));
    renderer.completeAll();
    // The log line names the slide, the element with its revision, and the scale. Only the
    // headline's revision changed, so the badge keeps the key noted above and with it its picture.
    EXPECT_EQ(layersAfter(before), std::vector<std::string>{"layer hero/headline/v2 0.5"});
    EXPECT_NE(layerKey(*loader, uid(EditorDesign::hero, "headline")).find("/v2"),
              std::string::npos);
    EXPECT_EQ(layerKey(*loader, uid(EditorDesign::hero, "badge")), badgeKey);
}

TEST_F(BoardLoaderTest, AMoveCommitsAtOnceWithTheOldImageAndNoRender) {
    show(*loader, EditorDesign::hero);
    const std::size_t before = calls();
    // A place is not part of what a layer's picture depends on, so the loader can take the new
    // frame and reuse the picture: nothing waits, and composed() already has x at 300 without a
    // completed render.
    badgeX = 300;
    touch(EditorDesign::hero);
    loader->load(key(EditorDesign::hero));
    EXPECT_EQ(renderer.waiting(), 0U);
    EXPECT_TRUE(layersAfter(before).empty());
    const ElementLayout* badge = loader->composed()->element(uid(EditorDesign::hero, "badge"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->frame.x(), 300);
    EXPECT_TRUE(loader->layers().contains(uid(EditorDesign::hero, "badge")));
}

TEST_F(BoardLoaderTest, AnotherSlideReplacesTheBoardOnlyOnceEveryLayerArrived) {
    show(*loader, EditorDesign::hero);
    // The load of the hero slide was recorded as well; without this, the list below would start
    // with it.
    commits.clear();
    loader->load(key(EditorDesign::textOnly));
    ASSERT_EQ(renderer.waiting(), 2U);
    // Completes the first render still waiting. The other one then moves to index 0, which is why
    // the second call uses 0 again.
    renderer.complete(0);
    EXPECT_EQ(loader->composed()->slideID, EditorDesign::hero);
    EXPECT_TRUE(loader->layers().contains(uid(EditorDesign::hero, "headline")));
    renderer.complete(0);
    EXPECT_EQ(loader->composed()->slideID, EditorDesign::textOnly);
    EXPECT_EQ(commits, std::vector<std::string>{EditorDesign::textOnly});
    EXPECT_EQ(loader->layers().size(), 2U);
    EXPECT_FALSE(loader->layers().contains(uid(EditorDesign::hero, "headline")));
    EXPECT_EQ(loader->dissolve(), 0);
}

TEST_F(BoardLoaderTest, ASupersededSwapCommitsNothing) {
    show(*loader, EditorDesign::hero);
    commits.clear();
    loader->load(key(EditorDesign::textOnly));
    // Asked for before any layer of the text-only board has arrived. Completing the renders
    // afterwards must not bring that board in, not even for a moment, hence the check of the whole
    // commit list.
    loader->load(key(EditorDesign::deviceTop));
    renderer.completeAll();
    EXPECT_EQ(commits, std::vector<std::string>{EditorDesign::deviceTop});
    EXPECT_EQ(loader->composed()->slideID, EditorDesign::deviceTop);
}

TEST_F(BoardLoaderTest, ARenderScaleChangeRerendersEverythingWhileTheOldImagesStay) {
    show(*loader, EditorDesign::hero);
    loader->load(key(EditorDesign::hero, 0.6));
    ASSERT_EQ(renderer.waiting(), 2U);
    // The layout is in, each layer still shows its old picture.
    EXPECT_EQ(loader->layers().size(), 2U);
    // A layer's key holds its render scale between bars, so it tells which picture is shown: the
    // one at 0.5 until the renders complete, the one at 0.6 after.
    EXPECT_NE(layerKey(*loader, uid(EditorDesign::hero, "badge")).find("|0.5|"), std::string::npos);
    EXPECT_TRUE(loader->background().has_value());
    renderer.completeAll();
    EXPECT_NE(layerKey(*loader, uid(EditorDesign::hero, "badge")).find("|0.6|"), std::string::npos);
    EXPECT_NE(layerKey(*loader, uid(EditorDesign::hero, "headline")).find("|0.6|"),
              std::string::npos);
}

TEST_F(BoardLoaderTest, AFailedLayerIsLeftOutAfterASwapAndKeptAfterAnUpdate) {
    // The badge fails on the slide's first load, when there is no earlier picture to fall back on,
    // so the layer is missing. Further down the headline fails as "/v2" on a board already shown,
    // and its earlier layer stays, with the key unchanged.
    renderer.functions().failLayers({"text-only/badge"});
    show(*loader, EditorDesign::textOnly);
    EXPECT_FALSE(loader->layers().contains(uid(EditorDesign::textOnly, "badge")));
    EXPECT_TRUE(loader->layers().contains(uid(EditorDesign::textOnly, "headline")));

    const std::string shown = layerKey(*loader, uid(EditorDesign::textOnly, "headline"));
    renderer.functions().failLayers({"text-only/headline/v2"});
    revision["headline"] = "/v2";
    touch(EditorDesign::textOnly);
    show(*loader, EditorDesign::textOnly);
    EXPECT_EQ(layerKey(*loader, uid(EditorDesign::textOnly, "headline")), shown);
}

TEST_F(BoardLoaderTest, LayersFinishingOutOfOrderEndWithEachElementsCurrentKey) {
    show(*loader, EditorDesign::hero);
    revision["headline"] = "/v2";
    touch(EditorDesign::hero);
    loader->load(key(EditorDesign::hero));
    ASSERT_EQ(renderer.waiting(), 1U);
    revision["headline"] = "/v3";
    touch(EditorDesign::hero);
    loader->load(key(EditorDesign::hero));
    // The render of "/v2" is not withdrawn when "/v3" is asked for: both wait, so they can finish
    // in either order.
    ASSERT_EQ(renderer.waiting(), 2U);
    renderer.complete(1);  // the newer first
    renderer.complete(0);  // then the superseded one, late
    EXPECT_NE(layerKey(*loader, uid(EditorDesign::hero, "headline")).find("/v3"),
              std::string::npos);
}

TEST_F(BoardLoaderTest, AKeyWithoutALayoutKeepsTheBoardShown) {
    show(*loader, EditorDesign::hero);
    app::RenderKey missing = key(EditorDesign::hero);
    // The rest of the key stays as it was; only the slide is one the model has no layout for.
    missing.slideID = "gone";
    loader->load(missing);
    renderer.completeAll();
    EXPECT_EQ(loader->composed()->slideID, EditorDesign::hero);
}

// Boards that change with time: the spring runs on the runtime's clock, so each advance moves the
// dissolve on by a known amount.
class BoardDissolveTest : public BoardLoaderTest {
protected:
    BoardDissolveTest() { app::Anim::setInstant(false); }
    // The headline's content key on the board fading out, which tells the revision being left;
    // none while no board is outgoing.
    std::optional<std::string> outgoingHeadline() const {
        if (!loader->outgoing()) {
            return std::nullopt;
        }
        return loader->outgoing()
            ->composed.element(uid(EditorDesign::hero, "headline"))
            ->contentKey;
    }
};

TEST_F(BoardDissolveTest, AnAgentEditDissolvesInAndASecondKeepsItsOwnOutgoingBoard) {
    show(*loader, EditorDesign::hero);
    revision["headline"] = "/a";
    agentTouch(EditorDesign::hero);
    show(*loader, EditorDesign::hero);
    // dissolve() goes up by one with each dissolve that starts, so it tells a second one from the
    // first still running.
    EXPECT_EQ(loader->dissolve(), 1);
    EXPECT_EQ(outgoingHeadline(), "hero/headline");
    EXPECT_LT(loader->incoming(), 0.1);

    runtime.advance(0.1);
    EXPECT_GT(loader->incoming(), 0);
    EXPECT_LT(loader->incoming(), 1);
    // The second edit comes 0.1 seconds into the first dissolve. What fades out now is the board
    // just shown, "/a", and not the one the first dissolve was leaving.
    revision["headline"] = "/b";
    agentTouch(EditorDesign::hero);
    show(*loader, EditorDesign::hero);
    EXPECT_EQ(loader->dissolve(), 2);
    EXPECT_EQ(outgoingHeadline(), "hero/headline/a");

    // The first dissolve ends first and leaves the second's board alone.
    const double spring = app::Anim::springDuration(BoardLoader::dissolveResponse);
    // The first dissolve started 0.1 seconds before the second, so here it is 0.05 past its end
    // while the second has 0.05 to go. The end of the first must not clear the outgoing board of
    // the second.
    runtime.advance(spring - 0.05);
    EXPECT_EQ(outgoingHeadline(), "hero/headline/a");
    runtime.advance(0.2);
    EXPECT_FALSE(loader->outgoing().has_value());
    EXPECT_EQ(loader->incoming(), 1);
}

TEST_F(BoardDissolveTest, ALoaderMadeAfterAnAgentChangeDissolvesInFromTransparent) {
    // The change comes before the new loader exists. That loader has shown no board yet, so there
    // is nothing to fade out, and the first board fades in alone.
    agentTouch(EditorDesign::hero);
    loader = makeLoader();
    show(*loader, EditorDesign::hero);
    EXPECT_EQ(loader->dissolve(), 1);
    EXPECT_FALSE(loader->outgoing().has_value());
    EXPECT_LT(loader->incoming(), 0.1);
    runtime.advance(1);
    EXPECT_EQ(loader->incoming(), 1);
    EXPECT_EQ(loader->seenAgentRevision(), model->agentRevision());
}

}  // namespace
}  // namespace kelto::testing
