/*
 * Opens the library popup on a project with the hero slide selected and watches its tiles follow
 * the target, the selection and edits of the model. Thumbnails come from a fake renderer that
 * records each request and returns a flat grey that depends on the style, so one pixel tells which
 * batch a tile shows. The usual runtime is settled inside open(); OutOfOrderRuntime leaves its
 * jobs waiting, so that a test can finish them in an order of its own. Inserted components are
 * read back from the hero slide.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <utility>

#include "KeltoKit/Platform/KeltoError.hpp"

#include "KeltoApp/DocumentSupport/FakeRenderFunctions.hpp"
#include "KeltoApp/DocumentSupport/OutOfOrderRuntime.hpp"
#include "KeltoApp/Panels/LibraryPopup.hpp"
#include "KeltoApp/Panels/LibraryTiles.hpp"
#include "KeltoApp/Support/EditorFixture.hpp"
#include "KeltoApp/UIKit/Anim.hpp"
#include "KeltoApp/UIKit/MenuButton.hpp"

namespace kelto::testing {
namespace {

using Kind = ComponentSpec::Kind;
using Style = ComponentSpec::Style;
using app::LibraryPopup;

Project libraryProject() {
    Project project = EditorDesign::project();
    // One target for each store, so that a test can switch to the one with the stricter rules.
    project.targets = {"ios.iphone-6.9", "play.phone"};
    return project;
}

// One grey per style, so that a probe tells which batch a thumbnail is from.
std::uint8_t shadeOf(const std::optional<Style>& style) {
    // Styles with the values 0 and 1 give 40 and 80, and no style gives 250. The result must fit
    // in a byte: value 5 gives 240, but 6 would give 280 and wrap to 24.
    return static_cast<std::uint8_t>(style ? 40 + 40 * static_cast<int>(*style) : 250);
}

Image shaded(std::uint8_t shade) {
    // Twice 186 by 104, the size in device-independent pixels that a tile's thumbnail is expected
    // to report.
    PixelBuffer buffer(372, 208, PixelFormat::argb32);
    for (int y = 0; y < buffer.height(); ++y) {
        std::uint8_t* row = buffer.row(y);
        for (int x = 0; x < buffer.width(); ++x) {
            // Equal colour bytes make qGray() return the shade itself, so tests can compare it
            // directly with shadeOf().
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = shade;
            row[4 * x + 3] = 0xff;
        }
    }
    return Image(std::move(buffer), true);
}

class LibraryPopupTest : public EditorFixture {
protected:
    LibraryPopupTest() : EditorFixture(libraryProject()) {
        model->setSelection(std::string(EditorDesign::hero));
        // The setting is global to the program and outlives the fixture, so the destructor has to
        // switch it back for later tests.
        app::Anim::setInstant(true);
    }
    ~LibraryPopupTest() override { app::Anim::setInstant(false); }

    std::unique_ptr<LibraryPopup> open(app::Runtime& on) {
        auto popup = std::make_unique<LibraryPopup>(
            *bridge, on, nullptr, [this](const LibraryPopup::ThumbnailInput& input) {
                // The input is recorded before the failure check, so requests that throw are in
                // the list too.
                drawn.push_back(input);
                if (failing && input.spec.type == *failing) {
                    throw KeltoError::io("Thumbnail render failed.");
                }
                return shaded(shadeOf(input.spec.style));
            });
        // The unique_ptr owns the popup. If closing deleted it as well, it would be destroyed
        // twice, and tests could not look at it after it closes.
        popup->setAttribute(Qt::WA_DeleteOnClose, false);
        // This settles the fixture's own runtime, whichever one was passed in, so jobs given to an
        // OutOfOrderRuntime are still waiting when open() returns.
        runtime.settle();
        return popup;
    }
    std::unique_ptr<LibraryPopup> open() { return open(runtime); }

    std::vector<SlideElement> heroElements() const {
        return model->project().slides.at(0).elements;
    }

    std::vector<LibraryPopup::ThumbnailInput> drawn;
    std::optional<Kind> failing;
};

TEST_F(LibraryPopupTest, GooglePlayRefusesRatingsAwardsAndReviewsButKeepsTheBadges) {
    const auto popup = open();
    const std::vector<std::pair<Kind, const char*>> refused = {
        {Kind::rating, "rating"}, {Kind::award, "award"}, {Kind::review, "review"}};
    for (const auto& [kind, name] : refused) {
        EXPECT_TRUE(popup->componentTile(kind).isEnabled());
        EXPECT_TRUE(popup->componentTile(kind).hasBadge());
    }
    EXPECT_EQ(popup->componentTile(Kind::badge).toolTip(), "Insert badge: icon and a short label");

    // The popup stays open during the switch, so its tiles have to follow the model without being
    // built again.
    model->setTargetID("play.phone");
    // The edited store counts, also while a creative is selected.
    model->setSelection(std::string(EditorDesign::creative));
    for (const auto& [kind, name] : refused) {
        const app::ComponentTile& tile = popup->componentTile(kind);
        EXPECT_FALSE(tile.isEnabled()) << name;
        EXPECT_DOUBLE_EQ(tile.opacity(), 0.55);
        EXPECT_TRUE(tile.hasBadge());
        EXPECT_EQ(tile.toolTip().toStdString(),
                  std::string("Google Play doesn't allow ") + name +
                      "s in store graphics. Switch to an App Store target to add one.");
    }
    for (const Kind kind :
         {Kind::badge, Kind::stat, Kind::checklist, Kind::notification, Kind::callout}) {
        EXPECT_TRUE(popup->componentTile(kind).isEnabled());
        EXPECT_FALSE(popup->componentTile(kind).hasBadge());
    }
}

TEST_F(LibraryPopupTest, MoreOffersOnlyTheMissingTextsOfTheSelectedSlide) {
    auto popup = open();
    ASSERT_NE(popup->moreTile(), nullptr);
    QStringList offered;
    for (const QAction* action : popup->moreTile()->buttonMenu().actions()) {
        offered << action->text();
    }
    EXPECT_EQ(offered, (QStringList{"Eyebrow", "Subhead"}));

    // The tile is asked for again after each edit, because the open popup may replace it or drop
    // it.
    model->edit("Subhead", std::nullopt,
                [](Project& project) { project.slides[0].subhead = LocalizedText("Sub"); });
    ASSERT_NE(popup->moreTile(), nullptr);
    ASSERT_EQ(popup->moreTile()->buttonMenu().actions().size(), 1);
    EXPECT_EQ(popup->moreTile()->buttonMenu().actions()[0]->text(), "Eyebrow");

    popup->show();
    popup->moreTile()->buttonMenu().actions()[0]->trigger();
    EXPECT_TRUE(model->project().slides[0].eyebrow.has_value());
    EXPECT_FALSE(popup->isVisible());
    // Eyebrow was the last missing text, so the tile disappears instead of offering an empty menu.
    EXPECT_EQ(popup->moreTile(), nullptr);

    model->setSelection(std::nullopt);
    EXPECT_EQ(open()->moreTile(), nullptr);
}

TEST_F(LibraryPopupTest, TheMoreTileIsDrawnOnATileLikeItsNeighbours) {
    auto popup = open();
    ASSERT_NE(popup->moreTile(), nullptr);
    popup->show();
    const QImage drawn = popup->grab().toImage();
    // A point of the tile's square clear of its symbol and title.
    const QPoint clear(4, 24);
    const auto at = [&](const QWidget& tile) {
        return drawn.pixelColor(tile.mapTo(popup.get(), clear));
    };
    // Three pixels left of the tile lies the popup's own background. The tile must differ from it,
    // or matching the Text tile would prove little.
    const QColor behind = drawn.pixelColor(popup->moreTile()->mapTo(popup.get(), QPoint(-3, 24)));
    EXPECT_EQ(at(*popup->moreTile()), at(*popup->basicTile("Text")));
    EXPECT_NE(at(*popup->moreTile()), behind);
    EXPECT_EQ(popup->moreTile()->size(), app::BasicTile::tileSize);
}

TEST_F(LibraryPopupTest, TheChosenStyleDrawsTheThumbnailsAgainAndIsInserted) {
    auto popup = open();
    // One request for each of the eight kinds.
    ASSERT_EQ(drawn.size(), 8U);
    EXPECT_FALSE(drawn[0].spec.style.has_value());
    EXPECT_EQ(qGray(popup->componentTile(Kind::rating).thumbnail().pixel(0, 0)),
              shadeOf(std::nullopt));
    EXPECT_EQ(popup->componentTile(Kind::rating).thumbnail().deviceIndependentSize(),
              QSizeF(186, 104));

    popup->show();
    popup->componentTile(Kind::rating).click();
    EXPECT_FALSE(popup->isVisible());
    ASSERT_FALSE(heroElements().empty());
    EXPECT_EQ(heroElements().back().component.value().type, Kind::rating);
    EXPECT_FALSE(heroElements().back().component->style.has_value());

    popup = open();
    // Opening the second popup has already drawn a batch without a style; clearing it leaves just
    // the requests that chooseStyle() causes.
    drawn.clear();
    popup->chooseStyle(Style::dark);
    runtime.settle();
    ASSERT_EQ(drawn.size(), 8U);
    for (const LibraryPopup::ThumbnailInput& input : drawn) {
        EXPECT_EQ(input.spec.style, Style::dark);
    }
    EXPECT_EQ(qGray(popup->componentTile(Kind::stat).thumbnail().pixel(0, 0)),
              shadeOf(Style::dark));
    popup->componentTile(Kind::stat).click();
    EXPECT_EQ(heroElements().back().component.value().style, Style::dark);
}

TEST_F(LibraryPopupTest, AnInvertedSlideHasItsThumbnailsOnTheInvertedBackground) {
    // The returned popup is destroyed at once. Its requests remain in drawn, because open()
    // settles the runtime before returning.
    open();
    EXPECT_FALSE(drawn.at(0).inverted);
    model->edit("Invert", std::nullopt,
                [](Project& project) { project.slides[0].inverted = true; });
    drawn.clear();
    open();
    ASSERT_EQ(drawn.size(), 8U);
    EXPECT_TRUE(drawn[0].inverted);
    EXPECT_EQ(drawn[0].theme, model->project().theme);
}

TEST_F(LibraryPopupTest, ATypedRevealScrollsTheTileToTheBottomEdge) {
    auto popup = open();
    popup->show();
    QScrollBar* bar = popup->componentArea().verticalScrollBar();
    // Without something to scroll, each position would clamp to 0 and the test would show nothing.
    ASSERT_GT(bar->maximum(), 0);
    emit bridge->revealComponent(Kind::callout);
    const QWidget& callout = popup->componentTile(Kind::callout);
    // QRect::bottom() is the last row inside the tile, hence the added 1. A tile 100 high at 300
    // has its bottom at 399, so a viewport 250 high would need a scroll of 150.
    const int wanted =
        callout.geometry().bottom() + 1 - popup->componentArea().viewport()->height();
    EXPECT_EQ(bar->value(), std::clamp(wanted, 0, bar->maximum()));
    emit bridge->revealComponent(Kind::rating);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(LibraryPopupTest, ACancelledImagePanelClosesThePopupAndChangesNothing) {
    auto popup = open();
    popup->show();
    // The answer is set up before the click, which asks for the file; nullopt stands for a
    // cancelled panel.
    ui.choose(std::nullopt);
    popup->basicTile("Image")->click();
    EXPECT_FALSE(popup->isVisible());
    ASSERT_EQ(ui.fileRequests().size(), 1U);
    EXPECT_EQ(ui.fileRequests()[0].title, LibraryPopup::imageMessage);
    EXPECT_EQ(undoSteps(), 0);
}

TEST_F(LibraryPopupTest, AKindThatFailsToDrawKeepsItsPlaceholder) {
    // Set before open(), since the thumbnails are drawn there.
    failing = Kind::stat;
    auto popup = open();
    for (const Kind kind : {Kind::rating, Kind::badge, Kind::stat, Kind::callout}) {
        // The one failure must not cost the other kinds their thumbnails, whether they come before
        // or after it.
        EXPECT_EQ(popup->componentTile(kind).thumbnail().isNull(), kind == Kind::stat);
    }
}

TEST_F(LibraryPopupTest, OnlyTheNewestStyleChoiceShowsItsThumbnails) {
    OutOfOrderRuntime jobs;
    // The runtime is declared before the popup, so it is still there when the popup is destroyed.
    auto popup = open(jobs);
    popup->chooseStyle(Style::dark);
    popup->chooseStyle(Style::light);
    ASSERT_EQ(jobs.jobs.size(), 3U);
    // Job 0 comes from opening, 1 from dark and 2 from light. The newest ends first, so the two
    // older results arrive late and must not replace it.
    jobs.finish(2);
    jobs.finish(1);
    jobs.finish(0);
    EXPECT_EQ(popup->style(), Style::light);
    EXPECT_EQ(qGray(popup->componentTile(Kind::badge).thumbnail().pixel(0, 0)),
              shadeOf(Style::light));

    // A batch that ends after the popup is gone reaches nothing.
    popup->chooseStyle(Style::clear);
    // The popup goes while job 3 is still waiting, so the job's result has to cope with having no
    // popup to deliver to.
    popup.reset();
    jobs.finish(3);
}

}  // namespace
}  // namespace kelto::testing
