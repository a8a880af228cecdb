/*
 * Drives a real settings dialog and checks what it shows, stores and paints: the appearance
 * choice, its fixed size on both tabs, and the legibility of its caption and radio buttons. The
 * fixture builds dialogs on one QSettings object, one fake runtime, one agent environment and the
 * palette the application had at the start. The application palette belongs to the whole process,
 * so a test that changes it relies on the fixture to put it back. New palettes reach widgets
 * through the event queue, so the tests flush posted events before they read a widget's colours.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <algorithm>

#include "AgentEnvironmentFixture.hpp"
#include "KeltoApp/DocumentSupport/FakeRuntime.hpp"
#include "KeltoApp/Shell/ConnectAgentPanel.hpp"
#include "KeltoApp/Shell/SettingsDialog.hpp"
#include "KeltoApp/Support/AppearanceScope.hpp"
#include "KeltoApp/Support/ShellFixtures.hpp"
#include "KeltoApp/UIKit/Brand.hpp"

namespace kelto::app {
namespace {

class SettingsDialogTest : public ::testing::Test {
protected:
    SettingsDialogTest() { testing::forgetShellSettings(); }
    // This body runs while the members are still alive, so the captured palette can be put back.
    // Flushing the queue here keeps the palette change from being delivered in the middle of the
    // next test.
    ~SettingsDialogTest() override {
        QApplication::setPalette(platform);
        QCoreApplication::sendPostedEvents();
    }

    // Makes a new dialog per call, so a test must store its settings before calling this to see
    // them picked up.
    std::unique_ptr<SettingsDialog> dialog() {
        return std::make_unique<SettingsDialog>(settings, platform, runtime, world.environment());
    }

    // Taken before a test can change the palette. It is both what the System choice must bring
    // back and what the destructor restores.
    const QPalette platform = QApplication::palette();
    // A QSettings cannot be copied, so the dialog works with this very object and the tests read
    // its writes back without a sync.
    QSettings settings{QSettings::NativeFormat, QSettings::UserScope, "Kelto", "Kelto"};
    testing::AgentEnvironmentFixture world;
    testing::FakeRuntime runtime;
};

TEST_F(SettingsDialogTest, TheStoredAppearanceIsPickedAndAnythingElseIsTheSystems) {
    struct Case {
        const char* stored;  // none: no value
        AppearanceSetting shown;
    };
    // The last row pins that the match is case-sensitive: with "DARK" stored, the System button is
    // checked, just as with no value.
    const Case cases[] = {{nullptr, AppearanceSetting::system},
                          {"light", AppearanceSetting::light},
                          {"dark", AppearanceSetting::dark},
                          {"DARK", AppearanceSetting::system}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        // Without this the row that stores nothing could see a value left from before.
        settings.remove("appearance");
        if (c.stored) {
            settings.setValue("appearance", c.stored);
        }
        const auto shown = dialog();
        EXPECT_TRUE(shown->appearanceButton(c.shown).isChecked());
        EXPECT_EQ(shown->appearanceButton(AppearanceSetting::system).text(), "System");
        // Showing the stored value applies nothing.
        EXPECT_EQ(QApplication::palette(), platform);
    }
}

TEST_F(SettingsDialogTest, PickingDarkTurnsOpenWindowsDarkAtOnceAndSystemRestoresTheStart) {
    // A plain window with no palette of its own, so it follows the application's.
    QWidget window;
    window.show();
    const auto shown = dialog();
    shown->show();
    shown->appearanceButton(AppearanceSetting::dark).click();
    EXPECT_EQ(settings.value("appearance").toString(), "dark");
    EXPECT_TRUE(Brand::isDark(QApplication::palette()));
    // Qt hands the application's new palette to its windows through the
    // event queue, as the editor's loop does before it draws again.
    QCoreApplication::sendPostedEvents();
    // The brand colour is looked up in the window's own palette, which proves that the change
    // arrived there and not just in the application.
    EXPECT_EQ(Brand::paper().resolved(window.palette()).name(), "#101318");

    shown->appearanceButton(AppearanceSetting::system).click();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(settings.value("appearance").toString(), "system");
    EXPECT_EQ(QApplication::palette(), platform);
    // This light shade also shows that the tests start from a light platform palette.
    EXPECT_EQ(Brand::paper().resolved(window.palette()).name(), "#eef0f3");
}

TEST_F(SettingsDialogTest, BothTabsKeepTheFixedSize) {
    const auto shown = dialog();
    shown->show();
    EXPECT_EQ(shown->objectName(), "settings");
    ASSERT_EQ(shown->tabs().count(), 2);
    EXPECT_EQ(shown->tabs().tabText(0), "General");
    EXPECT_EQ(shown->tabs().tabText(1), "Agents");
    EXPECT_EQ(shown->size(), QSize(520, 330));
    shown->tabs().setCurrentIndex(1);
    EXPECT_EQ(shown->size(), QSize(520, 330));
    EXPECT_FALSE(shown->agentPanel().isCompact());
    // A widget on a hidden tab page is not visible, so this holds only after the switch to the
    // second tab.
    EXPECT_TRUE(shown->agentPanel().isVisible());
}

// The WCAG contrast of a label's text on the window it is drawn on.
double textContrast(const QLabel& label) {
    // Asking the label for its foreground role measures the colour it really paints with, even if
    // it does not use the default text role.
    const QPalette& colors = label.palette();
    return rgbColor(colors.color(label.foregroundRole()))
        .contrast(rgbColor(colors.color(QPalette::Window)));
}

TEST_F(SettingsDialogTest, TheAppearanceCaptionIsWholeAndReadableInEitherAppearance) {
    struct Case {
        AppearanceSetting built;
        AppearanceSetting shown;
    };
    // The first two rows build and show the dialog in one appearance. The last two switch it while
    // it is open, which catches colours fixed at construction.
    const Case cases[] = {{AppearanceSetting::light, AppearanceSetting::light},
                          {AppearanceSetting::dark, AppearanceSetting::dark},
                          {AppearanceSetting::light, AppearanceSetting::dark},
                          {AppearanceSetting::dark, AppearanceSetting::light}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.built) << " shown as " << int(c.shown));
        const testing::AppearanceScope built(c.built);
        const auto shown = dialog();
        shown->show();
        // Locals end in reverse order: this scope first, then the dialog, then the scope it was
        // built in.
        const testing::AppearanceScope switched(c.shown);
        QCoreApplication::sendPostedEvents();
        const QLabel& note = shown->appearanceNote();
        // The rectangle has the label's own width, so the text wraps as it does on screen; 1000 is
        // just height to spare.
        const QRect needed = note.fontMetrics().boundingRect(QRect(0, 0, note.width(), 1000),
                                                             Qt::TextWordWrap, note.text());
        EXPECT_GE(note.height(), needed.height());
        // The text rectangle above leaves out the label's margins, which heightForWidth takes into
        // account.
        EXPECT_GE(note.height(), note.heightForWidth(note.width()));
        // WCAG asks for at least 4.5:1 for text of normal size.
        EXPECT_GE(textContrast(note), 4.5);
    }
}

// The strongest contrast any pixel of an unchecked radio button's circle has
// with the window around it: its boundary must reach 3:1.
TEST_F(SettingsDialogTest, AnUncheckedAppearanceButtonStandsOutFromTheWindowInEitherAppearance) {
    for (const AppearanceSetting setting : {AppearanceSetting::light, AppearanceSetting::dark}) {
        SCOPED_TRACE(::testing::Message() << "appearance " << int(setting));
        const testing::AppearanceScope appearance(setting);
        const auto shown = dialog();
        shown->show();
        QCoreApplication::sendPostedEvents();
        // The button opposite to the current appearance is the one left unchecked: in light, the
        // Dark button is measured.
        QRadioButton& button =
            shown->appearanceButton(setting == AppearanceSetting::light ? AppearanceSetting::dark
                                                                        : AppearanceSetting::light);
        ASSERT_FALSE(button.isChecked());
        QStyleOptionButton option;
        // The style works out the indicator's place from the widget's rectangle and state, so the
        // option must be filled in first.
        option.initFrom(&button);
        const QRect circle =
            button.style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, &button);
        ASSERT_FALSE(circle.isEmpty());
        const QImage drawn = button.grab().toImage();
        const RGBColor window = rgbColor(button.palette().color(QPalette::Window));
        // 1 is the contrast of a colour with itself, the lowest there is, so a circle that cannot
        // be seen stays at 1 and fails.
        double strongest = 1;
        // QRect's bottom and right are the last row and column inside it, hence the inclusive
        // loops.
        for (int y = circle.top(); y <= circle.bottom(); ++y) {
            for (int x = circle.left(); x <= circle.right(); ++x) {
                strongest = std::max(strongest, rgbColor(drawn.pixelColor(x, y)).contrast(window));
            }
        }
        EXPECT_GE(strongest, 3.0);
    }
}

}  // namespace
}  // namespace kelto::app
