/*
 * Exports a project's base and its looks into a temporary package, then compares the files on disk
 * with what the call reports. The fixture hands its store and exporter to exportLooks, which puts
 * the base under exports and a look in a folder named by its id under exports/variants. Tests of
 * refused input check that the call throws with no export folder begun. CacheRests connects one
 * step, registered for the whole process, to an observer that a test sets before the export and
 * has to take away afterwards.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Export/ExportFixtures.hpp"
#include "KeltoKit/Export/LooksExport.hpp"
#include "KeltoKit/Export/VideoFixtures.hpp"
#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"

#include "TestSupport/RecordingHeap.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using testing::manifestPaths;

Variant look(std::string id, const std::string& appName) {
    return Variant{.id = std::move(id), .patch = JSONValue::Object{{"appName", appName}}};
}

class LooksExportTest : public ::testing::Test {
protected:
    fs::path variants() const { return package.path() / "exports/variants"; }

    // Leaving out targets passes no list at all, which is different from the empty list that the
    // first test passes.
    LooksExport exportLooks(const Project& project,
                            const std::optional<std::vector<StoreTarget>>& targets = {}) const {
        return exporter.exportLooks(project, store, targets, std::nullopt, ExportLayout::kelto);
    }

    // A folder that an export of a look once filled: one file and its
    // manifest.
    static void exportedInto(const fs::path& folder) {
        fs::create_directories(folder / "android/play.phone/en-US");
        AtomicFile::write(folder / "android/play.phone/en-US/01-a.png", "earlier");
        ExportManifest::replace(
            folder,
            {{"android/play.phone/en-US/01-a.png", ExportLayout::kelto, "play.phone", "en-US"}},
            {});
    }

    // The order of these members matters: store is built from package.path(), so package has to be
    // declared first, and it is then also destroyed last.
    testing::TemporaryFolder package;
    FileProjectStore store{package.path()};
    Exporter exporter{testing::builtinRenderer()};
};

TEST_F(LooksExportTest, WithoutLooksEveryVisibleRealFolderUnderVariantsIsCleared) {
    exportedInto(variants() / "gone");
    exportedInto(variants() / ".hidden");
    const testing::TemporaryFolder outside;
    exportedInto(outside.path());
    fs::create_directory_symlink(outside.path(), variants() / "linked");

    const LooksExport result = exportLooks(testing::smallProject(), std::vector<StoreTarget>{});

    ASSERT_EQ(result.looks.size(), 1U);
    EXPECT_FALSE(result.looks[0].variant.has_value());
    // The one entry shows that the hidden folder and the link were passed over, although both hold
    // the same file and manifest as "gone".
    EXPECT_EQ(
        result.removed,
        std::vector<std::string>{(variants() / "gone/android/play.phone/en-US/01-a.png").string()});
    EXPECT_FALSE(fs::exists(variants() / "gone"));
    EXPECT_TRUE(fs::exists(variants() / ".hidden/android/play.phone/en-US/01-a.png"));
    // Looked up through the real folder, because a removal that followed the link would delete
    // files outside the package.
    EXPECT_TRUE(fs::exists(outside / "android/play.phone/en-US/01-a.png"));
}

// A FIFO where the last look's file goes stops the whole call before the
// base is rendered.
TEST_F(LooksExportTest, AFIFOInAnyLooksFolderStopsTheCallBeforeAnythingIsWritten) {
    // The project keeps both slides here, and the FIFO takes the place of the second slide's file
    // in the second look, so the base and "calm" would be written first if the check came late.
    Project project = testing::smallProject();
    project.variants = {look("calm", "Calm"), look("bold", "Bold")};
    const fs::path fifo = variants() / "bold/android/play.phone/en-US/02-b.png";
    fs::create_directories(fifo.parent_path());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    testing::expectError([&] { exportLooks(project); }, KeltoError::Kind::invalid,
                         "b \u00B7 play.phone \u00B7 en-US: " + fifo.string() +
                             " is not a regular file.");
    EXPECT_FALSE(fs::exists(package / "exports/android"));
    EXPECT_FALSE(fs::exists(variants() / "calm"));
    // The FIFO is still there and has no partly written file beside it.
    EXPECT_EQ(testing::namesIn(fifo.parent_path()), std::vector<std::string>{"02-b.png"});
}

TEST_F(LooksExportTest, EachLookHasItsFolderAndADeletedLooksFilesAreRemoved) {
    Project project = testing::smallProject();
    // With one slide left, the base and the looks have one file each, 01-a.png.
    project.slides.pop_back();
    project.variants = {look("calm", "Calm"), look("bold", "Bold")};

    const LooksExport first = exportLooks(project);
    // The base comes first, then the looks in project order: index 1 is "calm" and 2 is "bold".
    ASSERT_EQ(first.looks.size(), 3U);
    EXPECT_EQ(first.looks[1].variant, "calm");
    EXPECT_EQ(
        first.looks[0].summary.files,
        std::vector<std::string>{(package / "exports/android/play.phone/en-US/01-a.png").string()});
    EXPECT_EQ(first.looks[2].summary.directory, (variants() / "bold").string());
    // The base's manifest lists only what the base wrote.
    EXPECT_EQ(manifestPaths(package / "exports"),
              std::vector<std::string>{"android/play.phone/en-US/01-a.png"});

    project.variants.pop_back();
    const LooksExport second = exportLooks(project);
    EXPECT_EQ(second.looks.size(), 2U);
    // The deleted look's file is reported in the result's own removed list, not in the base's
    // summary.
    EXPECT_TRUE(second.looks[0].summary.removed.empty());
    EXPECT_EQ(
        second.removed,
        std::vector<std::string>{(variants() / "bold/android/play.phone/en-US/01-a.png").string()});
    EXPECT_FALSE(fs::exists(variants() / "bold"));
    EXPECT_TRUE(fs::exists(variants() / "calm/android/play.phone/en-US/01-a.png"));
    EXPECT_TRUE(fs::exists(package / "exports/android/play.phone/en-US/01-a.png"));
}

// What the caches' resting steps see when they run. A step stays for the
// life of the process, so it calls whoever watches at the moment.
class CacheRests {
public:
    // The static is initialized once, so however many instances are made, a single step is
    // registered with WorkBurst.
    CacheRests() {
        static const bool added = [] {
            WorkBurst::atEnd([] {
                // The lock is held while the watcher runs, so a watcher must not call watch
                // itself: the mutex is not recursive.
                const std::lock_guard guard(lock());
                if (watcher()) {
                    watcher()();
                }
            });
            return true;
        }();
        (void)added;
    }

    // An empty function ends the watching.
    static void watch(std::function<void()> step) {
        const std::lock_guard guard(lock());
        watcher() = std::move(step);
    }

private:
    static std::mutex& lock() {
        static std::mutex mutex;
        return mutex;
    }
    static std::function<void()>& watcher() {
        static std::function<void()> step;
        return step;
    }
};

// A look shares few pictures with the one before (its backgrounds differ):
// the caches rest and the heap hands back its free pages after each look's
// files are written, before the next look renders, while the heap stays set
// for work until the last look is done.
TEST_F(LooksExportTest, TheCachesRestBetweenLooksWithTheHeapStillSetForWork) {
    Project project = testing::smallProject();
    project.slides.pop_back();
    project.variants = {look("calm", "Calm"), look("bold", "Bold")};
    const CacheRests rests;
    const fs::path manifest = fs::path(ExportManifest::fileName);
    std::vector<std::string> seen;
    // Notes which folders have a manifest, in the order base, calm, bold. "++-" means that the
    // base and "calm" are written and "bold" is not.
    CacheRests::watch([&] {
        std::string exported;
        for (const fs::path& folder :
             {package.path() / "exports", variants() / "calm", variants() / "bold"}) {
            exported += fs::exists(folder / manifest) ? '+' : '-';
        }
        seen.push_back(exported + (WorkBurst::active() ? " at work" : " at rest"));
    });
    const testing::RecordingHeap heap;

    exportLooks(project);
    // The step outlives this test, and the watcher refers to its locals, so it is detached before
    // they go out of scope.
    CacheRests::watch({});

    EXPECT_THAT(seen, ::testing::ElementsAre("+-- at work", "++- at work", "+++ at rest"));
    // The first two trims fall between "keep" and "restore", matching the two rests at work. The
    // last one follows "restore", matching the rest after "bold".
    EXPECT_THAT(heap.calls(), ::testing::ElementsAre("keep", "trim", "trim", "restore", "trim"));
}

TEST_F(LooksExportTest, ALookThatCannotBeExportedStopsTheCallBeforeAnythingIsWritten) {
    // "calm" is valid and comes first. The patch of "warm" puts a number where the slides' list
    // belongs, which has to be found before the base or "calm" is written.
    Project broken = testing::smallProject();
    broken.variants = {look("calm", "Calm"),
                       Variant{.id = "warm", .patch = JSONValue::Object{{"slides", 5}}}};
    EXPECT_THROW(exportLooks(broken), KeltoError);

    // As a hand-written project.json can hold it.
    nlohmann::json file = encodeJSON(testing::smallProject());
    // As a folder name, ".." under exports/variants would lead back to exports, where the base's
    // own files go.
    file["variants"] =
        nlohmann::json::parse(R"([{"id": "calm", "patch": {}}, {"id": "..", "patch": {}}])");
    const Project climbing = FileProjectStore::decode(canonicalJSON(file));
    // Decoding lets the id through, so the refusal below comes from exportLooks.
    ASSERT_EQ(climbing.variants.at(1).id, "..");
    testing::expectError([&] { exportLooks(climbing); }, KeltoError::Kind::invalid,
                         "Variant id \"..\" can't be used in a file name: use letters, digits, - "
                         "and _ (no /, no leading dot).");
    EXPECT_FALSE(fs::exists(package / "exports"));
}

TEST(LooksExportJSON, TheBaseHasNoVariantKey) {
    const LooksExport looks{{{std::nullopt, ExportSummary{"/p/exports", {}, {}, {}}},
                             {"calm", ExportSummary{"/p/exports/variants/calm", {}, {}, {}}}},
                            {}};
    // A missing variant leaves the key out instead of writing null, and the round trip below reads
    // the missing key back as no variant.
    const nlohmann::json tree = encodeJSON(looks);
    EXPECT_FALSE(tree["looks"][0].contains("variant"));
    EXPECT_EQ(tree["looks"][1]["variant"], "calm");
    EXPECT_EQ(decodeJSON<LooksExport>(canonicalJSON(tree)), looks);
}

}  // namespace
}  // namespace kelto
