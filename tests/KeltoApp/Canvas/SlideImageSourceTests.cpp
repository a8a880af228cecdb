/*
 * Drives SlideImageSource through setRequest() and checks what displayed() gives at each stage: a
 * null image as placeholder, a picture out of the shared memory, or the source's own render.
 * Renders wait in the fake renderer until a test completes them, so the state before a result, the
 * order of results and the loss of a source can each be set up exactly. A result that arrives also
 * goes to the memory and, for the base look, to the model as a report, so many tests check those
 * two beside the picture.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>
#include <vector>

#include "CanvasFixture.hpp"
#include "KeltoApp/Canvas/SlideImageSource.hpp"

namespace kelto::testing {
namespace {

using app::SlideImageRequest;
using app::SlideImageSource;
using app::SlideLook;

// Whose picture an image is: the colour FakeRenderer paints it in.
QRgb pictureColor(const QImage& image) {
    // A null image has no pixel to read, so it gives 0, transparent black.
    return image.isNull() ? QRgb{0} : image.pixel(0, 0);
}

// The bridge, runtime, renderer, memory and model come from the base fixture and are shared by the
// sources a test makes.
class SlideImageSourceTest : public CanvasFixture {
protected:
    std::unique_ptr<SlideImageSource> makeSource() {
        // Sources share one render service and one memory. That is how a second source can find a
        // picture the first one rendered.
        return std::make_unique<SlideImageSource>(*bridge, runtime, renderer.service(), memory);
    }

    SlideImageRequest request(const std::string& id, double scale = 0.5,
                              std::optional<SlideLook> look = std::nullopt) const {
        return SlideImageRequest{.slide = slide(id), .scale = scale, .look = std::move(look)};
    }

    // A source that has shown its render of the slide.
    std::unique_ptr<SlideImageSource> rendered(const std::string& id, double scale = 0.5) {
        // completeAll() finishes what is waiting at that moment, so a render another source has
        // pending ends here too.
        auto source = makeSource();
        source->setRequest(request(id, scale));
        renderer.completeAll();
        return source;
    }

    // Base members are constructed before this one and destroyed after it, so the references the
    // source is given outlive it. The initializer also runs before SetUp(), so the bridge must
    // exist once the base is constructed.
    std::unique_ptr<SlideImageSource> source = makeSource();
};

TEST_F(SlideImageSourceTest, PlaceholderUntilTheFirstPictureArrives) {
    QSignalSpy arrived(source.get(), &SlideImageSource::arrived);
    source->setRequest(request("intro"));
    EXPECT_TRUE(source->displayed().isNull());
    // The request itself queues the render; nobody has to ask for the picture first.
    EXPECT_EQ(renderer.waiting(), 1U);

    renderer.completeAll();
    EXPECT_EQ(arrived.count(), 1);
    const QImage shown = source->displayed();
    EXPECT_EQ(shown.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(pictureColor(shown), FakeRenderer::colorOf("intro"));
    EXPECT_EQ(shown.width(), 660);  // 1320 pixels at 0.5
    // One request costs one render, also after its picture has been shown.
    EXPECT_EQ(renderer.renders(*source->key()), 1U);
}

TEST_F(SlideImageSourceTest, NewScaleOrEditKeepsThePictureUntilItsOwnArrives) {
    source->setRequest(request("intro"));
    renderer.completeAll();
    // Copies of a QImage share their cacheKey(), so equal keys prove that it is the same picture
    // without comparing pixels.
    const qint64 first = source->displayed().cacheKey();

    // Half the scale makes another key, but the 660 pixel picture stays up until the 330 pixel one
    // (1320 at 0.25) is complete.
    source->setRequest(request("intro", 0.25));
    EXPECT_EQ(source->displayed().cacheKey(), first);
    renderer.completeAll();
    EXPECT_EQ(source->displayed().width(), 330);

    // An edit: the memory has a picture for the new content, but the source
    // already shows this slide and keeps its own until the new one comes.
    const qint64 scaled = source->displayed().cacheKey();
    // No setRequest() follows the edit. The source has to notice the new content itself, which the
    // one waiting render at the end confirms.
    model->editBoard("intro", "Edit Headline", std::nullopt,
                     [](Slide& board) { board.headline.values["en-US"] = "Changed"; });
    ASSERT_EQ(source->key()->slideID, "intro");
    // Stored under the key the source now wants, this picture would be taken if the source asked
    // the memory again. Its own cacheKey() would then give it away.
    QImage stranger(10, 10, QImage::Format_ARGB32_Premultiplied);
    stranger.fill(Qt::black);
    memory.remember(stranger, *source->key());
    EXPECT_EQ(source->displayed().cacheKey(), scaled);
    EXPECT_EQ(renderer.waiting(), 1U);
}

TEST_F(SlideImageSourceTest, AnotherSlideShowsTheMemorysPictureInItsFirstFrame) {
    // This second source exists to put a picture of the slide into the shared memory; the source
    // under test has not rendered it.
    const auto intro = rendered("intro");
    const QImage introPicture = intro->displayed();

    source->setRequest(request("share"));
    renderer.completeAll();
    QImage firstFrame;
    // The picture is read while keyChanged is being emitted, so the source must have settled what
    // it displays before it emits. A picture put in place after the signal would miss the first
    // frame.
    QObject::connect(source.get(), &SlideImageSource::keyChanged,
                     [&] { firstFrame = source->displayed(); });
    // The remembered picture was made at 0.5 and the request asks for 0.2: another scale of the
    // same slide will do until the right one comes.
    source->setRequest(request("intro", 0.2));
    EXPECT_EQ(firstFrame.cacheKey(), introPicture.cacheKey());

    // A slide nobody rendered shows the placeholder, not the last picture.
    source->setRequest(request("notes"));
    // The lambda runs again for this key. Had it not, firstFrame would still hold the earlier
    // picture and the check would fail.
    EXPECT_TRUE(firstFrame.isNull());
}

TEST_F(SlideImageSourceTest, NewestKeyWinsWhenResultsArriveOutOfOrder) {
    source->setRequest(request("intro", 0.5));
    ASSERT_EQ(renderer.waiting(), 1U);
    source->setRequest(request("intro", 0.25));
    // The second request does not take the first one out of the queue, so both results will come
    // in and the source must tell them apart by key.
    ASSERT_EQ(renderer.waiting(), 2U);

    renderer.complete(1);  // the newer key first
    EXPECT_EQ(source->displayed().width(), 330);
    renderer.complete(0);  // the older one ends late and is dropped
    EXPECT_EQ(source->displayed().width(), 330);
    // Nor does it reach the memory.
    EXPECT_EQ(memory.best(*source->key())->width(), 330);
}

TEST_F(SlideImageSourceTest, ReportIsRecordedForTheShownLookOnly) {
    // The two looks differ in their id alone. The one with an id gets its picture but leaves no
    // report, while the one without is recorded. Separate slides keep one outcome from hiding the
    // other.
    const SlideLook other{.id = "bold", .project = model->projectSnapshot()};
    source->setRequest(request("intro", 0.5, other));
    renderer.completeAll();
    EXPECT_FALSE(source->displayed().isNull());
    EXPECT_FALSE(model->report("intro"));

    const SlideLook base{.id = std::nullopt, .project = model->projectSnapshot()};
    source->setRequest(request("notes", 0.5, base));
    renderer.completeAll();
    EXPECT_TRUE(model->report("notes"));
}

TEST_F(SlideImageSourceTest, CachedResultIsShownRememberedAndRecordedLikeAFreshOne) {
    // Another view rendered the picture: it is in the service's cache only.
    const app::RenderKey key = model->renderKey(slide("intro"), std::nullopt, std::nullopt, 0.5);
    const auto token = std::make_shared<int>(0);
    // The callback ignores its result, so this render reaches neither the memory nor the model.
    renderer.service().render(key, model->projectSnapshot(), package.root(),
                              {.runtime = &runtime, .token = token}, [](auto) {});
    renderer.completeAll();
    ASSERT_FALSE(model->report("intro"));

    QSignalSpy arrived(source.get(), &SlideImageSource::arrived);
    source->setRequest(request("intro"));
    // A cached result needs no render to complete, so letting the runtime settle must be enough.
    // The renderer's counts then show that nothing was queued or rendered twice.
    runtime.settle();
    EXPECT_EQ(source->key(), key);
    EXPECT_EQ(renderer.waiting(), 0U);
    EXPECT_EQ(renderer.renders(key), 1U);
    EXPECT_EQ(arrived.count(), 1);
    EXPECT_EQ(pictureColor(source->displayed()), FakeRenderer::colorOf("intro"));
    EXPECT_TRUE(memory.best(key));
    EXPECT_TRUE(model->report("intro"));
}

TEST_F(SlideImageSourceTest, SlidesOfASpreadNeverShowEachOther) {
    const auto notes = rendered("notes");
    source->setRequest(request("share"));
    // Both slides of the spread have the same fingerprint, so a lookup by fingerprint alone would
    // show the picture of "notes" for "share". The slide has to count as well.
    ASSERT_EQ(source->key()->fingerprint, notes->key()->fingerprint);
    EXPECT_TRUE(source->displayed().isNull());

    renderer.completeAll();
    EXPECT_EQ(pictureColor(source->displayed()), FakeRenderer::colorOf("share"));
    EXPECT_EQ(pictureColor(*memory.best(*notes->key())), FakeRenderer::colorOf("notes"));
}

// A slide whose whole render fails, as one showing a picture refused from
// drawing does, is pictured as the canvas draws its board: background and
// every layer but the refused one; a slide of a spread shows its own slice.
TEST_F(SlideImageSourceTest, ASlideThatCannotBeRenderedWholeShowsTheRestOfItsBoard) {
    // Board pixels: a logo beside the headline, and a badge on the second
    // slide of the spread.
    renderer.functions().shapeLayouts([](ComposedSlide& layout) {
        // Makes "share" the second slide of its board, so its slice starts at x = 1320.
        if (layout.slideID == "share") {
            layout.slideIDs = {"notes", "share"};
        }
        for (const char* id : {"logo", "badge"}) {
            // At 0.5 the logo covers x 300 to 350 and y 0 to 25 of the first slide's picture. The
            // badge starts 200 pixels into the second slide and covers x 100 to 150 of that slice.
            // The content key carries the slide, so a single slide's logo can be made to fail.
            layout.elements.push_back(ElementLayout{.id = id,
                                                    .owner = ElementOwner::slide(layout.slideID),
                                                    .frame = std::string(id) == "logo"
                                                                 ? Rect{600, 0, 100, 50}
                                                                 : Rect{1320 + 200, 0, 100, 50},
                                                    .contentKey = layout.slideID + "/" + id});
        }
    });
    renderer.functions().failSlides({"intro", "share"});
    renderer.functions().failLayers({"intro/logo"});
    const auto colourOf = [](const std::string& uid) { return FakeRenderer::colorOf(uid); };

    source->setRequest(request("intro"));
    renderer.completeAll();
    const QImage intro = source->displayed();
    ASSERT_FALSE(intro.isNull());
    EXPECT_EQ(intro.size(), QSize(660, 1434));
    EXPECT_EQ(intro.pixel(25, 12), colourOf("slide:intro/headline"));
    EXPECT_EQ(intro.pixel(325, 12), colourOf("intro"));  // the refused logo's place
    EXPECT_EQ(intro.pixel(330, 700), colourOf("intro"));
    // A picture put together from layers is remembered, and its layout recorded, as for a whole
    // render.
    EXPECT_TRUE(memory.best(*source->key()));
    EXPECT_TRUE(model->layout("intro"));

    const auto share = makeSource();
    share->setRequest(request("share"));
    renderer.completeAll();
    const QImage slice = share->displayed();
    ASSERT_FALSE(slice.isNull());
    EXPECT_EQ(slice.size(), QSize(660, 1434));
    // Pixel 125 of the slice is board pixel 1320 + 250 = 1570, inside the badge at 1520 to 1620. A
    // slice cut from the board's start would miss it.
    EXPECT_EQ(slice.pixel(125, 12), colourOf("slide:share/badge"));
    EXPECT_EQ(slice.pixel(25, 12), colourOf("share"));
}

TEST_F(SlideImageSourceTest, MissingSlideOrNoScaleLeavesThePlaceholderQuietly) {
    source->setRequest(SlideImageRequest{.slide = Slide{.id = "ghost"}, .scale = 0.5});
    renderer.completeAll();
    EXPECT_TRUE(source->displayed().isNull());

    // NaN compares false with every number, so a check written as scale <= 0 would let it through.
    for (const double scale : {0.0, -1.0, std::nan("")}) {
        source->setRequest(request("intro", scale));
        EXPECT_FALSE(source->key()) << scale;
        EXPECT_TRUE(source->displayed().isNull()) << scale;
    }
    EXPECT_EQ(renderer.waiting(), 0U);
}

TEST_F(SlideImageSourceTest, ResultForAGoneSourceIsDropped) {
    source->setRequest(request("intro"));
    ASSERT_EQ(renderer.waiting(), 1U);
    // Copied now, because the key goes away with the source.
    const app::RenderKey key = *source->key();
    // The render is still waiting when its source is destroyed, so the result must find out that
    // the source is gone before it touches it, the memory or the model.
    source.reset();
    renderer.completeAll();
    EXPECT_FALSE(memory.best(key));
    EXPECT_FALSE(model->report("intro"));
}

}  // namespace
}  // namespace kelto::testing
