/*
 * Checks which reactions a batch of changed paths asks for. A path is judged by its place under
 * the package root, and the answers are merged into one set of flags. The paths are plain strings,
 * and the tests create nothing on disk.
 */
#include <gtest/gtest.h>

#include <string>

#include "KeltoApp/Document/PackageChanges.hpp"

namespace kelto::app {
namespace {

TEST(PackageChanges, EachPathAsksForItsOwnReaction) {
    const std::string root = "/home/ada/Notes.kelto";
    struct Case {
        std::string path;
        PackageChanges changes;
    };
    const PackageChanges none;
    const PackageChanges reload{.project = true};
    const PackageChanges activity{.activity = true};
    const PackageChanges fonts{.fonts = true, .files = true};
    const PackageChanges files{.files = true};
    // The trailing slash matters: /fonts/ means the contents and asks for fonts, while /fonts
    // alone is an ordinary file. project.json counts only directly under the root, and
    // Notes.kelto.old is outside it although the text begins the same. Dot names are ignored, in
    // subfolders too, apart from the activity log.
    const Case cases[] = {
        {root + "/project.json", reload},
        {root + "/.activity.jsonl", activity},
        {root + "/fonts/Brand.otf", fonts},
        // What the watcher reports after its queue overflowed.
        {root + "/fonts/", fonts},
        {root + "/captures/en-US/home.png", files},
        {root + "/assets/frames/phone.png", files},
        {root + "/renders/x.png", none},
        {root + "/exports/ios/en-US/01.png", none},
        {root + "/.gitignore", none},
        {root + "/.demo-actions.jsonl", none},
        {root + "/captures/.DS_Store", none},
        {root + "/.git/index", none},
        {root + "/fonts", files},
        {root + "/renders", files},
        {root + "/old/project.json", files},
        {"/home/ada/Other.kelto/project.json", none},
        {"/home/ada/Notes.kelto.old/project.json", none},
        {root, none},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.path);
        EXPECT_EQ(PackageChanges::of({testCase.path}, root), testCase.changes);
    }
}

TEST(PackageChanges, ABatchAsksForEveryReactionOnce) {
    const std::string root = "/p";
    // The font sets both fonts and files, the logo sets files again, the render adds nothing, and
    // the repeated project.json changes nothing further.
    EXPECT_EQ(PackageChanges::of({"/p/fonts/A.ttf", "/p/assets/logo.png", "/p/renders/1.png",
                                  "/p/project.json", "/p/project.json"},
                                 root),
              (PackageChanges{.project = true, .fonts = true, .files = true}));
    EXPECT_EQ(PackageChanges::of({}, root), PackageChanges{});
}

}  // namespace
}  // namespace kelto::app
