#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QTransform>
#include <algorithm>
#include <cmath>

#include "KeltoKit/Platform/Drawing/Symbols.hpp"

#include "KeltoApp/Document/DisplayNames.hpp"
#include "KeltoApp/Support/QtPrinters.hpp"
#include "KeltoApp/UIKit/Icons.hpp"

#include "TestSupport/ScopeExit.hpp"

namespace kelto::app {
namespace {

// The colour of the most opaque pixel: the icon's ink.
QColor ink(const QImage& image) {
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > best.alpha()) {
                best = pixel;
            }
        }
    }
    return best;
}

TEST(Icons, FindsTheEditorsTableThenTheEnginesAndNothingElse) {
    EXPECT_FALSE(Icons::icon("sidebar.left").isNull());  // the editor's table
    EXPECT_FALSE(Icons::icon("star.fill").isNull());     // the engine's table
    EXPECT_TRUE(Icons::icon("no.such.symbol").isNull());
    EXPECT_TRUE(Icons::icon("").isNull());
}

TEST(Icons, EveryTargetAndCanvasHasItsSymbol) {
    for (const std::vector<StoreTarget>* list : {&StoreTarget::all(), &StoreTarget::canvases()}) {
        for (const StoreTarget& target : *list) {
            EXPECT_FALSE(Icons::icon(symbol(target)).isNull()) << target.id;
        }
    }
}

TEST(Icons, EverySymbolOfTheCanvasInspectorAndPanelsIsFound) {
    for (const char* name : {"arrow.uturn.backward",
                             "arrow.down.circle.fill",
                             "chevron.left",
                             "chevron.right",
                             "circle.slash",
                             "ellipsis",
                             "exclamationmark.triangle",
                             "exclamationmark.triangle.fill",
                             "highlighter",
                             "info.circle",
                             "info.circle.fill",
                             "iphone",
                             "minus.circle",
                             "nosign",
                             "pause.fill",
                             "photo",
                             "photo.badge.plus",
                             "play.fill",
                             "plus",
                             "rectangle.grid.1x2",
                             "rectangle.portrait",
                             "rectangle.portrait.on.rectangle.portrait.angled",
                             "rectangle.split.2x1",
                             "sparkle",
                             "square.on.circle",
                             "star",
                             "text.aligncenter",
                             "text.alignleft",
                             "text.alignright",
                             "textformat",
                             "trash",
                             "xmark.octagon.fill"}) {
        EXPECT_FALSE(Icons::icon(name).isNull()) << name;
    }
}

// The icon grid, the component symbols and the library's icon are drawn
// into designs by the engine, so only its table may name them.
TEST(Icons, SymbolsThatGoIntoDesignsAreTheEnginesOwn) {
    for (const char* name : {"star.fill",
                             "checkmark.seal.fill",
                             "heart.fill",
                             "bolt.fill",
                             "sparkles",
                             "lock.fill",
                             "bell.fill",
                             "calendar",
                             "clock.fill",
                             "map.fill",
                             "camera.fill",
                             "chart.bar.fill",
                             "hand.thumbsup.fill",
                             "trophy.fill",
                             "leaf.fill",
                             "flame.fill",
                             "checkmark.circle.fill",
                             "wifi.slash",
                             "icloud.fill",
                             "hand.tap.fill",
                             "arrow.down"}) {
        EXPECT_TRUE(Symbols::exists(name)) << name;
    }
}

// The longest run of ink along one line of the picture: a row, or with
// `columns` a column.
int longestInk(const QImage& image, bool columns, int from, int to) {
    int longest = 0;
    for (int line = from; line < to; ++line) {
        int inked = 0;
        for (int along = 0; along < (columns ? image.height() : image.width()); ++along) {
            const QPoint at = columns ? QPoint(line, along) : QPoint(along, line);
            inked += image.pixelColor(at).alpha() > 128 ? 1 : 0;
        }
        longest = std::max(longest, inked);
    }
    return longest;
}

// The centring buttons show what they do, as the symbols they are named
// after: a line through the middle with two bars of unequal length centred
// on it, across it for "horizontal", along it for "vertical".
TEST(Icons, TheCentringSymbolsAreTwoUnequalBarsCentredOnALine) {
    constexpr int side = 32;
    struct Case {
        const char* name;
        bool barsAcross;  // bars stacked top and bottom, the line upright
    };
    for (const Case c :
         {Case{"align.horizontal.center", true}, Case{"align.vertical.center", false}}) {
        SCOPED_TRACE(c.name);
        QImage drawn = Icons::icon(c.name).pixmap(side, side).toImage();
        if (!c.barsAcross) {
            drawn = drawn.transformed(QTransform().rotate(90));
        }
        // The line: ink down the middle column from top to bottom.
        EXPECT_GE(longestInk(drawn, true, side / 2 - 1, side / 2 + 1), side * 3 / 4);
        // Two bars, one in each half, of different lengths, and each longer
        // than the line is wide.
        const int upper = longestInk(drawn, false, 0, side / 2);
        const int lower = longestInk(drawn, false, side / 2, side);
        EXPECT_GT(std::min(upper, lower), side / 4);
        EXPECT_GE(std::abs(upper - lower), side / 8);
        // Each bar is centred on the line: the ink mirrors about it.
        const QImage mirrored = drawn.mirrored(true, false);
        int unlike = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                unlike += (drawn.pixelColor(x, y).alpha() > 128) !=
                          (mirrored.pixelColor(x, y).alpha() > 128);
            }
        }
        EXPECT_EQ(unlike, 0);
    }
}

TEST(Icons, AreDrawnInThePalettesTextColourWhenPainted) {
    const QPalette original = QApplication::palette();
    const testing::ScopeExit restored([&] { QApplication::setPalette(original); });
    const QIcon icon = Icons::icon("star.fill");
    QPalette palette = original;
    palette.setColor(QPalette::Active, QPalette::WindowText, QColor("#ff0000"));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor("#00ff00"));
    QApplication::setPalette(palette);
    EXPECT_EQ(ink(icon.pixmap(32, 32).toImage()).name(), "#ff0000");
    EXPECT_EQ(ink(icon.pixmap(32, 32, QIcon::Disabled).toImage()).name(), "#00ff00");

    palette.setColor(QPalette::Active, QPalette::WindowText, QColor("#0000ff"));
    QApplication::setPalette(palette);
    EXPECT_EQ(ink(icon.pixmap(32, 32).toImage()).name(), "#0000ff");
}

}  // namespace
}  // namespace kelto::app
