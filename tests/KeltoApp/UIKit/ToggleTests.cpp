#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>

#include "KeltoApp/Support/AppearanceScope.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/FormSection.hpp"
#include "KeltoApp/UIKit/Toggle.hpp"

namespace kelto::app {
namespace {

// How far the drawing of the toggle strays from the sheet behind it, in
// grey levels: an empty box that does not stray cannot be seen.
int strayFromSheet(FormSection& section, Toggle& toggle) {
    const QImage drawn = section.grab().toImage();
    const int sheet = qGray(Brand::sheet().resolved(section.palette()).rgb());
    const QRect area(toggle.mapTo(&section, QPoint()), toggle.size());
    int most = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            most = std::max(most, std::abs(qGray(drawn.pixel(x, y)) - sheet));
        }
    }
    return most;
}

TEST(Toggle, AnEmptyBoxShowsOnAFormSheetInEitherAppearance) {
    for (const AppearanceSetting setting : {AppearanceSetting::light, AppearanceSetting::dark}) {
        SCOPED_TRACE(setting == AppearanceSetting::dark ? "dark" : "light");
        const testing::AppearanceScope appearance(setting);
        FormSection section(QStringLiteral("Stores"));
        auto* toggle = new Toggle;
        section.addRow(QStringLiteral("iPhone 6.9″"), toggle);
        section.resize(280, section.sizeHint().height());
        section.show();
        ASSERT_FALSE(toggle->isChecked());
        EXPECT_GE(strayFromSheet(section, *toggle), 60);
    }
}

}  // namespace
}  // namespace kelto::app
