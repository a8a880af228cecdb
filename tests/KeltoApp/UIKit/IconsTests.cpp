#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>

#include "KeltoApp/Document/DisplayNames.hpp"
#include "KeltoApp/Support/QtPrinters.hpp"
#include "KeltoApp/UIKit/Icons.hpp"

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

TEST(Icons, AreDrawnInThePalettesTextColourWhenPainted) {
    const QPalette original = QApplication::palette();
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
    QApplication::setPalette(original);
}

}  // namespace
}  // namespace kelto::app
