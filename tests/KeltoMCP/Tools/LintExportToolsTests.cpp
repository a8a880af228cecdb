/*
 * Calls the lint and export tools on packages built from a Project and checks the reply text, the
 * JSON beside it, the PNG files on disk and the progress reports. Most tests start from smallSet,
 * which exports one file, so the expected counts follow from the slides, locales and looks a test
 * adds. editRaw changes project.json between two calls, and the next call is expected to see the
 * change. The tests about waiting steer the order of events from inside progress callbacks, with
 * promises or with a lock on the folder's lock file, and not with sleeps.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/Files/FileDescriptor.hpp"
#include "KeltoKit/Store/ProjectLock.hpp"

#include "KeltoMCP/Tools/LintExportTools.hpp"
#include "KeltoMCP/Tools/ToolFixtures.hpp"
#include "TestSupport/RefusedSVG.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using testing::PackageBench;
using testing::ProgressLog;
using testing::ProgressReport;
using testing::projectWith;
using testing::slideWith;
using ::testing::StartsWith;
using testing::textOf;

// Both tools are built during static initialization, before main runs, so building one must not
// depend on a global of another source file being ready.
const mcp::KeltoTool lint = mcp::lintTool();
const mcp::KeltoTool exportSet = mcp::exportTool();

// One slide on the Play phone in one locale: the cheapest set to export.
Project smallSet() {
    // An export writes one file per slide, target and locale, so this set gives 1 x 1 x 1 = 1
    // file. Tests that add to it multiply from there.
    Project project = projectWith({slideWith("intro", "Plan your week")});
    project.targets = {"play.phone"};
    return project;
}

std::vector<fs::path> filesUnder(const fs::path& folder) {
    std::vector<fs::path> files;
    // The iterator throws for a folder that isn't there, and a refused export may never have made
    // one. An empty list lets a test ask whether nothing was written in either case.
    if (!fs::exists(folder)) {
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Only pictures count, so another kind of file beside them doesn't change the numbers. The
        // iterator promises no order: callers compare the size, or look at an entry only when
        // there is exactly one.
        if (entry.is_regular_file() && entry.path().extension() == ".png") {
            files.push_back(entry.path());
        }
    }
    return files;
}

// Edits project.json by hand, as a user might, past the store's checks.
void editRaw(const fs::path& root, const std::function<void(json&)>& edit) {
    // The edit works on plain JSON and never goes through Project, so a misspelled field or an id
    // that climbs out of its folder reaches the file as written.
    json raw = json::parse(AtomicFile::read(root / "project.json"));
    edit(raw);
    AtomicFile::write(root / "project.json", raw.dump());
}

TEST(Lint, CountsWhatItFindsAndPutsUnknownFieldsFirst) {
    // The small set may have findings of its own, so the first call sets the baseline and the
    // second is held to exactly one more.
    const PackageBench package(smallSet());
    const std::vector<mcp::ContentItem> clean = package.call(lint, json::object());
    const std::vector<Issue> found = testing::issuesOf(clean);
    EXPECT_EQ(textOf(clean[0]),
              found.empty() ? "No issues." : std::to_string(found.size()) + " issue(s).");

    // The real headline stays beside the misspelled one, so the unknown field is the only new
    // finding.
    editRaw(package.root(), [](json& raw) { raw["slides"][0]["headlin"] = "Typo"; });
    const std::vector<mcp::ContentItem> typo = package.call(lint, json::object());
    const std::vector<Issue> issues = testing::issuesOf(typo);
    ASSERT_EQ(issues.size(), found.size() + 1);
    EXPECT_EQ(issues.front().code, "schema.unknown");
    // The field sits in the first slide, yet the finding carries no slide id.
    EXPECT_EQ(issues.front().slide, std::nullopt);
    EXPECT_EQ(textOf(typo[0]), std::to_string(issues.size()) + " issue(s).");
}

TEST(Lint, OneFindingIsCounted) {
    // With no slides there is a single finding. Its count keeps the fixed "issue(s)" even for one,
    // unlike removedNote, which picks singular or plural.
    Project project = projectWith({});
    project.targets = {"play.phone"};
    const PackageBench package(project);
    const std::vector<mcp::ContentItem> items = package.call(lint, json::object());
    EXPECT_EQ(textOf(items[0]), "1 issue(s).");
    EXPECT_EQ(testing::issueCodes(testing::issuesOf(items)),
              std::vector<std::string>{"slides.empty"});
}

// The agent hears of a drawing that would fail the export before it tries
// one, in the drawing's own words.
TEST(Lint, ARefusedDrawingTheSetShowsIsAnError) {
    // The drawing needs both steps: the file has to lie in the package, and a slide has to show it
    // as its background.
    const PackageBench package(smallSet());
    testing::writeRefusedSVG(package.root() / "art/laughs.svg");
    editRaw(package.root(), [](json& raw) {
        raw["slides"][0]["background"] = {{"image", "art/laughs.svg"}};
    });
    const std::vector<Issue> issues = testing::issuesOf(package.call(lint, json::object()));
    // The search compares only the code, since other findings may come before this one. The
    // assertion that follows guards the dereference of the iterator.
    const auto refused = std::ranges::find(issues, "image.refused", &Issue::code);
    ASSERT_NE(refused, issues.end());
    // The whole issue is compared, so the severity, the sentence with the full path and the slide
    // id are all fixed here.
    EXPECT_EQ(*refused,
              Issue(Issue::Severity::error, "image.refused",
                    testing::refusedSVGSentence(package.root() / "art/laughs.svg"), "intro"));
}

// The answer names a finding's slide as its message names the id: a
// hundred kilobytes of id come back as a few hundred characters, and a
// character that reorders text comes back as an escape.
TEST(Lint, AnswersRepeatHostileIdsShort) {
    const PackageBench package(smallSet());
    // U+202E takes three bytes in UTF-8, which makes the id 100,003 bytes long. The control
    // character comes first so that it falls inside the part of the id that is kept.
    const std::string huge = "\u202E" + std::string(100000, 'x');
    editRaw(package.root(), [&](json& raw) { raw["slides"][0]["id"] = huge; });
    const std::vector<mcp::ContentItem> items = package.call(lint, json::object());
    const std::string answer = textOf(items.at(1));
    EXPECT_EQ(answer.find("\u202E"), std::string::npos);
    const std::vector<Issue> issues = testing::issuesOf(items);
    ASSERT_FALSE(issues.empty());
    // The bound grows with the number of findings. Three findings may take up to 6,000 bytes,
    // while a single id repeated in full would already take 100,000.
    EXPECT_LT(answer.size(), 2000 * issues.size());
    // Some findings have no slide, so the first one that names a slide is looked for.
    const auto named =
        std::ranges::find_if(issues, [](const Issue& issue) { return issue.slide.has_value(); });
    ASSERT_NE(named, issues.end());
    // 256 characters of the id survive: the control character, written out as an escape, and 255
    // times x. The ellipsis marks the cut.
    EXPECT_EQ(*named->slide, "\\u{202E}" + std::string(255, 'x') + "\u2026");
}

TEST(Lint, APackageThatDoesNotLoadFails) {
    const PackageBench package(smallSet());
    // One package serves both halves, because the second call has to notice that the file is gone
    // by then. Broken JSON and a missing file are told apart by their messages.
    AtomicFile::write(package.root() / "project.json", "{");
    EXPECT_EQ(package.failure(lint, json::object()).kind, KeltoError::Kind::invalid);
    fs::remove(package.root() / "project.json");
    EXPECT_THAT(package.failure(lint, json::object()).message, StartsWith("No project at "));
}

TEST(RemovedNote, CountsTheFilesWithThePluralRule) {
    // With nothing removed the note is empty, and otherwise it begins with a space, so it can be
    // put straight after a sentence without a check.
    EXPECT_EQ(mcp::removedNote({}), "");
    EXPECT_EQ(mcp::removedNote({.removed = {"/a"}}),
              " Removed 1 file an earlier export wrote that this one no longer produces.");
    EXPECT_EQ(mcp::removedNote({.removed = {"/a", "/b"}}),
              " Removed 2 files an earlier export wrote that this one no longer produces.");
}

TEST(Export, WritesTheBaseAndReportsFilesRemovedAndErrors) {
    Project project = smallSet();
    // Two slides on one target in one locale make two files, and at this size the export reports
    // no blocking issue.
    project.slides.push_back(slideWith("today"));
    const PackageBench package(project);
    const fs::path exports = package.root() / "exports";

    const std::vector<mcp::ContentItem> first = package.call(exportSet, json::object());
    const json summary = json::parse(textOf(first[1]));
    EXPECT_EQ(textOf(first[0]), "Wrote 2 files to " + exports.string() + ". No blocking issues.");
    EXPECT_EQ(summary["directory"], exports.string());
    EXPECT_EQ(filesUnder(exports).size(), 2u);

    // A subset leaves what lies outside it; an empty subset does nothing.
    const std::vector<mcp::ContentItem> none =
        package.call(exportSet, {{"targets", json::array()}});
    // An empty list means no targets, not the default of all of them. The two files of the first
    // export lie outside that subset and must survive it.
    EXPECT_EQ(textOf(none[0]), "Wrote 0 files to " + exports.string() + ". No blocking issues.");
    EXPECT_EQ(filesUnder(exports).size(), 2u);

    // Index 1 is the slide "today". The next full export writes only "intro", so one of the two
    // earlier files is left over and removed, and a set of one slide now has an error to report.
    editRaw(package.root(), [](json& raw) { raw["slides"].erase(1); });
    const std::vector<mcp::ContentItem> fewer = package.call(exportSet, json::object());
    EXPECT_EQ(textOf(fewer[0]),
              "Wrote 1 files to " + exports.string() +
                  ". Removed 1 file an earlier export wrote that this one no longer produces. 1 "
                  "error(s) to fix before upload.");
}

TEST(Export, TargetsNameCanvasesTooAndAnUnknownOneExportsNothing) {
    Project project = smallSet();
    // The creative's canvas can be named as a target although it isn't among the project's own
    // targets.
    project.creatives = {Creative{.canvas = "ios.header", .slide = slideWith("header", "Hi")}};
    const PackageBench package(project);
    const fs::path exports = package.root() / "exports";

    // The valid target comes before the unknown one, so an empty folder shows that the whole list
    // is checked before the first file is written.
    const testing::ToolFailure unknown =
        package.failure(exportSet, {{"targets", {"play.phone", "nope"}}});
    EXPECT_THAT(unknown.message, StartsWith("Unknown target nope. Known: ios.iphone-6.9, "));
    EXPECT_TRUE(filesUnder(exports).empty());

    // The set still has its play.phone slide, so a single file proves that the subset was kept to.
    // The slashes around the name make it match a whole folder and not a part of some longer name.
    const auto headers = package.call(exportSet, {{"targets", {"ios.header"}}});
    const std::vector<fs::path> written = filesUnder(exports);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_THAT(written[0].string(), HasSubstr("/ios.header/"));
}

TEST(Export, TheLayoutIsCheckedAfterThePackageLoads) {
    const PackageBench package(smallSet());
    // The capital letter is enough to be refused: layout names are matched with their case.
    EXPECT_EQ(package.failure(exportSet, {{"layout", "Fastlane"}}).message,
              "layout must be kelto or fastlane.");
    // Both the package and the layout are wrong now, and the answer speaks of the package, which
    // fixes the order of the two checks.
    fs::remove(package.root() / "project.json");
    EXPECT_THAT(package.failure(exportSet, {{"layout", "Fastlane"}}).message,
                StartsWith("No project at "));
}

TEST(Export, AllLooksGiveALinePerLookBaseFirst) {
    Project project = smallSet();
    // An empty patch changes nothing, so this look has the same file and error counts as the base.
    project.variants = {Variant{.id = "bold", .patch = decodeJSON<JSONValue>("{}")}};
    const PackageBench package(project);
    // No look is called "nope". The call succeeds all the same, because all_variants makes the
    // variant argument irrelevant.
    const std::vector<mcp::ContentItem> items =
        package.call(exportSet, {{"all_variants", true}, {"variant", "nope"}});
    const std::string exports = (package.root() / "exports").string();
    EXPECT_EQ(textOf(items[0]), "base: 1 files in " + exports + ", 1 error(s)\nbold: 1 files in " +
                                    exports + "/variants/bold, 1 error(s)");
    // The JSON beside the text has one entry per look, here base and bold.
    EXPECT_EQ(json::parse(textOf(items[1])).size(), 2u);

    // The file that the first call wrote under variants/bold now belongs to no look, so the next
    // export of all looks removes it and says so in a last line.
    editRaw(package.root(), [](json& raw) { raw["variants"] = json::array(); });
    const std::string after = textOf(package.call(exportSet, {{"all_variants", true}})[0]);
    EXPECT_THAT(after,
                EndsWith("\nRemoved 1 file from the export folders of looks that are gone."));
}

TEST(Export, AHandEditedLookIdThatLeavesItsFolderWritesNothing) {
    Project project = smallSet();
    const PackageBench package(project);
    editRaw(package.root(), [](json& raw) {
        // Taken from exports/variants the id leads to exports/x, and taken from exports it leads
        // to x beside project.json. The checks below look in both places.
        raw["variants"] = json::array({{{"id", "../x"}, {"patch", json::object()}}});
    });
    // The id can be reached by naming the look or by asking for all of them, and both ways must
    // refuse it.
    for (const json& arguments : {json{{"variant", "../x"}}, json{{"all_variants", true}}}) {
        SCOPED_TRACE(arguments.dump());
        EXPECT_THAT(package.failure(exportSet, arguments).message,
                    StartsWith("Variant id \"../x\" can't be used in a file name"));
        EXPECT_TRUE(filesUnder(package.root() / "exports").empty());
        EXPECT_FALSE(fs::exists(package.root() / "x"));
    }
}

// Every file is reported once, the count growing by one against one total,
// named by its slide, target and locale; looks share one scale, a look a step.
TEST(Export, ReportsEveryFileAgainstOneTotal) {
    Project project = smallSet();
    project.slides.push_back(slideWith("today"));
    // Two slides, one target and two locales make 2 x 1 x 2 = 4 files for each look.
    project.locales = {"en-US", "de-DE"};
    project.variants = {Variant{.id = "bold", .patch = decodeJSON<JSONValue>("{}")}};
    const PackageBench package(project);

    ProgressLog base;
    package.call(exportSet, json::object(), base);
    const std::vector<ProgressReport> files = base.reports();
    ASSERT_EQ(files.size(), 4u);
    std::vector<std::string> messages;
    for (std::size_t index = 0; index < files.size(); ++index) {
        const ProgressReport& report = files[index];
        // The count has to rise strictly in step, while the messages are sorted before they are
        // compared. Which file is finished at which step is left open.
        EXPECT_EQ(report.done, static_cast<double>(index + 1));
        EXPECT_EQ(report.total, 4.0);
        messages.push_back(report.message);
    }
    std::ranges::sort(messages);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "intro \u00B7 play.phone \u00B7 de-DE",
                            "intro \u00B7 play.phone \u00B7 en-US",
                            "today \u00B7 play.phone \u00B7 de-DE",
                            "today \u00B7 play.phone \u00B7 en-US",
                        }));

    ProgressLog looks;
    package.call(exportSet, {{"all_variants", true}}, looks);
    const std::vector<ProgressReport> reports = looks.reports();
    ASSERT_EQ(reports.size(), 8u);
    for (std::size_t index = 0; index < reports.size(); ++index) {
        SCOPED_TRACE(index);
        // Each look is one step made of four files: the first file reports 0.25, the fourth 1.0
        // and the eighth 2.0 of 2. Quarters are exact in binary, so comparing for equality works.
        EXPECT_EQ(reports[index].done, static_cast<double>(index + 1) / 4);
        EXPECT_EQ(reports[index].total, 2.0);
        EXPECT_THAT(reports[index].message, StartsWith(index < 4 ? "base: " : "bold: "));
    }
}

// The first export is held at its first file until the second has said it
// waits; the second then writes once the first is done.
TEST(Export, ASecondExportIntoTheFolderWaitsForTheFirstAndSaysSo) {
    const PackageBench package(smallSet());
    const std::string exports = (package.root() / "exports").string();
    const std::string waiting = "Waiting for another export into " + exports + " to finish";

    std::promise<void> firstWriting;
    std::promise<void> secondWaiting;
    std::future<void> secondWaits = secondWaiting.get_future();
    // The first call's callback sets both flags, and the test reads the result only after the
    // threads are joined, so no lock is needed.
    bool held = false;
    bool secondWaitedInTime = false;
    ProgressLog first;
    first.then = [&](const ProgressReport&) {
        // Only the first report holds the call back and fulfils the promise, which can take its
        // value just once.
        if (!held) {
            held = true;
            firstWriting.set_value();
            // Long enough for any machine; a second that never waits fails
            // below instead of hanging the suite.
            secondWaitedInTime =
                secondWaits.wait_for(std::chrono::minutes(10)) == std::future_status::ready;
        }
    };
    ProgressLog second;
    second.then = [&](const ProgressReport& report) {
        if (report.message == waiting) {
            secondWaiting.set_value();
        }
    };

    std::vector<mcp::ContentItem> firstItems;
    std::vector<mcp::ContentItem> secondItems;
    std::thread firstCall([&] { firstItems = package.call(exportSet, json::object(), first); });
    // The second call may start only when the first is known to be writing. Otherwise it could get
    // the folder first, and the roles would be swapped.
    firstWriting.get_future().wait();
    std::thread secondCall([&] { secondItems = package.call(exportSet, json::object(), second); });
    firstCall.join();
    secondCall.join();

    EXPECT_TRUE(secondWaitedInTime);
    EXPECT_THAT(textOf(firstItems.at(0)), StartsWith("Wrote 1 files to " + exports + "."));
    EXPECT_THAT(textOf(secondItems.at(0)),
                StartsWith("Waited for another export into " + exports +
                           " to finish.\nWrote 1 files to " + exports + "."));
    // The wait is the call's first step: however often it was reported,
    // the export's own file comes after it, one higher.
    const std::vector<ProgressReport> reports = second.reports();
    ASSERT_GE(reports.size(), 2u);
    // While it waits, the call can't tell how much work there will be, so the report has no total.
    EXPECT_EQ(reports.front(), (ProgressReport{0, std::nullopt, waiting}));
    // This covers the reports between the first and the last. With just two reports it runs zero
    // times.
    for (std::size_t index = 1; index + 1 < reports.size(); ++index) {
        EXPECT_EQ(reports[index].message, waiting);
    }
    // The wait counts as one step and the single file as another, which gives 2 of 2.
    EXPECT_EQ(reports.back(), (ProgressReport{2, 2.0, "intro \u00B7 play.phone \u00B7 en-US"}));
    const std::vector<fs::path> files = filesUnder(package.root() / "exports");
    ASSERT_EQ(files.size(), 1u);
    // The picture must decode at its full size, so neither export may have left it cut short.
    EXPECT_EQ(Images::pixelSize(files[0]), (Size{1080, 1920}));
    EXPECT_EQ(json::parse(textOf(secondItems.at(1)))["files"],
              json::parse(textOf(firstItems.at(1)))["files"]);
}

// The lock file of exports into `exports`, held as another program's export
// holds it.
FileDescriptor lockHeldByAnotherProgram(const fs::path& exports) {
    const fs::path lockFile = ProjectLock::lockFile(exports);
    // No export has run yet, so neither the folder of the lock file nor the file itself can be
    // expected to be there.
    fs::create_directories(lockFile.parent_path());
    // flock ties a lock to the open file description, not to the process. A descriptor opened
    // separately here therefore blocks the tool just as one in another program would.
    FileDescriptor held(open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!held.isOpen() || flock(held.get(), LOCK_EX) != 0) {
        throw std::runtime_error("Could not hold " + lockFile.string());
    }
    // The lock lives as long as this descriptor. The caller has to keep it, since closing it would
    // let the export go ahead.
    return held;
}

// Another program's export holds the folder's lock file: the call waits for
// it as for one of its own process.
TEST(Export, WaitsForAnExportOfAnotherProgram) {
    const PackageBench package(smallSet());
    const fs::path exports = package.root() / "exports";
    FileDescriptor other = lockHeldByAnotherProgram(exports);

    ProgressLog progress;
    progress.then = [&](const ProgressReport& report) {
        // The lock is released from inside the first report of waiting, so the call has certainly
        // met the lock and the test needs no second thread.
        if (report.done == 0) {
            flock(other.get(), LOCK_UN);
        }
    };
    const std::vector<mcp::ContentItem> items = package.call(exportSet, json::object(), progress);
    EXPECT_THAT(textOf(items.at(0)), StartsWith("Waited for another export into " +
                                                exports.string() + " to finish.\nWrote 1 files"));
    EXPECT_EQ(filesUnder(exports).size(), 1u);
}

// A call that waits long says so again and again, its progress growing
// each time and staying below the export's own: an agent that resets its
// time-out on progress never hears silence for the whole wait. The other
// program lets go once the call has said it waits three times (or after a
// minute, so that a call that says it only once fails instead of hanging).
TEST(Export, AWaitIsReportedAgainUntilTheTurnComes) {
    const PackageBench package(smallSet());
    const fs::path exports = package.root() / "exports";
    FileDescriptor other = lockHeldByAnotherProgram(exports);

    std::promise<void> heardEnough;
    int waits = 0;
    ProgressLog progress;
    progress.then = [&](const ProgressReport& report) {
        // Reports about files don't raise the count, because the message is tested first.
        // Comparing with exactly 3 fulfils the promise once, even if more waiting reports follow.
        if (report.message.starts_with("Waiting for another export") && ++waits == 3) {
            heardEnough.set_value();
        }
    };
    // The test's own thread stays inside package.call until the lock is free, so another thread
    // has to let go. It takes the future with it, while the promise stays with the callback.
    std::thread otherProgram([&, heard = heardEnough.get_future()] {
        heard.wait_for(std::chrono::minutes(10));
        flock(other.get(), LOCK_UN);
    });
    const std::vector<mcp::ContentItem> items = package.call(exportSet, json::object(), progress);
    otherProgram.join();

    const std::vector<ProgressReport> reports = progress.reports();
    // Three reports of waiting and one for the file are the least there can be.
    ASSERT_GE(reports.size(), 4u);
    for (std::size_t index = 0; index < 3; ++index) {
        EXPECT_EQ(reports[index].message,
                  "Waiting for another export into " + exports.string() + " to finish");
        // The whole wait is worth one step, so however often it is reported it stays below 1. That
        // leaves room for the file to end at 2.
        EXPECT_LT(reports[index].done, 1.0);
    }
    for (std::size_t index = 1; index < reports.size(); ++index) {
        EXPECT_GT(reports[index].done, reports[index - 1].done) << index;
    }
    EXPECT_EQ(reports.back().done, 2.0);
    EXPECT_THAT(textOf(items.at(0)), StartsWith("Waited for another export into " +
                                                exports.string() + " to finish.\nWrote 1 files"));
}

TEST(LintExport, ActivitiesAreFixedSentences) {
    // No arguments are passed, so the sentences can't depend on them.
    EXPECT_EQ(lint.activity({}), (mcp::ToolActivity{.summary = "Checked store rules"}));
    EXPECT_EQ(exportSet.activity({}), (mcp::ToolActivity{.summary = "Exported the set"}));
}

}  // namespace
}  // namespace kelto
