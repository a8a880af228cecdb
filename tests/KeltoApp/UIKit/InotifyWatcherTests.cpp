/*
 * Runs a real watcher on a project folder on disk and checks which changed paths it delivers. The
 * fixture starts the watcher on the package's root, the tests write files below it, and a wait on
 * the collected deliveries tells when a path has come in. Silence can't be waited for, so the
 * tests for it write a file that must be reported and then look at what else arrived. The last
 * test leaves the collector out and follows a new font through a project model to its signals.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <filesystem>
#include <memory>

#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/DocumentSupport/FakeUiHooks.hpp"
#include "KeltoApp/DocumentSupport/FixturePackage.hpp"
#include "KeltoApp/UIKit/InotifyWatcher.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"
#include "KeltoApp/UIKit/QtRuntime.hpp"
#include "TestSupport/FontFixtures.hpp"
#include "WatchDeliveries.hpp"

namespace kelto::app {
namespace {

namespace fs = std::filesystem;
using testing::WatchDeliveries;

// The order of the fields matters: the watcher's constructor uses `root` and `deliveries`, so both
// come before it. Destruction runs the other way, so the watcher is gone before the deliveries its
// handler fills.
class InotifyWatcherTest : public ::testing::Test {
protected:
    // The root is made canonical so that links in the temporary path can't make reported paths
    // differ from the ones the tests build.
    InotifyWatcherTest()
        : root(fs::canonical(package.root()).string()),
          watcher(std::make_unique<InotifyWatcher>(root, deliveries.handler())) {}

    void write(const std::string& relative, std::string_view bytes = "x") const {
        fs::create_directories((fs::path(root) / relative).parent_path());
        AtomicFile::write(fs::path(root) / relative, bytes);
    }
    // Waits until the path was reported.
    bool reported(const std::string& relative) {
        // Paths are compared as plain text, so `relative` must have no leading slash.
        const std::string path = root + "/" + relative;
        return deliveries.waitUntil([&] { return deliveries.has(path); });
    }

    testing::FixturePackage package;
    std::string root;
    WatchDeliveries deliveries;
    std::unique_ptr<InotifyWatcher> watcher;
};

TEST_F(InotifyWatcherTest, SeesEveryAtomicSaveOfTheProject) {
    ASSERT_TRUE(watcher->isWatching());
    const FileProjectStore store = package.store();
    store.withLock([&] { store.save(testing::FixturePackage::sampleProject()); });
    ASSERT_TRUE(reported("project.json"));
    // The first rename replaced the file; the folder's watch still sees it.
    deliveries.paths.clear();
    store.withLock([&] { store.save(testing::FixturePackage::sampleProject()); });
    EXPECT_TRUE(reported("project.json"));
}

TEST_F(InotifyWatcherTest, ANewFolderReportsTheFilesWrittenIntoItAtOnce) {
    // The folders and the file are made in one go, so the file may be there before a watch on its
    // new folder is. It must be reported all the same.
    write("captures/de-DE/home.png");
    EXPECT_TRUE(reported("captures/de-DE/home.png"));
    // And it is watched from then on.
    write("captures/de-DE/deeper/list.png");
    EXPECT_TRUE(reported("captures/de-DE/deeper/list.png"));
}

TEST_F(InotifyWatcherTest, DoesNotLookIntoRendersExportsOrHiddenFolders) {
    fs::create_directories(fs::path(root) / "exports/ios");
    write("renders/home.png");
    write("exports/ios/01.png");
    write(".git/index");
    // Reported after the others: once it is in, they would have been too.
    write("assets/logo.png");
    ASSERT_TRUE(reported("assets/logo.png"));
    for (const std::string& path : deliveries.paths) {
        for (const std::string inside : {"/renders/", "/exports/", "/.git/"}) {
            // The trailing slash in each pattern means only paths inside these folders fail; a
            // report of the folder itself, such as "/renders", would pass.
            EXPECT_EQ(path.find(root + inside), std::string::npos) << path;
        }
    }
}

TEST_F(InotifyWatcherTest, AStoppedWatcherDeliversNothing) {
    WatchDeliveries other;
    // A second watcher on the same root shows when the write has become visible. Without it, an
    // empty list could just mean that the event was still on its way.
    const InotifyWatcher running(root, other.handler());
    watcher->stop();
    EXPECT_FALSE(watcher->isWatching());
    write("assets/logo.png");
    ASSERT_TRUE(other.waitUntil([&] { return other.has(root + "/assets/logo.png"); }));
    EXPECT_TRUE(deliveries.paths.empty());
}

TEST_F(InotifyWatcherTest, AFontAddedToTheFontsFolderReachesTheModel) {
    // The fixture's watcher goes first, so what follows rests on the one the model gets from the
    // factory below.
    watcher.reset();
    testing::FakeUiHooks ui;
    auto model = ProjectModel::open(package.root(), QtRuntime::application(), ui,
                                    {.fileWatchers = &InotifyWatcherFactory::application()});
    ModelBridge bridge(*model);
    QSignalSpy fields(&bridge, &ModelBridge::fieldChanged);
    write("fonts/Brand.otf", AtomicFile::read(testing::interFolder / "Inter-Regular.otf"));
    const QDeadlineTimer guard(20000);
    // Any field's signal ends a wait, so the counter is checked again each time. Each round waits
    // only for what is left of the 20 seconds, so many signals can't stretch the total.
    while (model->filesGeneration() == 0 && !guard.hasExpired()) {
        fields.wait(static_cast<int>(guard.remainingTime()));
    }
    // The name is the family inside the font, not "Brand" from the file's name.
    EXPECT_EQ(model->projectFonts(), std::vector<std::string>{"Inter"});
    EXPECT_EQ(model->filesGeneration(), 1);
    model->close();
}

}  // namespace
}  // namespace kelto::app
