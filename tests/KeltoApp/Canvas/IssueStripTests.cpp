/*
 * Tests how a strip turns a slide's issues into at most two rows plus a line counting the rest,
 * and what each row lets the user do. Some tests build a strip on its own over the fixture's
 * bridge, click a row's buttons and read the outcome from the shared model. Others show a whole
 * canvas area, let the renderer complete, and then use the strip inside its stage. Layout tests
 * compare widget geometry, so a strip has to be shown before it is measured, and posted layout
 * requests delivered where rows are replaced on a visible stage.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <map>
#include <string>
#include <vector>

#include "KeltoApp/Canvas/CanvasArea.hpp"
#include "KeltoApp/Canvas/IssueStrip.hpp"
#include "KeltoApp/Canvas/SlideStage.hpp"
#include "KeltoApp/Support/AppearanceScope.hpp"
#include "KeltoApp/Support/EditorGolden.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "StageFixture.hpp"
#include "TestSupport/RefusedSVG.hpp"

namespace kelto::testing {
namespace {

using app::IssueRow;
using app::IssueStrip;
using Mode = app::ProjectModel::Mode;
using Severity = Issue::Severity;

// Without an element the row cannot select anything, and without a colour it offers no colour fix,
// so leaving out the last two arguments gives the plainest row. The three fields passed as nullopt
// play no part in these tests.
Issue stripIssue(Severity severity, std::string code, std::string message,
                 std::optional<std::string> element = std::nullopt,
                 std::optional<std::string> color = std::nullopt) {
    return Issue(severity, std::move(code), std::move(message), std::nullopt, std::nullopt,
                 std::nullopt, std::move(element), std::move(color));
}

// Strips made here refer to the fixture's bridge, so each must be destroyed before the fixture is;
// a unique_ptr local to the test body sees to that.
class IssueStripTest : public StageFixture {
protected:
    std::unique_ptr<IssueStrip> makeStrip(std::vector<Issue> issues) {
        auto made = std::make_unique<IssueStrip>(*bridge, runtime);
        made->resize(560, 120);
        made->setIssues(std::move(issues));
        // Shown before it is returned, because a child's isVisible() is false while its window is
        // hidden.
        made->show();
        return made;
    }
    // The full identifier of the element on the hero slide. Issues name their element in this form
    // and selectedElement() returns it, while a board's textColors map uses the bare "headline" as
    // its key.
    std::string headline() const { return uid(EditorDesign::hero, "headline"); }
};

// The same issue is repeated on purpose: duplicates are not merged, so five equal issues give two
// rows and "3 more". An empty list is valid and gives neither rows nor a line.
TEST_F(IssueStripTest, TwoRowsAtMostAndALineCountingTheRest) {
    const Issue one = stripIssue(Severity::warning, "text.contrast", "Low contrast.");
    struct Case {
        std::size_t count;
        std::size_t rows;
        QString more;  // empty: no line
    };
    for (const Case& c : std::vector<Case>{{0, 0, ""},
                                           {1, 1, ""},
                                           {2, 2, ""},
                                           {3, 2, "1 more. Run lint for the full list."},
                                           {5, 2, "3 more. Run lint for the full list."}}) {
        auto strip = makeStrip(std::vector<Issue>(c.count, one));
        EXPECT_EQ(strip->rows().size(), c.rows) << c.count;
        // moreLine() is null when nothing is left over. The null QString used in its place
        // compares equal to the empty text in the table.
        EXPECT_EQ(strip->moreLine() ? strip->moreLine()->text() : QString(), c.more) << c.count;
    }
}

// The key holds one string for each row shown, its code directly followed by its message, as in
// "a.one" and "First." giving "a.oneFirst.". Issues past the second row are left out of it.
TEST_F(IssueStripTest, OnlyAChangeAmongTheFirstTwoRowsAnimates) {
    const Issue a = stripIssue(Severity::error, "a.one", "First.");
    const Issue b = stripIssue(Severity::info, "b.two", "Second.");
    const Issue c = stripIssue(Severity::info, "c.three", "Third.");
    auto strip = makeStrip({a, b, c});
    const std::vector<std::string> key = strip->changeKey();
    EXPECT_EQ(key, (std::vector<std::string>{"a.oneFirst.", "b.twoSecond."}));
    // Only the third issue differs, and it has no row, so the key must stay the same.
    strip->setIssues({a, b, b});
    EXPECT_EQ(strip->changeKey(), key);
    // Now the first row changes from a to c, which must change the key even though the second row
    // is still b.
    strip->setIssues({c, b, a});
    EXPECT_NE(strip->changeKey(), key);
}

TEST_F(IssueStripTest, ARowWithoutAnElementIsNotSelectableButKeepsItsQuickFixes) {
    const Issue capture = stripIssue(Severity::error, "capture.missing", "No screenshot here.");
    auto strip = makeStrip({capture});
    IssueRow& row = *strip->rows().front();
    EXPECT_FALSE(row.mainButton().isEnabled());
    EXPECT_EQ(row.mainButton().toolTip(), "No screenshot here.");
    // The event is sent straight to the row, so the test does not depend on where the real pointer
    // is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&row, &enter);
    EXPECT_FALSE(row.showsHover());

    ASSERT_NE(row.screenshotButton(), nullptr);
    EXPECT_EQ(row.screenshotButton()->text(), "Choose…");
    EXPECT_EQ(row.screenshotButton()->toolTip(), "Choose a screenshot for this phone");
    ui.choose(std::nullopt);
    // Starting from the overview makes the last expectation meaningful: the mode can be slide
    // again only because the click changed it.
    model->setMode(Mode::overview);
    row.screenshotButton()->click();
    EXPECT_EQ(ui.fileRequests().size(), 1u);
    EXPECT_EQ(model->mode(), Mode::slide);
}

// The counterpart of the test above: with an element the main button is enabled, its tooltip
// offers the selection instead of repeating the message, and the row reacts to hover.
TEST_F(IssueStripTest, ASelectableRowSelectsItsElementInSlideMode) {
    auto strip = makeStrip({stripIssue(Severity::warning, "text.small", "Small.", headline())});
    IssueRow& row = *strip->rows().front();
    EXPECT_TRUE(row.mainButton().isEnabled());
    EXPECT_EQ(row.mainButton().toolTip(), "Select it");
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&row, &enter);
    EXPECT_TRUE(row.showsHover());

    model->setMode(Mode::overview);
    row.mainButton().click();
    EXPECT_EQ(model->mode(), Mode::slide);
    EXPECT_EQ(model->selectedElement(), headline());
}

// The label depends on the project's other locales. With en-US and de-DE the word English is
// enough; with en-US and en-GB it would fit both, so the region is added.
TEST_F(IssueStripTest, TheLanguageToAddIsNamedAloneOrWithItsRegion) {
    struct Case {
        std::vector<std::string> locales;
        QString label;
    };
    const std::vector<Case> cases = {
        {{"en-US", "de-DE"}, "Add English…"},
        {{"en-US", "en-GB"}, "Add English (United States)…"},
    };
    for (const Case& c : cases) {
        Project project = model->project();
        project.locales = c.locales;
        model->setProject(project);
        model->setLocale("en-US");
        // Made after the model has its locales and current locale, since the button's label is
        // derived from them.
        auto strip = makeStrip({stripIssue(Severity::warning, "capture.locale", "Missing.")});
        ASSERT_NE(strip->rows().front()->screenshotButton(), nullptr);
        EXPECT_EQ(strip->rows().front()->screenshotButton()->text(), c.label);
    }
    // A code that no screenshot can fix gets an empty label, even when a language name is passed
    // in.
    EXPECT_TRUE(IssueRow::screenshotLabel("text.contrast", "English").isEmpty());
}

TEST_F(IssueStripTest, TheLanguageToAddFollowsAnOutsideEditOfTheProjectsLanguages) {
    Project project = model->project();
    project.locales = {"en-US", "de-DE"};
    model->setProject(project);
    model->setLocale("en-US");
    const std::vector<Issue> issues = {stripIssue(Severity::warning, "capture.locale", "Missing.")};
    auto strip = makeStrip(issues);
    ASSERT_NE(strip->rows().front()->screenshotButton(), nullptr);
    EXPECT_EQ(strip->rows().front()->screenshotButton()->text(), "Add English…");

    // Another English makes the region part of the name. The stage hands
    // the strip the slide's findings again on every change of the project.
    project.locales.push_back("en-GB");
    model->show(project);
    strip->setIssues(issues);
    // The row is fetched again instead of kept from before, since setIssues() may replace the
    // rows. The issues are equal to the earlier ones, so the label must be refreshed even when the
    // list itself has not changed.
    ASSERT_NE(strip->rows().front()->screenshotButton(), nullptr);
    EXPECT_EQ(strip->rows().front()->screenshotButton()->text(), "Add English (United States)…");
}

// Lets the layouts and the scroll view place what changed.
void settle() {
    // Handling one layout request can post another for a nested widget, hence several rounds. Only
    // layout requests are delivered; other posted events stay queued.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

// The result is in the ancestor's coordinates and is not clipped, so a widget scrolled out of view
// lies outside the ancestor's rect() and fails a contains() check. The ancestor must really be a
// parent of the widget, at some level, for mapTo() to work.
QRect placedIn(const QWidget& widget, const QWidget& ancestor) {
    return {widget.mapTo(&ancestor, QPoint(0, 0)), widget.size()};
}

// Whether the strip paints a scroll bar.
bool showsScrollBar(const IssueStrip& strip) {
    // isVisible() also depends on the parents, so for a strip not yet shown the answer is false
    // whatever its rows need.
    for (const QScrollBar* bar : strip.findChildren<QScrollBar*>()) {
        if (bar->isVisible()) {
            return true;
        }
    }
    return false;
}

// What shows of the rows: the scroll view's viewport, or the strip itself
// where the rows sit in it directly.
QWidget& shownArea(IssueStrip& strip) {
    if (auto* scroll = strip.findChild<QScrollArea*>()) {
        return *scroll->viewport();
    }
    return strip;
}

// What the strip paints, not what it holds: QLabel::text() is whole also
// when the label is too small to paint it. Each message has the height and
// width its words need and half its row at least, each button its own
// size, all inside their row, and every row can be scrolled into view.
void expectWhollyShown(IssueStrip& strip) {
    QWidget& shown = shownArea(strip);
    if (auto* scroll = strip.findChild<QScrollArea*>()) {
        // A bar exactly when the rows need more height than the box has.
        EXPECT_EQ(showsScrollBar(strip), scroll->widget()->height() > shown.height());
    }
    for (IssueRow* row : strip.rows()) {
        SCOPED_TRACE(row->issue().message);
        const QLabel& message = row->mainButton().message();
        EXPECT_EQ(message.text().toStdString(), row->issue().message);
        // heightForWidth() gives the height the wrapped text needs at the label's present width; a
        // smaller label would cut off its last lines.
        EXPECT_LE(message.heightForWidth(message.width()), message.height());
        // The height of 10000 leaves the text free to wrap as often as it needs. Wrapping happens
        // between words, so one long unbroken piece, such as part of a path, can still be wider
        // than the label, which the next check catches.
        const QRect words = message.fontMetrics().boundingRect(
            QRect(0, 0, message.width(), 10000), Qt::TextWordWrap, message.text());
        EXPECT_LE(words.width(), message.width());
        const QRect inRow = placedIn(message, *row);
        EXPECT_TRUE(row->rect().contains(inRow));
        // Within the row's padding of 12 on each side.
        EXPECT_GE(2 * row->mainButton().width(), row->width() - 24);
        // Either button may be missing, as a row has only the quick fixes its issue allows.
        for (const QPushButton* button : {row->screenshotButton(), row->colorButton()}) {
            if (button == nullptr) {
                continue;
            }
            EXPECT_GE(button->width(), button->sizeHint().width());
            EXPECT_TRUE(row->rect().contains(placedIn(*button, *row)));
            EXPECT_FALSE(placedIn(*button, *row).intersects(inRow));
        }
        // Scrolling comes last for each row, and the position is read after settling. The row must
        // then lie wholly inside the viewport, so a row taller than the viewport fails too.
        if (auto* scroll = strip.findChild<QScrollArea*>()) {
            scroll->ensureWidgetVisible(row, 0, 0);
            settle();
        }
        EXPECT_TRUE(shown.rect().contains(placedIn(*row, shown)));
    }
}

// Rows that fit the strip's box are shown as they are, with no scroll bar
// beside them taking their room.
TEST_F(IssueStripTest, RowsThatFitShowNoScrollBar) {
    const Issue missing = stripIssue(Severity::error, "capture.missing",
                                     "This phone has no screenshot.");
    const Issue contrast =
        stripIssue(Severity::warning, "text.contrast",
                   "The headline is hard to read on this background.", headline(), "#1F2A44");
    const Issue longer = stripIssue(
        Severity::info, "text.long",
        "The subhead is long: at this size it takes three lines where the layout keeps room "
        "for two.");
    struct Case {
        const char* name;
        int width;
        std::vector<Issue> issues;
    };
    const std::vector<Case> cases = {
        {"one row", 560, {missing}},
        {"two rows and the line counting the rest", 560, {missing, contrast, longer}},
        {"a row of two lines", 420, {longer, missing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // As painted at once, before any event settles the layouts.
        auto strip = std::make_unique<IssueStrip>(*bridge, runtime);
        // The width varies by case, so the strip is built here instead of by makeStrip(), which
        // fixes it at 560.
        strip->resize(c.width, 120);
        strip->setIssues(c.issues);
        strip->show();
        EXPECT_FALSE(showsScrollBar(*strip));
        QWidget& shown = shownArea(*strip);
        for (const IssueRow* row : strip->rows()) {
            EXPECT_TRUE(shown.rect().contains(placedIn(*row, shown)));
            // The full width of the strip: a scroll bar beside the rows would make them narrower.
            EXPECT_EQ(row->width(), c.width);
        }
    }

    // On the stage, in the box it keeps under the board.
    model->setSelection(EditorDesign::creative);
    app::CanvasArea area(*bridge, runtime, renderer.service());
    area.resize(760, 560);
    area.show();
    renderer.completeAll();
    app::IssueStrip& strip = area.stage().issueStrip();
    strip.setIssues({missing, contrast, longer});
    EXPECT_FALSE(showsScrollBar(strip));
}

TEST_F(IssueStripTest, EveryRowShowsItsWholeSentenceOnANarrowAndAWideStage) {
    Project project = model->project();
    // Two Serbian locales make the language alone ambiguous, as the two English ones do above, so
    // the button's label grows long and competes with the message for the row's width.
    project.locales = {"en-US", "sr-Cyrl-RS", "sr-Latn-BA"};
    model->setProject(project);
    model->setLocale("sr-Latn-BA");
    // A package nine folders deep.
    const std::filesystem::path package =
        "/home/marija/Documents/Clients/Northwind Traders/Apps/Planner/Store/Release "
        "2026/Planner.kelto";
    // This issue names no element and the next one does, so both a disabled and a selectable row
    // are measured with a long path in the message.
    const Issue back = stripIssue(Severity::error, "image.refused",
                                  refusedSVGSentence(package / "art/back.svg"));
    const Issue logo = stripIssue(Severity::error, "image.refused",
                                  refusedSVGSentence(package / "art/logo.svg"), headline());
    const Issue locale = stripIssue(
        Severity::warning, "capture.locale",
        "No sr-Latn-BA screenshot for home.png yet; showing the sr-Cyrl-RS one.", headline());
    const Issue contrast =
        stripIssue(Severity::warning, "text.contrast",
                   "The headline is hard to read on this background: its contrast is 2.1:1, "
                   "and text this size needs 4.5:1.",
                   headline(), "#1F2A44");
    struct Case {
        const char* name;
        std::vector<Issue> issues;
    };
    const Case cases[] = {
        {"two refused pictures", {back, logo}},
        {"a long language to add", {locale, back, contrast}},
        {"a colour to fix", {contrast}},
    };
    struct Stage {
        const char* name;
        QSize size;
        int panelWidth;
    };
    // The narrow slot is 96 less than its area, 516 - 96 = 420. The wide one is 620, far less than
    // the 1304 the same margin would leave.
    const Stage stages[] = {{"a narrow stage", {516, 900}, 420},
                            {"a wide stage", {1400, 1600}, 620}};
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.name);
        app::CanvasArea area(*bridge, runtime, renderer.service());
        area.resize(stage.size);
        area.show();
        renderer.completeAll();
        // The measurements below are meant for these two widths, so the test stops if the slot has
        // another one.
        ASSERT_EQ(area.stage().issueSlot().width(), stage.panelWidth);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The same strip takes the cases one after another, so each also checks that new rows
            // replace the old ones properly.
            area.stage().issueStrip().setIssues(c.issues);
            settle();
            expectWhollyShown(area.stage().issueStrip());
        }
    }
}

TEST_F(IssueStripTest, FixAppliesAParsedColourAndSelectsTheElement) {
    model->setSelection(EditorDesign::hero);
    app::CanvasArea area(*bridge, runtime, renderer.service());
    area.resize(1000, 900);
    area.show();
    renderer.completeAll();
    // The hero slide needs a layout before the fix is tried, and it has one only once the renderer
    // has completed.
    ASSERT_TRUE(model->layout(EditorDesign::hero).has_value());

    // A colour that cannot be parsed gives no button at all, rather than one that would do
    // nothing.
    auto invalid = makeStrip(
        {stripIssue(Severity::warning, "text.contrast", "Low.", headline(), "not a colour")});
    EXPECT_EQ(invalid->rows().front()->colorButton(), nullptr);

    auto strip =
        makeStrip({stripIssue(Severity::warning, "text.contrast", "Low.", headline(), "#123456")});
    QPushButton* fix = strip->rows().front()->colorButton();
    ASSERT_NE(fix, nullptr);
    EXPECT_EQ(fix->text(), "Fix");
    EXPECT_EQ(fix->toolTip(), "Use #123456, the closest color of the same hue that passes");
    fix->click();
    EXPECT_EQ(model->selectedElement(), headline());
    const std::map<std::string, RGBColor> colors =
        model->project().board(EditorDesign::hero).value().textColors;
    // Checked first because at() throws on a missing key.
    ASSERT_TRUE(colors.contains("headline"));
    EXPECT_EQ(colors.at("headline"), RGBColor::fromHex("#123456"));
}

// The colour a label draws its text in, in its current state.
QString drawnInk(const QLabel& label) {
    // Without an explicit group, color() reads the palette's current one, so a disabled label
    // reports its disabled ink.
    return label.palette().color(label.foregroundRole()).name();
}

TEST_F(IssueStripTest, MessagesKeepTheInkOfTheAppearanceAlsoAfterALiveSwitch) {
    const AppearanceScope light(app::AppearanceSetting::light);
    auto strip = makeStrip(
        {stripIssue(Severity::error, "capture.missing", "No screenshot."),
         stripIssue(Severity::warning, "text.contrast", "Hard to read.", headline(), "#1F2A44"),
         stripIssue(Severity::info, "text.long", "Long.")});
    // Reads the strip anew on each call: the two rows' messages first, then the counting line. The
    // line exists only because there are three issues; with two, moreLine() would be null here.
    const auto inks = [&] {
        std::vector<QString> seen;
        for (const IssueRow* row : strip->rows()) {
            seen.push_back(drawnInk(row->mainButton().message()));
        }
        seen.push_back(drawnInk(*strip->moreLine()));
        return seen;
    };
    // The first row names no element and is disabled, yet not faint.
    EXPECT_EQ(inks(), (std::vector<QString>{"#14171d", "#14171d", "#4a515e"}));
    {
        const AppearanceScope dark(app::AppearanceSetting::dark);
        // Changes that reach the widgets as posted events must be delivered before the inks are
        // read. The same holds after the dark scope ends and the light one applies again.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(inks(), (std::vector<QString>{"#e8ebf0", "#e8ebf0", "#a3abb8"}));
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(inks(), (std::vector<QString>{"#14171d", "#14171d", "#4a515e"}));
}

// Three issues put two rows and the counting line in the picture, with a row that names no element
// above one that has an element and a colour. Changing these texts, their order or the size set in
// makeStrip() changes the image compared.
TEST_F(IssueStripTest, MatchesItsGolden) {
    auto strip = makeStrip(
        {stripIssue(Severity::error, "capture.missing", "This phone has no screenshot."),
         stripIssue(Severity::warning, "text.contrast",
                    "The headline is hard to read on this background.", headline(), "#1F2A44"),
         stripIssue(Severity::info, "text.long", "The subhead is long.")});
    EXPECT_TRUE(matchesEditorGolden(grabbed(*strip), "issue-strip"));
}

}  // namespace
}  // namespace kelto::testing
