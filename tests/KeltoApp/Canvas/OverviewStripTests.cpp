/*
 * Exercises the overview strip and the canvas area around it: selecting and opening slides,
 * spacing, scrolling, appearance, the agent's highlight and the states without slides. Each
 * fixture picks a project, the strip or area is built on the fake runtime and renderer, and clicks
 * or model changes are checked in the model, the tile rectangles or grabbed pixels. The pixel
 * checks take their positions from the tile rectangles, so they follow a change of size or scale.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include "KeltoApp/Canvas/AgentHighlight.hpp"
#include "KeltoApp/Canvas/CanvasArea.hpp"
#include "KeltoApp/Canvas/EmptyDeck.hpp"
#include "KeltoApp/Canvas/ImageMemory.hpp"
#include "KeltoApp/Canvas/OverviewStrip.hpp"
#include "KeltoApp/Canvas/PromptPanel.hpp"
#include "KeltoApp/DocumentSupport/ProjectModelProbe.hpp"
#include "KeltoApp/Support/AppearanceScope.hpp"
#include "KeltoApp/Support/EditorGolden.hpp"
#include "StageFixture.hpp"

namespace kelto::testing {
namespace {

using app::OverviewStrip;
using Mode = app::ProjectModel::Mode;

// The added slides are copies of the first one, each with an id of its own, since tiles are looked
// up by slide id. None of them belongs to a spread.
Project sevenSlides() {
    Project project = stageProject();
    for (int index = 1; project.slides.size() < 7; ++index) {
        Slide extra = project.slides.front();
        extra.id = "extra-" + std::to_string(index);
        project.slides.push_back(extra);
    }
    return project;
}

class OverviewStripTest : public StageFixture {
protected:
    explicit OverviewStripTest(const Project& project = stageProject()) : StageFixture(project) {}

    // The model enters overview mode before the strip is built. The size is fixed before the
    // renders are completed, so the tiles a test measures are laid out for 1100 by 560.
    std::unique_ptr<OverviewStrip> makeStrip() {
        model->setMode(Mode::overview);
        auto made = std::make_unique<OverviewStrip>(*bridge, runtime, renderer.service(), memory);
        made->resize(1100, 560);
        made->show();
        renderer.completeAll();
        return made;
    }
    QPoint tileCentre(OverviewStrip& strip, const std::string& id) {
        for (const auto& tile : strip.tiles().tiles()) {
            if (tile.slideID == id) {
                return QPoint(static_cast<int>(tile.rect.x() + tile.rect.width() / 2),
                              static_cast<int>(tile.rect.y() + tile.rect.height() / 2));
            }
        }
        // This records a failure without stopping the test, so the caller goes on with the point
        // (0, 0).
        ADD_FAILURE() << "no tile for " << id;
        return {};
    }
    // The darkest pixel of the number under tile `index`: ink or ink2.
    static int darkestNumberPixel(const QImage& image, const Rect& tile) {
        // White is the starting value, so a band outside the image gives 255 and cannot pass for
        // dark ink.
        int darkest = 255;
        // The number is looked for in a band 16 pixels high that starts 10 below the tile. Only
        // the bottom is clipped to the image, so the tile must lie within its width.
        const int top = static_cast<int>(tile.y() + tile.height() + 10);
        for (int y = top; y < top + 16 && y < image.height(); ++y) {
            for (int x = static_cast<int>(tile.x()); x < tile.x() + tile.width(); ++x) {
                darkest = std::min(darkest, qGray(image.pixel(x, y)));
            }
        }
        return darkest;
    }

    // The counterpart for dark paper, where the number is lighter than its surroundings. It starts
    // from black, so an empty band cannot pass for light ink.
    static int lightestNumberPixel(const QImage& image, const Rect& tile) {
        int lightest = 0;
        const int top = static_cast<int>(tile.y() + tile.height() + 10);
        for (int y = top; y < top + 16 && y < image.height(); ++y) {
            for (int x = static_cast<int>(tile.x()); x < tile.x() + tile.width(); ++x) {
                lightest = std::max(lightest, qGray(image.pixel(x, y)));
            }
        }
        return lightest;
    }

    app::ImageMemory memory;
};

TEST_F(OverviewStripTest, AClickSelectsAndOutlinesADoubleClickOpensTheSlide) {
    auto strip = makeStrip();
    QWidget& tiles = strip->tiles();
    const QPoint centre = tileCentre(*strip, EditorDesign::textOnly);
    QTest::mouseClick(&tiles, Qt::LeftButton, {}, centre);
    EXPECT_EQ(model->selection(), EditorDesign::textOnly);
    // A single click must not leave the overview. Only the double click further down does.
    EXPECT_EQ(model->mode(), Mode::overview);

    // The outline lies just inside the selected tile's left edge.
    const QImage image = tiles.grab().toImage();
    for (const auto& tile : strip->tiles().tiles()) {
        // One pixel inside the left edge, at half height, is where the outline runs and clear of
        // its corners.
        const QPoint edge(static_cast<int>(tile.rect.x() + 1),
                          static_cast<int>(tile.rect.y() + tile.rect.height() / 2));
        const QColor seen = image.pixelColor(edge);
        // The test is a range and not one colour, because smoothing can blend the outline with
        // what lies beside it.
        const bool magenta = seen.red() > 150 && seen.green() < 90 && seen.blue() > 60;
        EXPECT_EQ(magenta, tile.slideID == EditorDesign::textOnly) << tile.slideID;
    }

    // The centre is worked out afresh from the strip's current tiles, and selecting and opening
    // are both expected of the double click.
    QTest::mouseDClick(&tiles, Qt::LeftButton, {}, tileCentre(*strip, EditorDesign::hero));
    EXPECT_EQ(model->selection(), EditorDesign::hero);
    EXPECT_EQ(model->mode(), Mode::slide);
}

TEST_F(OverviewStripTest, TheSpreadsSlidesSitCloseAndTheScrollFollowsTheSelection) {
    auto strip = makeStrip();
    const auto& tiles = strip->tiles().tiles();
    ASSERT_EQ(tiles.size(), model->project().slides.size());
    // Gaps are laid out at the scale in use, so the expected 22 and 6 are multiplied by it before
    // they are compared.
    const double scale = strip->scrollArea().displayScale();
    // device-top and text-only are one spread; hero stands apart.
    EXPECT_NEAR(tiles[1].rect.x() - tiles[0].rect.x() - tiles[0].rect.width(), 22 * scale, 1e-9);
    EXPECT_NEAR(tiles[2].rect.x() - tiles[1].rect.x() - tiles[1].rect.width(), 6 * scale, 1e-9);
    model->setSelection(EditorDesign::textOnly);
    // The scroll area is told which slide to keep in view by its id, and a selection made in the
    // model alone has to reach it.
    EXPECT_EQ(strip->scrollArea().follow(), QString::fromStdString(EditorDesign::textOnly));
    // No creative is a tile.
    for (const auto& tile : tiles) {
        EXPECT_NE(tile.slideID, EditorDesign::creative);
    }
}

TEST_F(OverviewStripTest, TheRowLiesOnThePaperOfTheAppearanceItIsShownIn) {
    using app::AppearanceSetting;
    struct Case {
        AppearanceSetting built;
        AppearanceSetting shown;
        const char* paper;
        bool dark;
    };
    // In the first two cases the appearance stays as it was when the area was built. In the last
    // two it changes afterwards, which catches colours that are read once and kept.
    const Case cases[] = {{AppearanceSetting::light, AppearanceSetting::light, "#eef0f3", false},
                          {AppearanceSetting::dark, AppearanceSetting::dark, "#101318", true},
                          {AppearanceSetting::light, AppearanceSetting::dark, "#101318", true},
                          {AppearanceSetting::dark, AppearanceSetting::light, "#eef0f3", false}};
    model->setMode(Mode::overview);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paper + std::string(c.built == c.shown ? " from the start" : " switched"));
        // This scope surrounds the building of the area and the later one overlays it. Both end
        // with the loop's turn, in reverse order, so no appearance leaks into the next case.
        const AppearanceScope built(c.built);
        app::CanvasArea area(*bridge, runtime, renderer.service());
        area.resize(1100, 560);
        area.show();
        renderer.completeAll();
        const AppearanceScope shown(c.shown);
        // Events posted by the switch are delivered before the grab, or the image could still show
        // the earlier colours.
        QCoreApplication::sendPostedEvents();

        const app::OverviewTiles& tiles = area.overviewStrip().tiles();
        const QImage image = grabbed(area);
        const Rect& first = tiles.tiles().front().rect;
        // Above the first tile, in the row's margin.
        const QPoint margin = tiles.mapTo(&area, QPoint(static_cast<int>(first.midX()), 8));
        EXPECT_EQ(image.pixelColor(margin).name(), QString(c.paper));
        // The number under it, in the ink of the appearance shown.
        const QPoint corner =
            tiles.mapTo(&area, QPoint(static_cast<int>(first.x()), static_cast<int>(first.y())));
        // Only the corner needs mapping, because the move into the area leaves the size alone. The
        // pixel helpers then look below this rectangle.
        const Rect tile(corner.x(), corner.y(), first.width(), first.height());
        // On dark paper the ink is the lightest thing in the band, on light paper the darkest, so
        // each case needs its own helper and limit.
        if (c.dark) {
            EXPECT_GT(lightestNumberPixel(image, tile), 180);
        } else {
            EXPECT_LT(darkestNumberPixel(image, tile), 80);
        }
    }
}

class SevenSlidesTest : public OverviewStripTest {
protected:
    SevenSlidesTest() : OverviewStripTest(sevenSlides()) {}
};

TEST_F(SevenSlidesTest, TheFirstThreeNumbersAreInInkTheRestInInk2) {
    auto strip = makeStrip();
    // A wide pane leaves room for seven tiles side by side at a readable size.
    strip->resize(2400, 560);
    const QImage image = strip->tiles().grab().toImage();
    const auto& tiles = strip->tiles().tiles();
    ASSERT_EQ(tiles.size(), 7u);
    // As greys the two inks are 22 and 80. With a tolerance of 12 the ranges end at 34 and begin
    // at 68, so one ink cannot pass for the other.
    const int ink = qGray(QColor("#14171D").rgb());
    const int ink2 = qGray(QColor("#4A515E").rgb());
    for (std::size_t index = 0; index < tiles.size(); ++index) {
        // Smoothed glyph edges mix ink with light paper and are only lighter, so the darkest pixel
        // is the nearest to the pure ink.
        const int darkest = darkestNumberPixel(image, tiles[index].rect);
        EXPECT_NEAR(darkest, index < 3 ? ink : ink2, 12) << "number " << index + 1;
    }
}

TEST_F(SevenSlidesTest, ARowWiderThanThePaneScrollsOnlySideways) {
    auto strip = makeStrip();
    app::ZoomScrollArea& scroll = strip->scrollArea();
    // The pair is horizontal first, then vertical.
    const auto bars = [&] {
        // Qt shows and hides the bars from its event queue.
        QCoreApplication::sendPostedEvents();
        return std::pair(scroll.horizontalScrollBar()->isVisible(),
                         scroll.verticalScrollBar()->isVisible());
    };
    // At zoom 1 the tile's height is derived from the pane's, so the row fits from top to bottom
    // and only its width overflows.
    model->setZoom(1, Mode::overview);
    EXPECT_EQ(bars(), std::pair(true, false));
    EXPECT_LE(strip->tiles().height(), scroll.viewport()->height());

    // A taller pane makes taller and therefore wider tiles, so the sideways bar stays and no
    // vertical one may appear.
    strip->resize(1100, 700);
    EXPECT_EQ(bars(), std::pair(true, false));
    // Fitting shrinks the whole row into the pane, after which neither bar has anything to scroll.
    model->zoomToFit();
    EXPECT_EQ(bars(), std::pair(false, false));
}

class CreativesOnlyOverviewTest : public OverviewStripTest {
protected:
    CreativesOnlyOverviewTest() : OverviewStripTest(withoutSlides()) {}
    // It is static because it runs to make the base class's argument, before the fixture object
    // exists. The spreads go too, since they refer to slides by id, while the creatives stay.
    static Project withoutSlides() {
        Project project = stageProject();
        project.slides.clear();
        project.spreads.clear();
        return project;
    }
};

TEST_F(CreativesOnlyOverviewTest, ASelectedCreativeLeavesTheRowEmpty) {
    model->setSelection(EditorDesign::creative);
    model->setMode(Mode::overview);
    app::CanvasArea area(*bridge, runtime, renderer.service());
    area.resize(1000, 700);
    area.show();
    // A project that still has creatives is not an empty deck, so the area shows the overview,
    // with no tiles in it.
    EXPECT_EQ(area.content(), app::CanvasArea::Content::overview);
    EXPECT_TRUE(area.overviewStrip().tiles().tiles().empty());
}

TEST_F(OverviewStripTest, TheAgentPulsesOnlyOnTheTileOfTheSlideItWorksOn) {
    auto strip = makeStrip();
    app::ProjectModelProbe::markAgent(*model, std::string(EditorDesign::textOnly), {});
    for (const Slide& slide : model->project().slides) {
        const app::AgentHighlightView* highlight = strip->tiles().highlight(slide.id);
        // Each slide has a highlight whether or not the agent works on it, and only its state
        // differs. The assertion guards the pointer for the two checks that follow.
        ASSERT_NE(highlight, nullptr) << slide.id;
        EXPECT_EQ(highlight->isPulsing(), slide.id == EditorDesign::textOnly) << slide.id;
        EXPECT_EQ(highlight->state().working, slide.id == EditorDesign::textOnly) << slide.id;
    }
    // With no slide named, the pulse must stop on the tile that had it and not run on.
    app::ProjectModelProbe::markAgent(*model, std::nullopt, {});
    EXPECT_FALSE(strip->tiles().highlight(EditorDesign::textOnly)->isPulsing());
}

TEST_F(OverviewStripTest, MatchesItsGolden) {
    // The selection is made before the strip exists, so the golden also covers a strip that is
    // built with a slide already selected.
    model->setSelection(EditorDesign::deviceTop);
    auto strip = makeStrip();
    renderer.completeAll();
    EXPECT_TRUE(matchesEditorGolden(grabbed(*strip), "overview-strip"));
}

class EmptyDeckPromptTest : public StageFixture {
protected:
    EmptyDeckPromptTest() : StageFixture(noSlides()) {}
    static Project noSlides() {
        Project project = stageProject();
        project.slides.clear();
        project.spreads.clear();
        // Creatives are cleared as well, because with any left the project would open on the
        // overview instead of the prompt.
        project.creatives.clear();
        return project;
    }
};

TEST_F(EmptyDeckPromptTest, TheHintNamesTheAgentAndAddSlideLeavesThePrompt) {
    app::CanvasArea area(*bridge, runtime, renderer.service());
    area.resize(900, 700);
    area.show();
    // The prompt belongs to the empty deck, so the test stops here if the area shows something
    // else.
    ASSERT_EQ(area.content(), app::CanvasArea::Content::emptyDeck);
    const app::PromptPanel& prompt = area.emptyDeck().prompt();
    EXPECT_EQ(prompt.hintLabel().text(),
              "Ask Claude to make your screenshots, or add the first slide yourself.");
    // The name changes while the prompt is on screen, and the same label has to follow it without
    // the area being rebuilt.
    app::ProjectModelProbe::setAgentName(*model, "Codex");
    EXPECT_EQ(prompt.hintLabel().text(),
              "Ask Codex to make your screenshots, or add the first slide yourself.");
    EXPECT_TRUE(matchesEditorGolden(grabbed(area), "empty-deck"));

    // Adding the first slide ends the empty state, so the area moves to the stage by itself and
    // hides the prompt.
    prompt.button().click();
    EXPECT_EQ(model->project().slides.size(), 1u);
    EXPECT_EQ(area.content(), app::CanvasArea::Content::stage);
    EXPECT_FALSE(area.emptyDeck().isVisible());
}

}  // namespace
}  // namespace kelto::testing
