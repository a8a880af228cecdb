/*
 * Checks how the result of an export is put into words and merged: a toast that counts files,
 * removals and errors, a folder name that starts at the package, and one summary for several
 * looks. The inputs are ExportSummary values built by hand or by two helpers, so nothing is
 * rendered or written. Merged lists are compared in order, so the sequence of the looks matters.
 */
#include <gtest/gtest.h>

#include "KeltoApp/Document/ExportOutcome.hpp"

namespace kelto::testing {
namespace {

// Numbers from 1 and puts nothing between prefix and number: "/p/exports/old" with 3 gives
// /p/exports/old1.png to old3.png. A count of 0 gives an empty list, which is how a row says that
// nothing was removed.
std::vector<std::string> numberedFiles(const std::string& prefix, int count) {
    std::vector<std::string> files;
    for (int index = 1; index <= count; ++index) {
        files.push_back(prefix + std::to_string(index) + ".png");
    }
    return files;
}

// Errors come before warnings, and messages are numbered from 0 so that they differ within a
// severity.
std::vector<Issue> issuesOf(int errors, int warnings) {
    std::vector<Issue> issues;
    for (int index = 0; index < errors; ++index) {
        issues.emplace_back(Issue::Severity::error, "overflow",
                            "Too long " + std::to_string(index));
    }
    for (int index = 0; index < warnings; ++index) {
        issues.emplace_back(Issue::Severity::warning, "contrast", "Low " + std::to_string(index));
    }
    return issues;
}

// The summaries also carry four warnings that must stay out of the count: with 2 errors the list
// holds 6 issues and the toast says 2. A count of zero drops its whole part, and 1 takes the
// singular "issue".
TEST(ExportOutcome, TheToastCountsFilesRemovedFilesAndErrors) {
    struct Case {
        int removed;
        int errors;
        std::string toast;
    };
    const std::vector<Case> cases = {
        {3, 2, "Exported 12 files \u00B7 removed 3 old \u00B7 2 issues to fix"},
        {3, 1, "Exported 12 files \u00B7 removed 3 old \u00B7 1 issue to fix"},
        {0, 1, "Exported 12 files \u00B7 1 issue to fix"},
        {0, 0, "Exported 12 files"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.toast);
        const ExportSummary summary{.directory = "/p/exports",
                                    .files = numberedFiles("/p/exports/", 12),
                                    .removed = numberedFiles("/p/exports/old", testCase.removed),
                                    .issues = issuesOf(testCase.errors, 4)};
        EXPECT_EQ(app::exportToast(summary), testCase.toast);
    }
}

// The package has to match as a whole path component. Notes.kelto-old only begins the same way, so
// its path is given in full, like that of a folder elsewhere.
TEST(ExportOutcome, TheFolderIsNamedFromThePackageOrWhole) {
    struct Case {
        std::string directory;
        std::string named;
    };
    const std::vector<Case> cases = {
        {"/home/ana/Notes.kelto/exports", "Notes.kelto/exports"},
        {"/home/ana/Notes.kelto/exports/variants/dark", "Notes.kelto/exports/variants/dark"},
        {"/home/ana/Notes.kelto", "Notes.kelto"},
        {"/home/ana/Elsewhere/exports", "/home/ana/Elsewhere/exports"},
        {"/home/ana/Notes.kelto-old/exports", "/home/ana/Notes.kelto-old/exports"},
    };
    for (const Case& c : cases) {
        const ExportSummary summary{.directory = c.directory};
        EXPECT_EQ(app::exportFolderName(summary, "/home/ana/Notes.kelto"), c.named) << c.directory;
    }
    // A folder name passed to the toast is used as it stands and follows the file count.
    const ExportSummary summary{.directory = "/p/exports", .files = numberedFiles("/p/", 3)};
    EXPECT_EQ(app::exportToast(summary, "p/exports"), "Exported 3 files to p/exports");
}

TEST(ExportOutcome, AllLooksAreTheBasesSummaryWithEveryFurtherLookAppended) {
    const ExportSummary base{.directory = "/p/exports",
                             .files = {"/p/exports/a.png"},
                             .removed = {"/p/exports/old.png"},
                             .issues = issuesOf(1, 0)};
    const ExportSummary dark{.directory = "/p/exports/variants/dark",
                             .files = {"/p/exports/variants/dark/a.png"},
                             .removed = {},
                             .issues = issuesOf(0, 1)};
    const ExportSummary light{.directory = "/p/exports/variants/light",
                              .files = {"/p/exports/variants/light/a.png"},
                              .removed = {"/p/exports/variants/light/old.png"},
                              .issues = {}};
    // The look without an id is the base, whose directory becomes the combined one. The export's
    // own removed files come after those of the looks, so gone/a.png follows light's old.png.
    const LooksExport looks{.looks = {{std::nullopt, base}, {"dark", dark}, {"light", light}},
                            .removed = {"/p/exports/variants/gone/a.png"}};

    const ExportSummary combined = app::combinedSummary(looks);
    EXPECT_EQ(combined.directory, "/p/exports");
    EXPECT_EQ(combined.files,
              (std::vector<std::string>{"/p/exports/a.png", "/p/exports/variants/dark/a.png",
                                        "/p/exports/variants/light/a.png"}));
    EXPECT_EQ(combined.removed,
              (std::vector<std::string>{"/p/exports/old.png", "/p/exports/variants/light/old.png",
                                        "/p/exports/variants/gone/a.png"}));
    // One error from the base and one warning from dark: merging keeps the warnings that the toast
    // leaves out.
    EXPECT_EQ(combined.issues.size(), 2U);
}

}  // namespace
}  // namespace kelto::testing
