/*
 * Checks exporting from the model as the user meets it: pending edits are saved first, then a job
 * renders the files, and at the end a toast gives the count and the folder is revealed. Jobs can
 * be held by the fixture's runtime, which lets a test look at the model between the start of an
 * export and its work. The shown look, or the request for all looks, decides which folder is
 * filled and named.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "KeltoKit/Export/ExportFixtures.hpp"

#include "LockHolder.hpp"
#include "LooksFixture.hpp"

namespace kelto::testing {
namespace {

namespace fs = std::filesystem;

// Slides "a" and "b" of text alone on the Play phone in English, and a look
// "dark" with its own headline on "a": two cheap renders per export.
Project exportProject() {
    Project base = smallProject();
    base.variants = {lookFrom(base, "dark", "Dark",
                              [](Project& look) { setEnglishHeadline(look, "a", "Dark words"); })};
    return base;
}

class ProjectModelExport : public LooksFixture {
protected:
    ProjectModelExport() : LooksFixture(exportProject()) {}

    fs::path exports() const { return package.root() / "exports"; }
    // Both sides of a comparison go through the same canonical form, so a temporary folder reached
    // by a symbolic link still compares equal. The weak variant also accepts a path that does not
    // exist.
    std::vector<fs::path> revealed() const {
        std::vector<fs::path> folders;
        for (const fs::path& folder : ui.revealed()) {
            folders.push_back(fs::weakly_canonical(folder));
        }
        return folders;
    }
    static fs::path real(const fs::path& folder) { return fs::weakly_canonical(folder); }
    static bool hasPNGs(const fs::path& folder) {
        // Iterating over a folder that is missing would throw, and a test that expects no export
        // asks about just such a folder.
        if (!fs::is_directory(folder)) {
            return false;
        }
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.path().extension() == ".png") {
                return true;
            }
        }
        return false;
    }
};

TEST_F(ProjectModelExport, ASecondExportWhileOneRunsDoesNothing) {
    // Holding the job keeps the first export running while the second is requested. The second
    // asks for all looks, so had it been queued or had it replaced the first, there would be four
    // files and a "variants" folder.
    runtime.holdJobs(true);
    model->exportProject(ExportLayout::kelto, false);
    model->exportProject(ExportLayout::kelto, true);
    EXPECT_TRUE(model->isExporting());
    EXPECT_EQ(runtime.heldJobs(), 1U);

    runtime.runHeldJobs();
    runtime.settle();
    EXPECT_FALSE(model->isExporting());
    EXPECT_EQ(toastText(), "Exported 2 files");
    EXPECT_EQ(revealed(), std::vector<fs::path>{real(exports())});
    EXPECT_FALSE(fs::exists(exports() / "variants"));
}

TEST_F(ProjectModelExport, AnEditJustBeforeIsWrittenBeforeTheExportStarts) {
    runtime.holdJobs(true);
    typeHeadline("b", "Just typed");
    model->exportProject(ExportLayout::kelto, false);
    // Read from disk while the job is still held, so the text can have come there only from the
    // save made before the export, not from the job.
    EXPECT_EQ(headline(package.read(), "b"), "Just typed");
    EXPECT_FALSE(model->hasPendingSave());
    runtime.runHeldJobs();
    runtime.settle();
}

TEST_F(ProjectModelExport, AShownLookGoesIntoItsOwnFolder) {
    model->showVariant("dark");
    model->exportProject(ExportLayout::kelto, false);
    runtime.settle();
    // Two slides on one phone in one language make two files. The base and the look "dark"
    // together make the four of the next test.
    EXPECT_EQ(toastText(), "Exported 2 files");
    EXPECT_EQ(revealed(), std::vector<fs::path>{real(exports() / "variants/dark")});
    EXPECT_TRUE(hasPNGs(exports() / "variants/dark"));
}

TEST_F(ProjectModelExport, AllLooksStartFromTheBaseWhileALookIsShown) {
    model->showVariant("dark");
    model->exportProject(ExportLayout::kelto, true);
    runtime.settle();
    EXPECT_EQ(toastText(), "Exported 4 files");
    EXPECT_EQ(revealed(), std::vector<fs::path>{real(exports())});
    EXPECT_TRUE(hasPNGs(exports() / "variants/dark"));
    // The base is written although "dark" is shown: its files go straight under "exports", beside
    // the folder of the looks.
    EXPECT_TRUE(fs::exists(exports() / "android"));
}

// On a desktop without a file manager the folder cannot be shown: the
// message says where the files went instead.
TEST_F(ProjectModelExport, WithoutAFileManagerTheMessageNamesTheFolder) {
    const std::string name = package.root().filename().string();
    struct Case {
        const char* what;
        std::optional<std::string> look;
        bool allLooks;
        std::string toast;
    };
    const std::vector<Case> cases = {
        {"the base", std::nullopt, false, "Exported 2 files to " + name + "/exports"},
        {"a look", "dark", false, "Exported 2 files to " + name + "/exports/variants/dark"},
        {"every look", "dark", true, "Exported 4 files to " + name + "/exports"},
    };
    ui.setRevealOpens(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model->showVariant(c.look);
        model->exportProject(ExportLayout::kelto, c.allLooks);
        runtime.settle();
        EXPECT_EQ(toastText(), c.toast);
    }
}

TEST_F(ProjectModelExport, AFailedExportSaysSoAndRevealsNothing) {
    Project unnameable = model->project();
    // The slash in the locale makes the export fail.
    unnameable.locales = {"en/US"};
    model->setProject(unnameable);
    model->exportProject(ExportLayout::kelto, false);
    runtime.settle();
    EXPECT_FALSE(model->isExporting());
    EXPECT_TRUE(toastText().starts_with("Export failed: ")) << toastText();
    // The prefix alone would not help the user; a reason has to follow it.
    EXPECT_GT(toastText().size(), std::string("Export failed: ").size());
    EXPECT_TRUE(ui.revealed().empty());
}

TEST_F(ProjectModelExport, AFailedSaveStopsTheExport) {
    // Closes the model of the fixture and opens one with a short patience for the lock, so the
    // save gives up quickly.
    model.reset();
    openModel({.lockPatience = 0.2});
    typeHeadline("a", "Unsaved");
    // Taken after the model is open and the edit typed, and held to the end of the test. The save
    // that comes before the export is therefore what fails, and no job may start after it: an
    // export would show content that the package does not have.
    LockHolder other(package);
    const std::size_t jobsBefore = runtime.jobsStarted();
    model->exportProject(ExportLayout::kelto, false);
    EXPECT_EQ(toastText(), "Export failed: Notes.kelto is locked by another program.");
    EXPECT_FALSE(model->isExporting());
    EXPECT_EQ(runtime.jobsStarted(), jobsBefore);
    EXPECT_FALSE(hasPNGs(exports()));
}

}  // namespace
}  // namespace kelto::testing
