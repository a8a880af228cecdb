/*
 * Draws a finish swatch or colour well on a card painted in the sheet colour and looks for one
 * pixel that stands out from that card. The colours under test nearly match the card, so it is the
 * rim that has to supply the contrast. The appearance has to be set before the card is built,
 * because the card takes its colour once, in its constructor.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>

#include "KeltoApp/Inspector/Rows/FinishSwatch.hpp"
#include "KeltoApp/Support/AppearanceScope.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ColorWell.hpp"

namespace kelto::app {
namespace {

// A control drawn on the inspector's card, as its form section paints it.
class Card {
public:
    // The control becomes a child of the card, which deletes it with itself, so the caller hands
    // over a bare pointer.
    explicit Card(QWidget* control) : card_(std::make_unique<QWidget>()) {
        QPalette colors = card_->palette();
        colors.setColor(QPalette::Window, Brand::sheet().resolved(colors));
        card_->setPalette(colors);
        card_->setAutoFillBackground(true);
        control->setParent(card_.get());
        control->resize(control->sizeHint());
        control->move(cardMargin, cardMargin);
        // The margin on both sides keeps a strip of card around the control; one 20 wide gives a
        // card 32 wide.
        card_->resize(control->width() + 2 * cardMargin, control->height() + 2 * cardMargin);
    }

    // The strongest contrast any drawn pixel has with the card: the rim
    // alone when the control's colour is close to the card's.
    double strongestContrast() const {
        const QImage drawn = card_->grab().toImage();
        const RGBColor card = rgbColor(card_->palette().color(QPalette::Window));
        // A ratio of 1 means no difference, so a control that blends in entirely returns 1 and
        // fails the test.
        double strongest = 1;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                strongest = std::max(strongest, rgbColor(drawn.pixelColor(x, y)).contrast(card));
            }
        }
        return strongest;
    }

private:
    static constexpr int cardMargin = 6;
    std::unique_ptr<QWidget> card_;
};

QWidget* well(const QColor& color) {
    auto* made = new ColorWell(ColorTarget{"color", "headline"});
    made->setColor(color);
    return made;
}

TEST(SwatchRim, ASwatchOrWellAsDarkOrAsLightAsItsCardStillShowsItsEdge) {
    struct Case {
        const char* name;
        AppearanceSetting appearance;
        // A factory rather than a widget, so that the control is made inside the loop under its
        // case's appearance.
        std::function<QWidget*()> control;
    };
    const Case cases[] = {
        {"the black finish in dark", AppearanceSetting::dark,
         [] { return new FinishSwatch("black"); }},
        {"the flat black finish in dark", AppearanceSetting::dark,
         [] { return new FinishSwatch("flat-black"); }},
        {"the silver finish in light", AppearanceSetting::light,
         [] { return new FinishSwatch("silver"); }},
        {"a black colour well in dark", AppearanceSetting::dark, [] { return well(Qt::black); }},
        {"a near-black colour well in dark", AppearanceSetting::dark,
         [] { return well(QColor("#15181E")); }},
        {"a white colour well in light", AppearanceSetting::light, [] { return well(Qt::white); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const testing::AppearanceScope appearance(test.appearance);
        const Card card(test.control());
        EXPECT_GE(card.strongestContrast(), 3.0);
    }
}

}  // namespace
}  // namespace kelto::app
