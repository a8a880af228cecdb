/*
 * Feeds DemoDriver the way a script does: a test appends JSON lines to the actions file in the
 * fixture's package, calls poll() itself, then looks at the model, the undo history, the bridge's
 * signals or the report file. No test waits for a timer, so the checks can follow a poll at once.
 * The driver keeps its place in the file between polls, and one test can therefore feed it line
 * after line. Elements are named by uid, which is why a layout is recorded before any line runs.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <fstream>
#include <sstream>

#include "KeltoKit/Platform/Files/AtomicFile.hpp"

#include "TestSupport/FileContents.hpp"
#include "TestSupport/TemporaryFolder.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Shell/DemoDriver.hpp"
#include "KeltoApp/Support/EditorFixture.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto::app {
namespace {

using testing::EditorDesign;

// The last part must match the id that recordHeroLayout() gives its element, or lines with this
// uid find nothing.
const std::string headlineUID = "slide:" + std::string(EditorDesign::hero) + "/headline";

// A driver on the editor design with the hero slide selected and laid out,
// so that its headline can be named by uid; lines go to the actions file as
// a script appends them, and polls are called directly.
class DemoDriverTest : public testing::EditorFixture {
protected:
    // The driver member is already built when this body runs, so it has dealt with any old actions
    // file before the first test line.
    DemoDriverTest() {
        model->setSelection(EditorDesign::hero);
        recordHeroLayout();
    }

    // Stands in for composing the slide: the model gets a layout with one text element, under its
    // current target and locale. A test that changes the look calls this again, so that the layout
    // on record was made after the change.
    void recordHeroLayout() {
        ElementLayout headline;
        headline.owner = ElementOwner::slide(EditorDesign::hero);
        headline.id = "headline";
        headline.kind = ElementLayout::Kind::text;
        ComposedSlide composed;
        composed.slideID = EditorDesign::hero;
        composed.target = model->target(EditorDesign::hero);
        composed.locale = model->locale();
        composed.slideIDs = {EditorDesign::hero};
        composed.elements = {headline};
        model->record(composed);
    }

    std::filesystem::path actionsFile() const {
        return package.root() / DemoDriver::actionsFileName;
    }
    void append(const std::string& text) const {
        // The stream is a temporary: it is closed at the end of this statement, so the next poll
        // sees the whole text. Binary mode keeps a line feed a single byte on every platform.
        std::ofstream(actionsFile(), std::ios::app | std::ios::binary) << text;
    }
    // Appends the lines and polls once.
    void run(const std::string& lines) {
        // The text goes in as given. To have its last line performed, a caller must end it with a
        // line feed.
        append(lines);
        driver.poll();
    }
    // Removes the old report first, so that what is parsed was written by this poll. The uid is
    // put into the JSON unescaped and must hold no quotes or backslashes.
    nlohmann::json report(const std::string& uid = "") {
        std::filesystem::remove(package.root() / DemoDriver::reportFileName);
        run(uid.empty() ? "{\"action\":\"report\"}\n"
                        : "{\"action\":\"report\",\"uid\":\"" + uid + "\"}\n");
        return nlohmann::json::parse(AtomicFile::read(package.root() / DemoDriver::reportFileName));
    }
    // Reads the project's stored text and not the recorded layout, so it shows what an action
    // really changed.
    std::string headline(const std::string& locale = "en-US") const {
        return model->project().slides.front().headline.values.at(locale);
    }

    // The bridge and the undo stack belong to the base class, so they exist before the driver and
    // outlive it.
    DemoDriver driver{*bridge, &undo.stack()};
};

TEST_F(DemoDriverTest, OnlyCompleteLinesRunOnceInFileOrder) {
    run(R"({"action":"mode","type":"overview"})");
    EXPECT_EQ(model->mode(), ProjectModel::Mode::slide);  // waits for its line feed
    run("\n");
    EXPECT_EQ(model->mode(), ProjectModel::Mode::overview);
    // Moving the mode away exposes a repeat: performing the old line again would bring overview
    // back.
    model->setMode(ProjectModel::Mode::looks);
    driver.poll();
    EXPECT_EQ(model->mode(), ProjectModel::Mode::looks);  // performed once only

    // One poll performs both lines. In the reverse order the mode would end as overview.
    run("{\"action\":\"mode\",\"type\":\"overview\"}\n{\"action\":\"mode\",\"type\":\"looks\"}\n");
    EXPECT_EQ(model->mode(), ProjectModel::Mode::looks);
}

TEST_F(DemoDriverTest, LinesWrittenBeforeTheStartNeverRunAndAShrunkFileIsReadAnew) {
    std::filesystem::remove(actionsFile());
    append("{\"action\":\"mode\",\"type\":\"overview\"}\n");
    // Building a driver removes the file that is there, so the old line is gone before the first
    // poll.
    DemoDriver late(*bridge);
    EXPECT_FALSE(std::filesystem::exists(actionsFile()));
    late.poll();
    EXPECT_EQ(model->mode(), ProjectModel::Mode::slide);

    append("{\"action\":\"mode\",\"type\":\"overview\"}\n");
    late.poll();
    ASSERT_EQ(model->mode(), ProjectModel::Mode::overview);
    // The script starts the file again, shorter than what was read.
    AtomicFile::write(actionsFile(), "{\"action\":\"mode\"}\n");
    late.poll();
    EXPECT_EQ(model->mode(), ProjectModel::Mode::slide);
}

TEST_F(DemoDriverTest, LinesThatAreNoActionAreConsumedAndTheRestRun) {
    // Only the last of the seven lines is an action. Before it come an empty line, text that is
    // not JSON, an action that is a number, an object without an action, an unknown action and an
    // array; none of them may end the poll early.
    run("\n"
        "not json\n"
        "{\"action\":3}\n"
        "{\"type\":\"overview\"}\n"
        "{\"action\":\"fly\"}\n"
        "[\"mode\"]\n"
        "{\"action\":\"mode\",\"type\":\"overview\"}\n");
    EXPECT_EQ(model->mode(), ProjectModel::Mode::overview);
}

TEST_F(DemoDriverTest, ModeAndZoomFollowTheirTypes) {
    struct Case {
        const char* line;
        ProjectModel::Mode mode;
    };
    // A missing, unknown or null type falls back to slide.
    const Case modes[] = {
        {R"({"action":"mode","type":"overview"})", ProjectModel::Mode::overview},
        {R"({"action":"mode"})", ProjectModel::Mode::slide},
        {R"({"action":"mode","type":"looks"})", ProjectModel::Mode::looks},
        {R"({"action":"mode","type":"bogus"})", ProjectModel::Mode::slide},
        {R"({"action":"mode","type":null})", ProjectModel::Mode::slide},
    };
    for (const Case& c : modes) {
        SCOPED_TRACE(c.line);
        // Starting from overview, a case that expects slide or looks fails if its line does
        // nothing.
        model->setMode(ProjectModel::Mode::overview);
        run(std::string(c.line) + "\n");
        EXPECT_EQ(model->mode(), c.mode);
    }

    model->setMode(ProjectModel::Mode::slide);
    // There is no step above the last one, so zooming in from it must leave the scale as it is.
    model->setZoom(ProjectModel::zoomSteps.back());
    run("{\"action\":\"zoom\",\"type\":\"in\"}\n");
    EXPECT_EQ(model->zoomScale(), ProjectModel::zoomSteps.back());
    run("{\"action\":\"zoom\",\"scale\":2}\n");
    EXPECT_EQ(model->zooms().at(ProjectModel::Mode::slide), ProjectModel::Zoom::scale(2));
    // Asks only for less than 2, so the check does not depend on which step comes next.
    run("{\"action\":\"zoom\",\"type\":\"out\"}\n");
    EXPECT_LT(model->zoomScale(), 2);
    run("{\"action\":\"zoom\",\"type\":\"fit\"}\n");
    EXPECT_TRUE(model->zooms().at(ProjectModel::Mode::slide).isFit());
    // Fit is reported as the scale in effect, with two decimals.
    EXPECT_EQ(report()["zoom"], "1.00");
}

TEST_F(DemoDriverTest, TextIsSetForTheCurrentLocaleOnly) {
    // The line has no text for en-US, the current locale, so it changes neither language.
    run(R"({"action":"set-text","uid":")" + headlineUID + R"(","text":{"de-DE":"Nur Deutsch"}})" +
        "\n");
    EXPECT_EQ(headline("de-DE"), "Schneller schreiben");
    EXPECT_EQ(headline(), "Write faster");
    run(R"({"action":"set-text","uid":")" + headlineUID +
        R"(","text":{"en-US":"Write \u00e9ven faster","de-DE":"x"}})" + "\n");
    EXPECT_EQ(headline(), "Write \u00e9ven faster");
    EXPECT_EQ(headline("de-DE"), "Schneller schreiben");
    run(R"({"action":"set-text","uid":"slide:hero/nothing","text":{"en-US":"lost"}})"
        "\n");
    EXPECT_EQ(headline(), "Write \u00e9ven faster");
}

TEST_F(DemoDriverTest, UndoAndRedoActOnTheWindowsHistory) {
    run(R"({"action":"set-text","uid":")" + headlineUID + R"(","text":{"en-US":"Typed"}})" + "\n");
    ASSERT_EQ(headline(), "Typed");
    run("{\"action\":\"undo\"}\n");
    EXPECT_EQ(headline(), "Write faster");
    run("{\"action\":\"redo\"}\n");
    EXPECT_EQ(headline(), "Typed");
    // A window without a history offers nothing to undo.
    DemoDriver bare(*bridge);
    // Appended after bare is built, because building it removes the file, and without run(),
    // because the fixture's driver has a history and would undo the step.
    append("{\"action\":\"undo\"}\n");
    bare.poll();
    EXPECT_EQ(headline(), "Typed");
}

// An agent's call may move the selection between two lines of a script: the
// line still acts on the element it names.
TEST_F(DemoDriverTest, AnElementIsFoundOnItsOwnSlideWhateverIsSelected) {
    model->setSelection(EditorDesign::deviceTop);
    run(R"({"action":"set-text","uid":")" + headlineUID + R"(","text":{"en-US":"Moved on"}})" +
        "\n");
    EXPECT_EQ(headline(), "Moved on");
    EXPECT_EQ(report(headlineUID)["text"], "Moved on");
    // Acting on an element must not pull the selection over to its slide.
    EXPECT_EQ(model->selection(), EditorDesign::deviceTop);
}

TEST_F(DemoDriverTest, TheReportSaysTheStateAndWhoseTextAnElementShows) {
    const nlohmann::json plain = report();
    // The zoom is compared with itself: this pins the four keys and the other three values, but
    // not the scale.
    EXPECT_EQ(plain, (nlohmann::json{
                         {"focus", ""}, {"look", ""}, {"mode", "slide"}, {"zoom", plain["zoom"]}}));
    // An unknown uid adds nothing, so the report keeps its four keys and has neither shared nor
    // text.
    EXPECT_EQ(report("slide:hero/nothing").size(), 4u);
    const nlohmann::json base = report(headlineUID);
    EXPECT_EQ(base["shared"], "base");
    EXPECT_EQ(base["text"], "Write faster");

    // Within a look the text starts out as the one all looks share. The look-only action makes it
    // this look's own, and use-base-text takes that back.
    run(R"({"action":"show-look","uid":"bold"})"
        "\n");
    recordHeroLayout();
    const nlohmann::json inLook = report(headlineUID);
    EXPECT_EQ(inLook["look"], "bold");
    EXPECT_EQ(inLook["shared"], "all looks");
    run(R"({"action":"look-only","uid":")" + headlineUID + "\"}\n");
    EXPECT_EQ(report(headlineUID)["shared"], "this look");
    run(R"({"action":"use-base-text","uid":")" + headlineUID + "\"}\n");
    EXPECT_EQ(report(headlineUID)["shared"], "all looks");

    // An empty uid leaves the look: the model then holds no variant at all, not one with an empty
    // name.
    run(R"({"action":"show-look","uid":""})"
        "\n");
    EXPECT_FALSE(model->variantID().has_value());
    // The fraction is cut off, not rounded: 2.9 gives position 2.
    run(R"({"action":"looks-focus","seconds":2.9})"
        "\n");
    EXPECT_EQ(report()["focus"], "2");
}

// A cloned package can carry a link where the driver puts its report: the
// report replaces the link in the package, and what it led to stays as it
// was.
TEST_F(DemoDriverTest, TheReportTakesThePlaceOfALinkThereAndNeverWritesThroughIt) {
    const testing::TemporaryFolder outside;
    testing::writeText(outside / "notes.txt", "my own notes\n");
    const std::filesystem::path place = package.root() / DemoDriver::reportFileName;
    std::filesystem::create_symlink(outside / "notes.txt", place);

    // Uses run() because report() would remove the link before the driver could meet it.
    run("{\"action\":\"report\"}\n");

    EXPECT_EQ(testing::contents(outside / "notes.txt"), "my own notes\n");
    EXPECT_FALSE(std::filesystem::is_symlink(place));
    EXPECT_EQ(nlohmann::json::parse(AtomicFile::read(place))["mode"], "slide");
}

TEST_F(DemoDriverTest, LooksFocusIgnoresPositionsNoSlideCanHave) {
    // 4294967296 is 2 to the 32nd, which would turn into position 0 if cut to 32 bits. The focus
    // is set to 1 before each value, so a wrongly accepted one shows.
    for (const char* seconds : {"1e300", "-1e300", "4294967296", "-1", "-2.5", "-2147483648"}) {
        SCOPED_TRACE(seconds);
        model->setLooksFocus(1);
        run(std::string(R"({"action":"looks-focus","seconds":)") + seconds + "}\n");
        EXPECT_EQ(model->looksFocus(), 1);
    }
    // Cutting the fraction goes toward zero, so -0.5 counts as position 0, while -1 and -2.5 above
    // are refused.
    run(R"({"action":"looks-focus","seconds":-0.5})"
        "\n");
    EXPECT_EQ(model->looksFocus(), 0);
    // Leaving the number out clears the focus, whereas a number out of range keeps it.
    run(R"({"action":"looks-focus"})"
        "\n");
    EXPECT_FALSE(model->looksFocus().has_value());
}

TEST_F(DemoDriverTest, DragsNeedTwoNumbersAndEachIsANewDrag) {
    // One number, three numbers and a missing uid: none of these makes a drag.
    run(R"({"action":"drag","uid":"u","to":[0.5]})"
        "\n"
        R"({"action":"drag","uid":"u","to":[0.5,0.5,0.5]})"
        "\n"
        R"({"action":"drag","to":[0.5,0.5]})"
        "\n");
    EXPECT_FALSE(model->demoDrag().has_value());

    run(R"({"action":"drag","uid":"u","to":[0.25,0.75]})"
        "\n");
    ASSERT_TRUE(model->demoDrag().has_value());
    // Copied, because the next drag replaces the one in the model.
    const ProjectModel::DemoDrag first = *model->demoDrag();
    EXPECT_EQ(first.uid, "u");
    EXPECT_EQ(first.to, (Point{0.25, 0.75}));
    EXPECT_EQ(first.seconds, 1.0);
    // Same uid and target as before, so the new id is what tells a repeated drag from the first.
    run(R"({"action":"drag","uid":"u","to":[0.25,0.75],"seconds":2})"
        "\n");
    EXPECT_NE(model->demoDrag()->id, first.id);
    EXPECT_EQ(model->demoDrag()->seconds, 2.0);
}

TEST_F(DemoDriverTest, ComponentsAreInsertedWithTheirTitleAndTheLibraryIsSteered) {
    QSignalSpy shown(bridge.get(), &ModelBridge::showLibraryRequested);
    QSignalSpy hidden(bridge.get(), &ModelBridge::hideLibraryRequested);
    QSignalSpy revealed(bridge.get(), &ModelBridge::revealComponent);
    // Component names are matched by case: callout is revealed and Callout is not, which leaves
    // one signal from two lines.
    run(R"({"action":"open-library"})"
        "\n"
        R"({"action":"reveal-component","type":"callout"})"
        "\n"
        R"({"action":"reveal-component","type":"Callout"})"
        "\n");
    EXPECT_EQ(shown.count(), 1);
    ASSERT_EQ(revealed.count(), 1);
    // The first front() is the signal's list of arguments, the second the argument itself.
    EXPECT_EQ(revealed.front().front().value<ComponentSpec::Kind>(), ComponentSpec::Kind::callout);

    const std::size_t before = model->project().slides.front().elements.size();
    // An unknown type inserts nothing and also leaves the library open; the request to hide it
    // comes with a component that was inserted.
    run(R"({"action":"insert-component","type":"sparkle"})"
        "\n");
    EXPECT_EQ(model->project().slides.front().elements.size(), before);
    EXPECT_EQ(hidden.count(), 0);
    run(R"({"action":"insert-component","type":"rating","text":{"en-US":"Loved by 10k"}})"
        "\n");
    ASSERT_EQ(model->project().slides.front().elements.size(), before + 1);
    const SlideElement& added = model->project().slides.front().elements.back();
    ASSERT_TRUE(added.component.has_value());
    EXPECT_EQ(added.component->type, ComponentSpec::Kind::rating);
    EXPECT_EQ(added.component->title->values.at("en-US"), "Loved by 10k");
    EXPECT_EQ(hidden.count(), 1);
}

TEST_F(DemoDriverTest, SelectingASlideClearsTheElementSelection) {
    run("{\"action\":\"select\",\"uid\":\"" + headlineUID + "\"}\n");
    // Asserted first, so that the check at the end shows a selection being cleared and not one
    // that was never made.
    ASSERT_EQ(model->selectedElement(), headlineUID);
    run(R"({"action":"select-slide","slide":"text-only"})"
        "\n");
    EXPECT_EQ(model->selection(), "text-only");
    EXPECT_FALSE(model->selectedElement().has_value());
}

TEST_F(DemoDriverTest, NoPollRunsInsideADialogOrAnotherPoll) {
    QDialog dialog;
    dialog.setModal(true);
    // Uses show(), which returns at once, so the test can poll while the dialog is modal.
    dialog.show();
    ASSERT_NE(QApplication::activeModalWidget(), nullptr);
    // The poll is held off without consuming the line, which is why the poll after closing still
    // performs it.
    run(R"({"action":"mode","type":"overview"})"
        "\n");
    EXPECT_EQ(model->mode(), ProjectModel::Mode::slide);
    dialog.close();
    driver.poll();
    EXPECT_EQ(model->mode(), ProjectModel::Mode::overview);

    // A line performed from inside a poll waits for the next one.
    bool inner = false;
    // The mode line makes the bridge emit fieldChanged while the outer poll is still running,
    // which lets the test call poll() from inside it. The inner flag limits this to one time.
    const QMetaObject::Connection reentry =
        QObject::connect(bridge.get(), &ModelBridge::fieldChanged, [&](Field field) {
            if (field == Field::mode && !inner) {
                inner = true;
                append(R"({"action":"select-slide"})"
                       "\n");
                // If this nested poll ran, select-slide without a slide would clear the selection.
                driver.poll();
                EXPECT_EQ(model->selection(), EditorDesign::hero);
            }
        });
    run(R"({"action":"mode","type":"looks"})"
        "\n");
    ASSERT_TRUE(inner);
    // The outer poll must not pick up the line either, although it was appended before that poll
    // ended.
    EXPECT_EQ(model->selection(), EditorDesign::hero);
    // The lambda refers to a local variable, and the bridge outlives this test body.
    QObject::disconnect(reentry);
    driver.poll();
    EXPECT_FALSE(model->selection().has_value());
}

}  // namespace
}  // namespace kelto::app
