/*
 * Checks that a button made from a symbol shows an icon and no text, and that its help text serves
 * as both tooltip and accessible name.
 */
#include <gtest/gtest.h>

#include <QToolButton>
#include <memory>

#include "KeltoApp/UIKit/SymbolButton.hpp"

namespace kelto::app {
namespace {

TEST(SymbolButton, ShowsOnlyItsSymbolAndIsNamedByItsHelp) {
    for (const char* symbol : {"trash", "minus.circle"}) {
        SCOPED_TRACE(symbol);
        // The button has no parent here, so the test owns it.
        const std::unique_ptr<QToolButton> button(symbolOnlyButton(symbol, "Delete This Look"));
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_TRUE(button->text().isEmpty());
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        EXPECT_EQ(button->toolTip(), "Delete This Look");
        EXPECT_EQ(button->accessibleName(), "Delete This Look");
    }
}

}  // namespace
}  // namespace kelto::app
