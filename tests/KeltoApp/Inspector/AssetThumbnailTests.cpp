/*
 * Covers both halves of a thumbnail: the function that turns a file into a small picture, and the
 * view that loads it in the background. The first tests write real files to a temporary folder and
 * check size, colour and transparency of the result. The later ones give the view a fake runtime,
 * so that the test decides when a load finishes, and check which picture the view then holds.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "KeltoKit/Cache/ImageCache.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"

#include "KeltoApp/DocumentSupport/FakeRuntime.hpp"
#include "KeltoApp/DocumentSupport/OutOfOrderRuntime.hpp"
#include "KeltoApp/Inspector/Rows/AssetThumbnail.hpp"
#include "KeltoApp/Support/QtPrinters.hpp"
#include "TestSupport/RowPictures.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto::app {
namespace {

namespace fs = std::filesystem;

QString qPath(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// Qt picks the file format from the extension. A failed assertion here ends only this helper, not
// the test that called it.
void writeImage(const fs::path& path, QSize size, QColor color = Qt::red) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(qPath(path)));
}

void writeText(const fs::path& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text is on disk when the
    // helper returns.
    std::ofstream(path) << text;
}

class AssetThumbnailFiles : public ::testing::Test {
protected:
    fs::path file(const char* name) const { return folder.path() / name; }

    testing::TemporaryFolder folder;
};

TEST_F(AssetThumbnailFiles, MakesPicturesAtMostNinetySixPixelsAcross) {
    writeImage(file("landscape.jpg"), {4000, 3000});
    writeImage(file("small.png"), {40, 20});
    // PNG bytes under another format's name: the engine reads by content.
    writeImage(file("shot.png"), {300, 600});
    std::filesystem::copy_file(file("shot.png"), file("shot.webp"));
    writeText(file("Logo.SVG"),
              R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">)"
              R"(<rect width="200" height="100" fill="blue"/></svg>)");
    struct Case {
        const char* name;
        QSize size;
    };
    // The longer side is brought to 96 and the other follows: 4000 by 3000 scales by 0.024 to 96
    // by 72, and 300 by 600 by 0.16 to 48 by 96.
    const Case cases[] = {
        {"landscape.jpg", {96, 72}},
        {"small.png", {40, 20}},  // never enlarged
        {"shot.webp", {48, 96}},  // through the engine's reader
        {"Logo.SVG", {96, 48}},   // a vector image, whatever the extension's case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage thumbnail = AssetThumbnail::thumbnail(file(c.name), AssetThumbnail::maxPixels);
        EXPECT_EQ(thumbnail.size(), c.size);
    }
    const QImage logo = AssetThumbnail::thumbnail(file("Logo.SVG"), 96);
    // The centre of the 96 by 48 picture is blue only if the rectangle was really drawn; the size
    // alone would not show that.
    EXPECT_EQ(logo.pixelColor(48, 24), QColor(Qt::blue));
}

// A picture of a format Qt does not read comes from the engine, decoded
// reduced to no fewer pixels than the thumbnail: never whole for a view of
// 96 pixels.
TEST_F(AssetThumbnailFiles, APictureTheEngineReadsDecodesReducedToTheThumbnail) {
    // PNG bytes under another format's name: the engine reads by content.
    Images::write(Images::opaqueContext(1600, 1200).finish(), file("poster.webp"),
                  ImageType::png());
    const WorkBurst burst;
    // The cache is shared by the whole process and may already hold pictures, so only its growth
    // is measured.
    const std::int64_t before = ImageCache::shared().keptBytes();
    const QImage thumbnail = AssetThumbnail::thumbnail(file("poster.webp"), 96);
    EXPECT_EQ(thumbnail.size(), QSize(96, 72));
    // 1600 by 1200 divided by 8 is 200 by 150, still larger than the 96 by 72 thumbnail. The cache
    // must grow by the cost of exactly one picture of that size, which a whole decode would
    // exceed.
    const Image reduced(PixelBuffer(200, 150, PixelFormat::argb32), true);  // each side by 8
    EXPECT_EQ(ImageCache::shared().keptBytes() - before, reduced.byteCost());
}

// A transparent picture's thumbnail keeps its ground transparent, so that
// the panel shows through it instead of black.
TEST_F(AssetThumbnailFiles, ATransparentPictureKeepsItsGroundTransparent) {
    const int side = 1200;
    ASSERT_TRUE(testing::writeRowsWebPWithAlpha(
        file("badge.webp"), side, side, [](std::uint8_t* row, int y) {
            for (int x = 0; x < side; ++x) {
                // The opaque square spans 301 to 899 in both directions. At 12.5 source pixels to
                // one thumbnail pixel that is about 24 to 72, so the points 4 and 91 lie on the
                // ground and 48 lies inside.
                const bool inside =
                    std::abs(x - side / 2) < side / 4 && std::abs(y - side / 2) < side / 4;
                std::uint8_t* pixel = row + x * 4;
                // The ground is red as well, with alpha 0, so only the alpha channel tells it from
                // the square.
                pixel[0] = 255;
                pixel[1] = pixel[2] = 0;
                pixel[3] = inside ? 255 : 0;
            }
        }));
    const QImage thumbnail = AssetThumbnail::thumbnail(file("badge.webp"), 96);
    ASSERT_EQ(thumbnail.size(), QSize(96, 96));
    EXPECT_EQ(thumbnail.pixelColor(4, 4).alpha(), 0);
    EXPECT_EQ(thumbnail.pixelColor(91, 91).alpha(), 0);
    const QColor middle = thumbnail.pixelColor(48, 48);
    EXPECT_EQ(middle.alpha(), 255);
    EXPECT_GE(middle.red(), 250);
}

TEST_F(AssetThumbnailFiles, AStoredOrientationComesOutUpright) {
    // Stored as a wide picture, left half red, with "turn 90° clockwise".
    QImage stored(80, 40, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    // The temporary painter ends with this statement, so the painting is complete before the image
    // is written.
    QPainter(&stored).fillRect(0, 0, 40, 40, Qt::red);
    QImageWriter writer(qPath(file("turned.jpg")));
    // The turn is recorded beside the pixels, which stay 80 by 40. A reader that ignored it would
    // return a wide picture with red on the left.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(stored));

    const QImage upright = AssetThumbnail::thumbnail(file("turned.jpg"), 96);
    ASSERT_EQ(upright.size(), QSize(40, 80));
    EXPECT_GT(upright.pixelColor(20, 10).red(), 200);  // the red half is on top
    EXPECT_GT(upright.pixelColor(20, 70).blue(), 200);
}

TEST_F(AssetThumbnailFiles, FilesThatGiveNoPictureGiveNone) {
    writeText(file("empty.png"), "");
    writeText(file("notes.png"), "not a picture");
    // A width of zero leaves nothing to scale, even though the file is well-formed SVG.
    writeText(file("flat.svg"),
              R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="10"/>)");
    writeText(file("page.pdf"), "%PDF-1.4 truncated");
    fs::create_directories(file("folder.png"));
    for (const char* name : {"missing.png", "empty.png", "notes.png", "flat.svg", "page.pdf",
                             "folder.png", "missing.heic"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(AssetThumbnail::thumbnail(file(name), 96).isNull());
    }
}

TEST_F(AssetThumbnailFiles, KeepsThePictureUntilTheNewOneArrivesAndOnlyTheNewestKey) {
    writeImage(file("a.png"), {50, 50}, Qt::red);
    testing::OutOfOrderRuntime runtime;
    AssetThumbnail view(runtime);
    view.setSource(file("a.png"), 1);
    view.setSource(file("a.png"), 1);  // the same key loads nothing
    // This runtime only queues loads, so its job count shows how many the view has started.
    ASSERT_EQ(runtime.jobs.size(), 1U);
    runtime.finish(0);
    EXPECT_EQ(view.image().pixelColor(0, 0), QColor(Qt::red));

    writeImage(file("a.png"), {50, 50}, Qt::green);
    // The path is unchanged, so only the new number tells the view that the file must be read
    // again.
    view.setSource(file("a.png"), 2);
    EXPECT_EQ(view.key(), qPath(file("a.png")) + "#2");
    EXPECT_EQ(view.image().pixelColor(0, 0), QColor(Qt::red));  // until the new one arrives
    writeImage(file("b.png"), {50, 50}, Qt::blue);
    view.setSource(file("b.png"), 2);
    ASSERT_EQ(runtime.jobs.size(), 3U);
    // Job 2 is b.png and job 1 the green a.png. When job 1 completes, its key is no longer the
    // view's, so its picture must be discarded.
    runtime.finish(2);
    runtime.finish(1);  // the older load ends last
    EXPECT_EQ(view.image().pixelColor(0, 0), QColor(Qt::blue));
}

TEST_F(AssetThumbnailFiles, ALoadThatEndsAfterTheViewReachesNothing) {
    writeImage(file("a.png"), {50, 50});
    testing::OutOfOrderRuntime runtime;
    auto view = std::make_unique<AssetThumbnail>(runtime);
    view->setSource(file("a.png"), 1);
    view.reset();
    // The completion runs after the view is gone and must not touch it. There is nothing to
    // compare: the test passes by getting through this call.
    runtime.finish(0);
}

TEST_F(AssetThumbnailFiles, AFailedLoadBringsTheSymbolBack) {
    writeImage(file("a.png"), {50, 50});
    testing::FakeRuntime runtime;
    AssetThumbnail view(runtime);
    view.setSource(file("a.png"), 1);
    runtime.settle();
    EXPECT_FALSE(view.image().isNull());
    fs::remove(file("a.png"));
    // The number has to change, since the same key would start no load. Unlike a load still under
    // way, one that fails clears the old picture.
    view.setSource(file("a.png"), 2);
    runtime.settle();
    EXPECT_TRUE(view.image().isNull());
}

}  // namespace
}  // namespace kelto::app
