#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "KeltoApp/Canvas/ImageMemory.hpp"

namespace kelto::app {
namespace {

RenderKey memoryTestKey(const std::string& slide, double scale,
                        const std::string& fingerprint = "content#0#") {
    return RenderKey{.fingerprint = fingerprint,
                     .slideID = slide,
                     .target = "ios.iphone-6.9",
                     .locale = "en-US",
                     .scale = scale};
}

// A picture told apart by its width; 100 pixels high, 400 bytes per line.
QImage memoryTestImage(int width = 100) {
    QImage image(width, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

TEST(ImageMemory, KeepsTheSharpestPictureOfOneContent) {
    struct Offer {
        double scale;
        int width;
        int remembered;  // the width remembered afterwards
    };
    const std::vector<Offer> offers = {
        {0.5, 50, 50},
        {0.08, 8, 50},  // smaller never replaces sharper
        {0.5, 51, 50},  // as sharp keeps the earlier
        {0.6, 60, 60},  // sharper replaces
    };
    ImageMemory memory;
    for (const Offer& offer : offers) {
        memory.remember(memoryTestImage(offer.width), memoryTestKey("intro", offer.scale));
        // Scale and time are not part of the content: any scale finds it.
        const std::optional<QImage> best = memory.best(memoryTestKey("intro", 0.01));
        ASSERT_TRUE(best) << offer.scale;
        EXPECT_EQ(best->width(), offer.remembered) << offer.scale;
    }
}

TEST(ImageMemory, SlidesSharingAFingerprintKeepTheirOwnPictures) {
    ImageMemory memory;
    memory.remember(memoryTestImage(10), memoryTestKey("notes", 0.5, "pair#0#"));
    EXPECT_FALSE(memory.best(memoryTestKey("share", 0.5, "pair#0#")));
    memory.remember(memoryTestImage(20), memoryTestKey("share", 0.5, "pair#0#"));
    EXPECT_EQ(memory.best(memoryTestKey("notes", 0.5, "pair#0#"))->width(), 10);
    EXPECT_EQ(memory.best(memoryTestKey("share", 0.5, "pair#0#"))->width(), 20);
    // Another content of the same slide is another entry.
    EXPECT_FALSE(memory.best(memoryTestKey("notes", 0.5, "pair#1#")));
}

TEST(ImageMemory, EvictsTheLeastRecentlyUsedByCostAndByCount) {
    const std::int64_t cost = ImageMemory::byteCost(memoryTestImage());
    EXPECT_EQ(cost, 400 * 100);

    // Room for three pictures by cost.
    ImageMemory byCost(100, 3 * cost);
    for (const std::string slide : {"a", "b", "c"}) {
        byCost.remember(memoryTestImage(), memoryTestKey(slide, 0.5));
    }
    EXPECT_TRUE(byCost.best(memoryTestKey("a", 0.5)));  // a is used again: b is now oldest
    byCost.remember(memoryTestImage(), memoryTestKey("d", 0.5));
    EXPECT_TRUE(byCost.best(memoryTestKey("a", 0.5)));
    EXPECT_FALSE(byCost.best(memoryTestKey("b", 0.5)));
    EXPECT_TRUE(byCost.best(memoryTestKey("c", 0.5)));
    EXPECT_TRUE(byCost.best(memoryTestKey("d", 0.5)));

    // Room for two pictures by count, whatever their cost.
    ImageMemory byCount(2, ImageMemory::costLimit);
    for (const std::string slide : {"a", "b", "c"}) {
        byCount.remember(memoryTestImage(), memoryTestKey(slide, 0.5));
    }
    EXPECT_FALSE(byCount.best(memoryTestKey("a", 0.5)));
    EXPECT_TRUE(byCount.best(memoryTestKey("b", 0.5)));
    EXPECT_TRUE(byCount.best(memoryTestKey("c", 0.5)));
}

// An edit makes a new content of its slide each time: only the contents
// used last of each slide on a target in a locale stay.
TEST(ImageMemory, KeepsTheContentsOfEachPlaceUsedLast) {
    static_assert(ImageMemory::contentsPerPlace == 3);
    ImageMemory memory;
    for (const std::string content : {"c0", "c1", "c2", "c3"}) {
        memory.remember(memoryTestImage(), memoryTestKey("intro", 0.5, content));
    }
    // An undo shows c1 again: c2 is now the one used longest ago.
    ASSERT_TRUE(memory.best(memoryTestKey("intro", 0.08, "c1")));
    memory.remember(memoryTestImage(), memoryTestKey("intro", 0.5, "c4"));
    // Other places keep their own, the same slide in another locale too.
    RenderKey german = memoryTestKey("intro", 0.5, "c0");
    german.locale = "de-DE";
    memory.remember(memoryTestImage(), german);
    memory.remember(memoryTestImage(), memoryTestKey("outro", 0.5, "c0"));

    struct Probe {
        const char* content;
        bool kept;
    };
    const std::vector<Probe> probes = {
        {"c0", false}, {"c1", true}, {"c2", false}, {"c3", true}, {"c4", true}};
    for (const Probe& probe : probes) {
        EXPECT_EQ(memory.best(memoryTestKey("intro", 0.5, probe.content)).has_value(), probe.kept)
            << probe.content;
    }
    EXPECT_TRUE(memory.best(german));
    EXPECT_TRUE(memory.best(memoryTestKey("outro", 0.5, "c0")));
}

TEST(ImageMemory, NullPictureIsNotRemembered) {
    ImageMemory memory;
    memory.remember(QImage(), memoryTestKey("intro", 0.5));
    EXPECT_FALSE(memory.best(memoryTestKey("intro", 0.5)));
}

}  // namespace
}  // namespace kelto::app
