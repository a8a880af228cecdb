/*
 * Exercises how a project model opens a package folder and then follows changes to it on disk. The
 * opening tests fill a package through OpenedPackage and look at the state the model has right
 * after opening. The watching tests take a live model from LiveFixture, hand it change reports
 * through the watchers and move a fake clock forward. Where such a test changes a file, it writes
 * first and delivers the report afterwards. Pending timers are counted on the same fake runtime,
 * so a delay and the absence of work can both be checked without waiting.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "KeltoKit/Platform/Files/AtomicFile.hpp"

#include "LiveFixture.hpp"
#include "TestSupport/FontCollection.hpp"
#include "TestSupport/FontFixtures.hpp"

namespace kelto::testing {
namespace {

namespace fs = std::filesystem;
using app::Field;
using app::ProjectModel;

// Missing parent folders are created first, so a test can name a nested path such as
// captures/en-US/home.png straight away. The default single byte serves tests that depend on a
// file's name and not on its content.
void writeFile(const fs::path& path, std::string_view bytes = "x") {
    fs::create_directories(path.parent_path());
    AtomicFile::write(path, bytes);
}

// A model opened on a package that the test fills first.
struct OpenedPackage {
    // The package is filled before the model opens, so a test sees what opening finds by itself,
    // with no change report involved. That is why the model is made in the body and not in an
    // initialiser.
    explicit OpenedPackage(const std::function<void(const fs::path& root)>& fill) {
        fill(package.root());
        model = ProjectModel::open(package.root(), runtime, ui);
    }
    // Members are destroyed in reverse order, so the model goes before the hooks, the runtime and
    // the package it was opened with.
    FixturePackage package;
    FakeRuntime runtime;
    FakeUiHooks ui;
    std::unique_ptr<ProjectModel> model;
};

// Of 60 logged calls every sixth stays open, which leaves 50 that ended. The feed must hold the
// last 40 of those in log order, and the ten open calls must not be shown as in flight.
TEST(ProjectModelOpening, ReadsTheWholeLogButRunsNoCall) {
    std::vector<std::string> ended;
    OpenedPackage opened([&](const fs::path& root) {
        const ActivityLog log(root);
        // All events carry this one time, so times cannot account for the order of the feed.
        const ActivityTime time(std::chrono::duration<double>(1'700'000'000.0));
        for (int call = 0; call < 60; ++call) {
            const std::string id = "call-" + std::to_string(call);
            // Every sixth call never ended; the others failed now and then.
            const bool running = call % 6 == 5;
            // Call 4 is divisible by four and fails, call 5 only starts and call 6 finishes.
            const ActivityEvent::Phase phase = running    ? ActivityEvent::Phase::started
                                               : call % 4 ? ActivityEvent::Phase::finished
                                                          : ActivityEvent::Phase::failed;
            log.append(ActivityEvent{.id = id,
                                     .time = time,
                                     .agent = call == 59 ? "Codex" : "Claude",
                                     .tool = "slide_upsert",
                                     .phase = phase,
                                     .summary = id,
                                     .error = "Broke " + id});
            if (!running) {
                ended.push_back(id);
            }
        }
    });
    const ProjectModel& model = *opened.model;
    // An assertion that stops the test, because the comparison below steps back 40 entries from
    // the end.
    ASSERT_EQ(ended.size(), 50U);
    std::vector<std::string> feed;
    for (const ActivityEvent& event : model.feed()) {
        feed.push_back(event.id);
    }
    EXPECT_EQ(feed, std::vector(ended.end() - 40, ended.end()));
    EXPECT_TRUE(model.inflight().empty());
    // From the log's last line, a call that started.
    EXPECT_EQ(model.agentName(), "Codex");
    // Logged history is no news: opening sets no last event, shows no toast and leaves no timer
    // pending, although the log holds failures and open calls.
    EXPECT_EQ(model.lastAgentEvent(), std::nullopt);
    EXPECT_EQ(model.activityOffset().offset,
              fs::file_size(opened.package.root() / ".activity.jsonl"));
    EXPECT_EQ(model.toast(), std::nullopt);
    EXPECT_EQ(opened.runtime.pendingTimers(), 0U);
}

TEST(ProjectModelOpening, AnEmptyOrMissingLogLeavesTheAgentUnnamed) {
    OpenedPackage missing([](const fs::path&) {});
    EXPECT_EQ(missing.model->agentName(), "Claude");
    EXPECT_EQ(missing.model->activityOffset(), ActivityLog::Cursor{});
    EXPECT_TRUE(missing.model->feed().empty());

    // Here the file exists with zero bytes. The name falls back as it does without a file, and the
    // cursor stays at the start.
    OpenedPackage empty([](const fs::path& root) { writeFile(root / ".activity.jsonl", ""); });
    EXPECT_EQ(empty.model->agentName(), "Claude");
    EXPECT_EQ(empty.model->activityOffset().offset, 0U);
}

// A scene is a file name without its extension, pooled over the locale folders: home in en-US and
// home in de-DE are one scene, and the PNG wins whichever folder holds it.
TEST(ProjectModelOpening, FindsTheCaptureScenes) {
    struct Case {
        std::string name;
        std::vector<std::string> files;
        std::map<std::string, std::string> found;
    };
    // In the last case the file named just png has no extension, so it must not pass for a
    // picture.
    const std::vector<Case> cases = {
        {"a PNG over a JPEG",
         {"en-US/home.jpg", "de-DE/home.png", "de-DE/list.jpeg"},
         {{"home", "png"}, {"list", "jpeg"}}},
        {"a PNG over a JPEG, the other way round",
         {"en-US/home.png", "de-DE/home.jpg"},
         {{"home", "png"}}},
        {"the extension's case kept", {"en-US/home.JPG"}, {{"home", "JPG"}}},
        {"recordings and other files are no scenes",
         {"en-US/clip.mov", "en-US/notes.txt", "en-US/png"},
         {}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        OpenedPackage opened([&](const fs::path& root) {
            for (const std::string& file : testCase.files) {
                writeFile(root / "captures" / file);
            }
        });
        EXPECT_EQ(opened.model->captureExtensions(), testCase.found);
        // std::map iterates in key order, so this also requires the scenes to come sorted by name.
        std::vector<std::string> scenes;
        for (const auto& [name, extension] : testCase.found) {
            scenes.push_back(name);
        }
        EXPECT_EQ(opened.model->captureScenes(), scenes);
    }
    OpenedPackage noFolder([](const fs::path& root) { fs::remove_all(root / "captures"); });
    EXPECT_TRUE(noFolder.model->captureScenes().empty());
}

// The list holds families and not files: two Inter files give one entry, the collection gives two
// and the linked font counts like a copied one. The text file is passed over, and the names come
// in alphabetical order.
TEST(ProjectModelOpening, ListsTheFamiliesOfTheFontsDirectlyInFonts) {
    OpenedPackage opened([](const fs::path& root) {
        const fs::path fonts = root / "fonts";
        writeFile(fonts / "Pair.ttc",
                  fontCollection({AtomicFile::read(notoFolder / "NotoKufiArabic-Regular.ttf"),
                                  AtomicFile::read(notoFolder / "NotoLoopedLao-Regular.ttf")}));
        writeFile(fonts / "Inter-Regular.otf", AtomicFile::read(interFolder / "Inter-Regular.otf"));
        writeFile(fonts / "Inter-Bold.otf", AtomicFile::read(interFolder / "Inter-Bold.otf"));
        // Noto Sans occurs nowhere else in the package, so its absence from the result shows that
        // subfolders are not searched.
        writeFile(fonts / "deeper/NotoSans-Regular.ttf",
                  AtomicFile::read(notoFolder / "NotoSans-Regular.ttf"));
        writeFile(fonts / "README.txt", "not a font");
        fs::create_symlink(notoFolder / "NotoSerif-Regular.ttf", fonts / "Linked.ttf");
    });
    EXPECT_EQ(
        opened.model->projectFonts(),
        (std::vector<std::string>{"Inter", "Noto Kufi Arabic", "Noto Looped Lao", "Noto Serif"}));

    OpenedPackage noFolder([](const fs::path&) {});
    EXPECT_TRUE(noFolder.model->projectFonts().empty());
}

class ProjectModelWatching : public LiveFixture {};

// The package path may itself run through a link, so the expectation is its canonical form. Model
// and watcher have to agree on that same string.
TEST_F(ProjectModelWatching, WatchesThePackageWithItsLinksResolved) {
    EXPECT_TRUE(watchers.isWatching());
    EXPECT_EQ(watchers.root(), fs::canonical(package.root()).string());
    EXPECT_EQ(model->canonicalRoot(), watchers.root());
}

// The batch names project.json ahead of the log, yet the toast has to carry the summary of call-1.
// The log is therefore read before the project, whatever order the report lists them in.
TEST_F(ProjectModelWatching, ReadsTheActivityBeforeItReloads) {
    model->setFollowAgent(false);
    append(event("call-1", Phase::finished));
    Project changed = model->project();
    changed.slides[1].headline = "Agent's";
    package.writeAsAgent(changed);
    watchers.deliverRelative({"project.json", ".activity.jsonl"});
    EXPECT_EQ(shownHeadline("notes"), "Agent's");
    // The reload found the agent's newest event already in the feed.
    EXPECT_EQ(toastText(), "Summary of call-1");
}

TEST_F(ProjectModelWatching, AFontAndAnAssetRescanTheFontsAndRefreshTheFilesOnce) {
    writeFile(package.root() / "fonts/Brand.otf",
              AtomicFile::read(interFolder / "Inter-Regular.otf"));
    writeFile(package.root() / "assets/logo.png");
    writeFile(package.root() / "captures/en-US/home.png");
    // Forgets earlier notifications, so the counts below cover only what the deliveries cause.
    observer.clear();
    watchers.deliverRelative({"fonts/Brand.otf", "assets/logo.png", "captures/en-US/home.png"});
    EXPECT_EQ(model->projectFonts(), std::vector<std::string>{"Inter"});
    EXPECT_EQ(observer.count(Field::projectFonts), 1U);
    // The capture is already on disk, but scenes are looked up by the delayed refresh and not on
    // delivery, unlike the fonts.
    EXPECT_TRUE(model->captureScenes().empty());

    // A burst of reports is one refresh, a quarter second after the last.
    runtime.advance(0.2);
    // This report comes at 0.2 s and restarts the wait. At 0.44 s nothing has happened yet, though
    // more than a quarter second has passed since the first report; at 0.45 s the refresh runs.
    watchers.deliverRelative({"captures/en-US/home.png"});
    runtime.advance(0.24);
    EXPECT_EQ(model->filesGeneration(), 0);
    runtime.advance(0.01);
    EXPECT_EQ(model->filesGeneration(), 1);
    EXPECT_EQ(model->captureScenes(), std::vector<std::string>{"home"});
    // Five idle seconds show that the first report left no second refresh behind.
    runtime.advance(5);
    EXPECT_EQ(observer.count(Field::filesGeneration), 1U);
    EXPECT_EQ(observer.count(Field::projectFonts), 1U);
}

TEST_F(ProjectModelWatching, RendersExportsAndHiddenFilesCostNothing) {
    watchers.deliverRelative(
        {"renders/home.png", "exports/ios/en-US/01.png", ".git/index", "captures/.DS_Store"});
    // Full paths this time: one beside the package and one that is the root folder itself, so
    // neither names a file inside.
    watchers.deliver(
        {package.root().parent_path().string() + "/elsewhere.png", model->canonicalRoot()});
    // No timer means no refresh was scheduled. The second of fake time, four times the refresh
    // delay, confirms it.
    EXPECT_EQ(runtime.pendingTimers(), 0U);
    runtime.advance(1);
    EXPECT_EQ(model->filesGeneration(), 0);
}

TEST_F(ProjectModelWatching, AfterClosingNothingReacts) {
    // A running call keeps a timer alive, so closing has something to cancel; without it the zero
    // count below would prove nothing.
    agentLogged({event("running", Phase::started)});
    ASSERT_EQ(model->inflight().size(), 1U);
    ASSERT_EQ(runtime.pendingTimers(), 1U);  // the sweep

    EXPECT_TRUE(model->close());
    EXPECT_FALSE(watchers.isWatching());
    EXPECT_EQ(runtime.pendingTimers(), 0U);
    Project changed = model->project();
    changed.slides[0].headline = "Too late";
    package.writeAsAgent(changed);
    // The watch has ended, so the report is refused and the agent's change does not reach the
    // closed model.
    EXPECT_FALSE(watchers.deliverRelative({"project.json"}));
    EXPECT_EQ(shownHeadline("intro"), "The intro");
}

}  // namespace
}  // namespace kelto::testing
