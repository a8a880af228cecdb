/*
 * Exercises ExportManifest, the list of exported files that decides which old files a new export
 * may delete. A test writes files and calls replace with the new entries and the scopes just
 * exported; replace returns the listed paths it deleted. An old entry is stale when its scope of
 * layout, target and locale was exported again without it, and is otherwise carried over while its
 * file stands. Other tests plant manifests, links and stray files by hand to show what has to stay
 * untouched, and clear is checked as the way to remove a whole export.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Export/ExportManifest.hpp"
#include "KeltoKit/Export/VideoFixtures.hpp"
#include "KeltoKit/Platform/Files/AtomicFile.hpp"

#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using Entry = ExportManifest::Entry;
using Scope = ExportManifest::Scope;
using testing::bytesOf;

constexpr const char* iphone = "ios.iphone-6.9";
constexpr const char* phone = "play.phone";

// Scopes are matched on the target, locale and layout given here, not on the path, so a test that
// passes a phone path must pass the phone target too.
Entry entry(std::string path, std::string target = iphone, std::string locale = "en-US",
            ExportLayout layout = ExportLayout::kelto) {
    return {std::move(path), layout, std::move(target), std::move(locale)};
}

// For example, "play.phone", "en-US" and "01-a.png" give "android/play.phone/en-US/01-a.png". A
// target that does not start with "ios" counts as Android.
std::string inOwnLayout(const std::string& target, const std::string& locale,
                        const std::string& name) {
    const std::string platform = target.starts_with("ios") ? "ios" : "android";
    return platform + "/" + target + "/" + locale + "/" + name;
}

// An export folder in a temporary folder, with the exports that tests make
// into it: each writes its files, then replaces the manifest.
class ExportManifestTest : public ::testing::Test {
protected:
    // A subfolder of the temporary folder, which leaves room beside it for files that an export
    // must not reach.
    fs::path folder() const { return temporary / "exports"; }

    // Creates the parent folders as needed. The path may climb with "..", which places a file
    // outside the export folder.
    void put(const std::string& relative, const std::string& bytes = "image") const {
        fs::create_directories((folder() / relative).parent_path());
        AtomicFile::write(folder() / relative, bytes);
    }

    // symlink_status does not follow a link, so this asks whether the name itself is there, even
    // if it is a link whose destination is gone.
    bool exists(const std::string& relative) const {
        return fs::exists(fs::symlink_status(folder() / relative));
    }

    // Returns the paths that replace deleted. The scopes are passed apart from the entries because
    // a scope can be exported with fewer files than before, or none, and that is what makes its
    // old files stale.
    std::vector<std::string> exportFiles(const std::vector<Entry>& entries,
                                         const std::set<Scope>& scopes) const {
        for (const Entry& written : entries) {
            put(written.path);
        }
        return ExportManifest::replace(folder(), entries, scopes);
    }

    // The files of two slides for each target and locale, in the own layout.
    std::vector<Entry> fullSet(const std::vector<std::string>& slides,
                               const std::vector<std::string>& targets = {iphone, phone},
                               const std::vector<std::string>& locales = {"en-US", "de-DE"}) const {
        // One entry for each combination: two slides with the default two targets and two locales
        // give 8.
        std::vector<Entry> entries;
        for (const std::string& target : targets) {
            for (const std::string& locale : locales) {
                for (const std::string& slide : slides) {
                    entries.push_back(entry(inOwnLayout(target, locale, slide), target, locale));
                }
            }
        }
        return entries;
    }

    // One scope for each target and locale, 2 × 2 = 4 by default, all in a single layout.
    static std::set<Scope> scopes(const std::vector<std::string>& targets = {iphone, phone},
                                  const std::vector<std::string>& locales = {"en-US", "de-DE"},
                                  ExportLayout layout = ExportLayout::kelto) {
        std::set<Scope> made;
        for (const std::string& target : targets) {
            for (const std::string& locale : locales) {
                made.insert({layout, target, locale});
            }
        }
        return made;
    }

    std::vector<std::string> listed() const {
        std::vector<std::string> paths;
        // A manifest that does not load fails the test here, and the loop then runs over an empty
        // list instead of dereferencing nothing.
        const std::optional<ExportManifest> manifest = ExportManifest::load(folder());
        EXPECT_TRUE(manifest.has_value());
        // The range refers to a member of the temporary that value_or returns, which keeps the
        // whole temporary alive for the loop.
        for (const Entry& file : manifest.value_or(ExportManifest{}).files) {
            paths.push_back(file.path);
        }
        return paths;
    }

    // Bypasses replace, so that a test can plant a list that replace would not write itself.
    void writeManifest(const std::string& text) const {
        fs::create_directories(folder());
        AtomicFile::write(folder() / ".kelto-export.json", text);
    }

    // GoogleTest builds a new fixture for each test, so no test sees the files of another.
    testing::TemporaryFolder temporary;
};

TEST_F(ExportManifestTest, TheFirstExportDeletesNothingAndListsItsFilesSortedWithoutAFinalNewline) {
    // Out of order on purpose, so that the listing below shows the sorting by path.
    const std::vector<Entry> written = {entry("ios/ios.iphone-6.9/en-US/02-b.png"),
                                        entry("android/play.phone/en-US/01-a.png", phone),
                                        entry("ios/ios.iphone-6.9/en-US/01-a.png")};
    EXPECT_TRUE(exportFiles(written, scopes()).empty());

    const std::string text = bytesOf(folder() / ".kelto-export.json");
    // The text ends at its closing brace, and its first 14 characters pin the line break and the
    // indent of two spaces.
    EXPECT_EQ(text.back(), '}');
    EXPECT_EQ(text.substr(0, 14), "{\n  \"files\": [");
    EXPECT_EQ(listed(), (std::vector<std::string>{"android/play.phone/en-US/01-a.png",
                                                  "ios/ios.iphone-6.9/en-US/01-a.png",
                                                  "ios/ios.iphone-6.9/en-US/02-b.png"}));
    // Compares a whole entry, so that layout, target and locale are known to survive the round
    // trip along with the path.
    const ExportManifest read = ExportManifest::load(folder()).value();
    EXPECT_EQ(read.files[0], entry("android/play.phone/en-US/01-a.png", phone));
}

TEST_F(ExportManifestTest, ADeletedSlideLosesItsFilesAndTheFoldersTheyLeaveEmpty) {
    // Two slides, two targets and two locales: 8 files.
    exportFiles(fullSet({"01-a.png", "02-b.png"}), scopes());
    // A folder that holds only the slide's file and Finder's leftover goes;
    // one that holds a file of the user's stays.
    put("ios/ios.iphone-6.9/en-US/.DS_Store");
    put("android/play.phone/de-DE/notes.txt");
    // Only the first slide in de-DE is left, one file for each target, so 6 of the 8 files become
    // stale.
    std::vector<Entry> second;
    for (const std::string target : {iphone, phone}) {
        second.push_back(entry(inOwnLayout(target, "de-DE", "01-a.png"), target, "de-DE"));
    }

    // The scopes still include en-US although nothing was written for it. Without them the en-US
    // files would be carried over as belonging to an export that did not take part.
    const std::vector<std::string> removed = exportFiles(second, scopes());

    EXPECT_EQ(removed,
              (std::vector<std::string>{
                  "android/play.phone/de-DE/02-b.png", "android/play.phone/en-US/01-a.png",
                  "android/play.phone/en-US/02-b.png", "ios/ios.iphone-6.9/de-DE/02-b.png",
                  "ios/ios.iphone-6.9/en-US/01-a.png", "ios/ios.iphone-6.9/en-US/02-b.png"}));
    EXPECT_FALSE(exists("ios/ios.iphone-6.9/en-US"));
    EXPECT_FALSE(exists("android/play.phone/en-US"));
    EXPECT_TRUE(exists("android/play.phone/de-DE/notes.txt"));
    EXPECT_TRUE(exists("ios/ios.iphone-6.9/de-DE/01-a.png"));
    EXPECT_EQ(listed(), (std::vector<std::string>{"android/play.phone/de-DE/01-a.png",
                                                  "ios/ios.iphone-6.9/de-DE/01-a.png"}));

    // With nothing written at all, every folder empties but the export
    // folder itself stays.
    ExportManifest::replace(folder(), {}, scopes());
    EXPECT_TRUE(exists(".kelto-export.json"));
    EXPECT_FALSE(exists("ios"));
    EXPECT_TRUE(exists("android/play.phone/de-DE/notes.txt"));
}

TEST_F(ExportManifestTest, ExportingOneTargetCarriesEveryOtherEntryOver) {
    exportFiles(fullSet({"01-a.png", "02-b.png"}), scopes());
    const std::vector<std::string> removed =
        exportFiles(fullSet({"01-a.png"}, {phone}), scopes({phone}));

    EXPECT_EQ(removed, (std::vector<std::string>{"android/play.phone/de-DE/02-b.png",
                                                 "android/play.phone/en-US/02-b.png"}));
    for (const Entry& kept : fullSet({"01-a.png", "02-b.png"}, {iphone})) {
        EXPECT_TRUE(exists(kept.path)) << kept.path;
    }
    // The four iPhone entries are carried over, and the phone has one slide left in two locales.
    EXPECT_EQ(listed().size(), 4U + 2U);
}

TEST_F(ExportManifestTest, FastlaneBesideAKeltoExportLeavesItsFilesAlone) {
    exportFiles(fullSet({"01-a.png"}), scopes());
    const std::vector<Entry> fastlane = {
        entry("fastlane/screenshots/en-US/01_ios.iphone-6.9.png", iphone, "en-US",
              ExportLayout::fastlane),
        entry("fastlane/metadata/android/en-US/images/phoneScreenshots/01_a.png", phone, "en-US",
              ExportLayout::fastlane)};
    // Target and locale match the earlier export, but the layout is part of the scope, so the
    // en-US files of the own layout are not stale.
    EXPECT_TRUE(
        exportFiles(fastlane, scopes({iphone, phone}, {"en-US"}, ExportLayout::fastlane)).empty());
    EXPECT_EQ(listed().size(), 4U + 2U);
    for (const Entry& kept : fullSet({"01-a.png"})) {
        EXPECT_TRUE(exists(kept.path)) << kept.path;
    }
}

TEST_F(ExportManifestTest, AVanishedFileIsNotReportedAndAFilePlacedByHandIsNeverTouched) {
    exportFiles(fullSet({"01-a.png", "02-b.png"}, {iphone}, {"en-US"}), scopes());
    // Now 02-b.png is listed but gone, and 03-mine.png is there but not listed.
    fs::remove(folder() / "ios/ios.iphone-6.9/en-US/02-b.png");
    put("ios/ios.iphone-6.9/en-US/03-mine.png");

    // Out of scope, the vanished file's entry is not carried over either.
    EXPECT_TRUE(ExportManifest::replace(folder(), {}, scopes({phone})).empty());
    EXPECT_EQ(listed(), std::vector<std::string>{"ios/ios.iphone-6.9/en-US/01-a.png"});
    // In scope this time, the remaining listed file is deleted and reported. The file placed by
    // hand stays because no entry names it.
    EXPECT_EQ(ExportManifest::replace(folder(), {}, scopes()),
              std::vector<std::string>{"ios/ios.iphone-6.9/en-US/01-a.png"});
    EXPECT_TRUE(exists("ios/ios.iphone-6.9/en-US/03-mine.png"));
    EXPECT_TRUE(listed().empty());
}

TEST_F(ExportManifestTest, EntriesThatLeaveTheFolderOrNameNothingAreIgnored) {
    put("../outside.png");
    put("../../far.png");
    // Joining a folder with an absolute path yields the absolute path alone, so such an entry
    // would point straight at this file.
    const fs::path absolute = temporary / "absolute.png";
    AtomicFile::write(absolute, "mine");
    // The last path below has 15 characters with a null character after the tenth. Passed on as a
    // C string it would end there and name this very file, which therefore has to exist for the
    // check to mean anything.
    put("kept/x.png");
    for (const std::string& path :
         {std::string("../outside.png"), std::string("kept/../../outside.png"),
          std::string("a/../../far.png"), std::string(""), absolute.string(), std::string("."),
          std::string("kept/x.png\0.png", 15)}) {
        // Target and locale are within the scopes replaced below, so the entry would count as
        // stale if its path were accepted.
        writeManifest(canonicalJSON(
            {{"files",
              {{{"path", path}, {"layout", "kelto"}, {"target", iphone}, {"locale", "en-US"}}}}}));

        EXPECT_TRUE(ExportManifest::replace(folder(), {}, scopes()).empty()) << path;
        EXPECT_TRUE(listed().empty()) << path;
    }
    EXPECT_TRUE(exists("../outside.png"));
    EXPECT_TRUE(exists("../../far.png"));
    EXPECT_TRUE(fs::exists(absolute));
    EXPECT_TRUE(exists("kept/x.png"));
}

TEST_F(ExportManifestTest, NothingIsDeletedThroughALinkedFolder) {
    const fs::path outside = temporary / "outside";
    fs::create_directories(outside);
    AtomicFile::write(outside / "f.png", "not ours");
    fs::create_directories(folder());
    // Through this link "sub/f.png" looks like a regular file of the export, although it lies in
    // another folder. The second link is itself the listed name.
    fs::create_directory_symlink(outside, folder() / "sub");
    fs::create_symlink(outside / "f.png", folder() / "link.png");
    // The entries differ in target, so that one call with the iPhone's scopes covers a link in
    // scope and one out of scope.
    writeManifest(canonicalJSON(
        {{"files",
          {{{"path", "sub/f.png"}, {"layout", "kelto"}, {"target", iphone}, {"locale", "en-US"}},
           {{"path", "link.png"}, {"layout", "kelto"}, {"target", phone}, {"locale", "en-US"}}}}}));

    // In scope: stale, yet neither deleted nor reported. Out of scope: not
    // a regular file, so dropped rather than carried over.
    EXPECT_TRUE(ExportManifest::replace(folder(), {}, scopes({iphone})).empty());
    EXPECT_TRUE(fs::exists(outside / "f.png"));
    EXPECT_TRUE(exists("link.png"));
    EXPECT_TRUE(listed().empty());
}

// A manifest linked to a file anywhere is never read as the list of what to
// delete, nor overwritten with the new list: the link itself is replaced,
// and clearing leaves the linked folder alone.
TEST_F(ExportManifestTest, AManifestThatIsALinkIsNeverReadNorWrittenThrough) {
    // This is a valid list, and its entry falls within the scopes used below, so a.png would be
    // deleted if the link were followed.
    const std::string notes = R"({"files": [{"path": "a.png", "layout": "kelto",
      "target": "ios.iphone-6.9", "locale": "en-US"}]})";
    AtomicFile::write(temporary / "notes.json", notes);
    // Also creates the export folder, which has to exist before the link can be made in it.
    put("a.png");
    fs::create_symlink(temporary / "notes.json", folder() / ".kelto-export.json");

    EXPECT_FALSE(ExportManifest::load(folder()).has_value());
    EXPECT_TRUE(ExportManifest::clear(folder()).empty());
    EXPECT_TRUE(exists("a.png"));
    EXPECT_TRUE(ExportManifest::replace(folder(), {entry("b.png")}, scopes()).empty());
    EXPECT_TRUE(exists("a.png"));
    // The notes keep their bytes, while the manifest's name now belongs to a regular file that
    // lists only the new entry.
    EXPECT_EQ(bytesOf(temporary / "notes.json"), notes);
    EXPECT_FALSE(fs::is_symlink(folder() / ".kelto-export.json"));
    EXPECT_EQ(listed(), std::vector<std::string>{"b.png"});
}

// No export writes deeper than fastlane's six folders: a deeper entry is
// dropped before a folder is walked, so that a crafted manifest costs no
// more than its size.
TEST_F(ExportManifestTest, EntriesDeeperThanAnyExportWritesAreDropped) {
    const std::string fastlane =
        "fastlane/metadata/android/en-US/images/phoneScreenshots/01_a.png";
    // Eight folders deep, against the six of the fastlane path above.
    const std::string deep = "a/b/c/d/e/f/g/h/i.png";
    put(fastlane);
    put(deep);
    writeManifest(canonicalJSON({{"files",
                                  {{{"path", fastlane},
                                    {"layout", "fastlane"},
                                    {"target", phone},
                                    {"locale", "en-US"}},
                                   {{"path", deep},
                                    {"layout", "kelto"},
                                    {"target", iphone},
                                    {"locale", "en-US"}}}}}));

    // Nothing is exported for either scope, so both entries would be stale. Only the fastlane file
    // is deleted, which shows that the depth of the other is what spares it.
    EXPECT_EQ(ExportManifest::replace(folder(), {}, {{ExportLayout::fastlane, phone, "en-US"},
                                                     {ExportLayout::kelto, iphone, "en-US"}}),
              std::vector<std::string>{fastlane});
    EXPECT_TRUE(exists(deep));
}

// The largest export lists about 20,000 files. A manifest that lists more
// than 50,000, however short its entries, is no manifest of ours: reading
// it would cost seconds and hundreds of megabytes, so it lists nothing and
// deletes nothing.
TEST_F(ExportManifestTest, AManifestListingFarMoreThanAnyExportCountsAsEmpty) {
    // Joins the entries with commas into valid JSON, so that the number of entries is the only
    // thing that can keep a listing from being read.
    const auto listing = [](std::size_t entries) {
        std::string text = R"({"files": [)";
        for (std::size_t index = 0; index < entries; ++index) {
            text += std::string(index == 0 ? "" : ", ") + R"({"path": "f)" +
                    std::to_string(index) +
                    R"(.png", "layout": "kelto", "target": "ios.iphone-6.9", "locale": "en-US"})";
        }
        return text + "]}";
    };
    struct Case {
        std::size_t entries;
        bool read;
    };
    // The limit is inclusive: 50,000 entries are still read, and one more makes the whole list
    // count as absent.
    for (const Case& each : {Case{50'000, true}, Case{50'001, false}}) {
        SCOPED_TRACE(each.entries);
        // Written anew in each round because the first one deletes it. It is the only listed file
        // on disk, so replace reports one path and not 50,000.
        put("f0.png");
        writeManifest(listing(each.entries));

        EXPECT_EQ(ExportManifest::load(folder()).has_value(), each.read);
        EXPECT_EQ(ExportManifest::replace(folder(), {}, scopes()),
                  each.read ? std::vector<std::string>{"f0.png"} : std::vector<std::string>{});
        EXPECT_EQ(exists("f0.png"), !each.read);
    }
}

// Temporary files of writes that never ended (a process killed halfway
// through a video or an image) go with the next export, from the folders it
// knows only, unreported; a near miss of their names, a folder or a link
// under such a name, and anything behind a linked folder stay.
TEST_F(ExportManifestTest, LeftoverTemporaryFilesBesideTheFilesGoUnreported) {
    const std::string uuid = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
    const std::string iphoneFolder = "ios/ios.iphone-6.9/en-US/";
    const std::string headerFolder = "ios/ios.header/en-US/";
    const fs::path outside = temporary / "outside";
    fs::create_directories(outside);
    // Its name fits the pattern of a leftover, but it can be reached from the export folder only
    // through the link made below.
    AtomicFile::write(outside / "kept.mp4.sb-0123ABCD", "not ours");
    AtomicFile::write(outside / "elsewhere.mp4", "not ours");

    // The header's poster is listed by an earlier export; its video never
    // finished.
    exportFiles({entry(headerFolder + "header.png", "ios.header")}, {});
    struct Case {
        std::string path;
        bool removed;
    };
    // Two forms are leftovers: a name followed by ".sb-" and eight hex digits in either case, and
    // a dot, a name, a full UUID and ".tmp". The near misses have seven digits, a G, no name
    // before ".sb-", no leading dot, or a UUID one character short. The last name fits, but
    // neither the old list nor the new one mentions its folder.
    const std::vector<Case> cases = {
        {headerFolder + "header.mp4.sb-0123ABCD", true},
        {iphoneFolder + "header.mp4.sb-89abcdef", true},
        {iphoneFolder + "." + "01-a.png." + uuid + ".tmp", true},
        {"." + std::string(ExportManifest::fileName) + "." + uuid + ".tmp", true},
        {iphoneFolder + "header.mp4.sb-0123ABC", false},
        {iphoneFolder + "header.mp4.sb-0123ABCG", false},
        {iphoneFolder + ".sb-0123ABCD", false},
        {iphoneFolder + "01-a.png." + uuid + ".tmp", false},
        {iphoneFolder + ".01-a.png." + uuid.substr(1) + ".tmp", false},
        {iphoneFolder + "notes.txt", false},
        {"android/play.phone/en-US/header.mp4.sb-0123ABCD", false},
    };
    for (const Case& each : cases) {
        put(each.path, "partial");
    }
    // A folder and a link under fitting names: only regular files may go.
    fs::create_directories(folder() / iphoneFolder / "folder.mp4.sb-0123ABCD");
    fs::create_symlink(outside / "elsewhere.mp4", folder() / iphoneFolder / "link.mp4.sb-0123ABCD");
    fs::create_directory_symlink(outside, folder() / "linked");

    // The second entry makes the linked folder one that the export knows, so only the link itself
    // can keep the leftover behind it from being deleted.
    const std::vector<Entry> written = {entry(iphoneFolder + "01-a.png"), entry("linked/01-a.png")};
    // Four leftovers are deleted here, yet the result is empty because it names only files that a
    // manifest listed.
    EXPECT_TRUE(exportFiles(written, scopes({iphone}, {"en-US"})).empty());

    for (const Case& each : cases) {
        EXPECT_EQ(exists(each.path), !each.removed) << each.path;
    }
    EXPECT_TRUE(fs::is_directory(folder() / iphoneFolder / "folder.mp4.sb-0123ABCD"));
    EXPECT_TRUE(exists(iphoneFolder + "link.mp4.sb-0123ABCD"));
    // The link's destination was neither deleted nor emptied.
    EXPECT_EQ(bytesOf(outside / "elsewhere.mp4"), "not ours");
    EXPECT_TRUE(fs::exists(outside / "kept.mp4.sb-0123ABCD"));
}

TEST_F(ExportManifestTest, AnEntryThatNamesAFolderLeavesTheFolderAndItsFiles) {
    // Creates a folder named "01-a.png", the same name that the entry below lists as a file.
    put("ios/ios.iphone-6.9/en-US/01-a.png/inside.png");
    writeManifest(canonicalJSON({{"files",
                                  {{{"path", "ios/ios.iphone-6.9/en-US/01-a.png"},
                                    {"layout", "kelto"},
                                    {"target", iphone},
                                    {"locale", "en-US"}}}}}));
    // The entry is in scope and stale, but it names no regular file, so nothing is deleted or
    // reported.
    EXPECT_TRUE(ExportManifest::replace(folder(), {}, scopes()).empty());
    EXPECT_TRUE(exists("ios/ios.iphone-6.9/en-US/01-a.png/inside.png"));
}

TEST_F(ExportManifestTest, EmptyScopesDeleteNothingAndCarryEveryStandingEntryOver) {
    exportFiles(fullSet({"01-a.png", "02-b.png"}), scopes());
    // Writes one of the eight listed files again. Its new entry takes the place of the old one and
    // the other seven are carried over, so the list holds 8 entries and not 9.
    EXPECT_TRUE(exportFiles({entry("ios/ios.iphone-6.9/en-US/01-a.png")}, {}).empty());
    EXPECT_EQ(listed().size(), 8U);
}

TEST_F(ExportManifestTest, AManifestThatCannotBeReadWhollyCountsAsEmpty) {
    // Members that the manifest does not know, here "extra" and "unknown", do not stop it from
    // being read.
    const std::string good =
        R"({"files": [{"path": "a.png", "layout": "kelto", "target": "ios.iphone-6.9",
        "locale": "en-US", "extra": 1}], "unknown": true})";
    // One faulty entry voids the whole list, even beside a good one as in the first text, where
    // "Kelto" differs from the layout's name by its capital. Others lack the locale or the "files"
    // member, hold a byte that is not valid UTF-8, or are not JSON.
    const std::vector<std::string> bad = {
        R"({"files": [{"path": "a.png", "layout": "kelto", "target": "ios.iphone-6.9", "locale": "en-US"},
                      {"path": "b.png", "layout": "Kelto", "target": "ios.iphone-6.9", "locale": "en-US"}]})",
        R"({"files": [{"path": "a.png", "layout": "kelto", "target": "ios.iphone-6.9"}]})",
        R"({"entries": []})",
        "{\"files\": [{\"path\": \"a\xff.png\", \"layout\": \"kelto\", \"target\": \"t\", "
        "\"locale\": \"l\"}]}",
        "not json",
        "",
    };
    writeManifest(good);
    EXPECT_EQ(listed(), std::vector<std::string>{"a.png"});
    for (const std::string& text : bad) {
        put("a.png");
        writeManifest(text);
        EXPECT_FALSE(ExportManifest::load(folder()).has_value()) << text;
        // Since nothing counts as listed, a.png stays although the scopes cover it.
        EXPECT_TRUE(ExportManifest::replace(folder(), {}, scopes()).empty()) << text;
        EXPECT_TRUE(exists("a.png")) << text;
    }
}

TEST_F(ExportManifestTest, ClearDeletesTheListedFilesTheManifestAndEmptiedFolders) {
    exportFiles(fullSet({"01-a.png"}, {iphone, phone}, {"en-US"}), scopes());
    put(".DS_Store");
    EXPECT_EQ(ExportManifest::clear(folder()),
              (std::vector<std::string>{"android/play.phone/en-US/01-a.png",
                                        "ios/ios.iphone-6.9/en-US/01-a.png"}));
    // Unlike replace, clear also removes the export folder itself once only Finder's leftover
    // remains in it.
    EXPECT_FALSE(fs::exists(folder()));

    exportFiles(fullSet({"01-a.png"}, {iphone}, {"en-US"}), scopes());
    // A file that no entry names keeps the export folder standing, while the manifest and the
    // emptied folders below it still go.
    put("mine.png");
    EXPECT_EQ(ExportManifest::clear(folder()).size(), 1U);
    EXPECT_TRUE(exists("mine.png"));
    EXPECT_FALSE(exists(".kelto-export.json"));
    EXPECT_FALSE(exists("ios"));

    // Without a manifest there is nothing to go by.
    EXPECT_TRUE(ExportManifest::clear(folder()).empty());
    EXPECT_TRUE(exists("mine.png"));
}

}  // namespace
}  // namespace kelto
