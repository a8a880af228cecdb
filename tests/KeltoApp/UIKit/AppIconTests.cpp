/*
 * Checks that AppIcon::image draws a square picture of the size asked for, takes the application's
 * window icon when its source is missing, and gives a null image when there is neither or the size
 * is below one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "KeltoApp/Support/QtPrinters.hpp"
#include "KeltoApp/UIKit/AppIcon.hpp"

namespace kelto::app {
namespace {

TEST(AppIcon, DrawsTheIconAtEverySizeAskedFor) {
    const QImage small = AppIcon::image(128);
    const QImage large = AppIcon::image(1024);
    ASSERT_EQ(small.size(), QSize(128, 128));
    ASSERT_EQ(large.size(), QSize(1024, 1024));
    // The tile is opaque in its middle, clear in the corner its rounding cuts.
    EXPECT_EQ(small.pixelColor(64, 64).alpha(), 255);
    EXPECT_EQ(small.pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(AppIcon::image(128), small);
}

TEST(AppIcon, FallsBackToTheWindowIconThenToNothing) {
    const QString missing = QStringLiteral(":/kelto/no-such-icon.svg");
    // The window icon belongs to the whole application, so it is kept here and put back at the end
    // for the tests that run later.
    const QIcon original = QApplication::windowIcon();
    QApplication::setWindowIcon(QIcon());
    EXPECT_TRUE(AppIcon::image(64, missing).isNull());

    QPixmap red(16, 16);
    red.fill(Qt::red);
    QApplication::setWindowIcon(QIcon(red));
    // The 16-pixel icon has to be scaled up to fill the 64 pixels asked for.
    const QImage fallback = AppIcon::image(64, missing);
    EXPECT_EQ(fallback.size(), QSize(64, 64));
    EXPECT_EQ(fallback.pixelColor(32, 32), QColor(Qt::red));
    QApplication::setWindowIcon(original);
}

TEST(AppIcon, ASizeBelowOneIsAnEmptyImage) {
    EXPECT_TRUE(AppIcon::image(0).isNull());
    EXPECT_TRUE(AppIcon::image(-5).isNull());
}

}  // namespace
}  // namespace kelto::app
