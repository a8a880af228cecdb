/*
 * Checks the rules for text that becomes part of a path, on three levels. The first tests run a
 * yes-or-no check on a single name, the next ones pin the error its throwing counterpart raises,
 * and the last asks whether a folder lies inside a root once symbolic links are resolved. The
 * first and last are tables, so a new rule is best added as a row with its reason.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Store/FileName.hpp"

#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

std::string repeat(const std::string& piece, int times) {
    std::string text;
    for (int index = 0; index < times; ++index) {
        text += piece;
    }
    return text;
}

TEST(FileName, SafeComponents) {
    struct Case {
        std::string text;
        bool safe;
        const char* why;
    };
    const std::string accented = "e\u0301";  // one character, three bytes
    // Two limits apply. Length counts visible characters, up to 128: 36 accented letters and 92
    // plain ones make 128, though they are 164 code points. Bytes are limited too, since 36 * 3 +
    // 92 = 200 passes while 100 * 3 = 300 fails with just 100 characters. The slash and the dot
    // under a combining mark must be found by code point, because each forms one visible character
    // with the mark. The NUL row passes its length, as a plain literal would end at the NUL.
    const std::vector<Case> cases = {
        {"en-US", true, "locale"},
        {"de-DE", true, "locale"},
        {"hero", true, "plain id"},
        {"my slide", true, "space"},
        {"v1.2", true, "dot inside"},
        {"final.", true, "dot at the end"},
        {"\u65E5\u672C\u8A9E", true, "other scripts"},
        {"", false, "empty"},
        {".hidden", false, "leading dot"},
        {".", false, "dot"},
        {"..", false, "dot dot"},
        {"en/US", false, "slash"},
        {"a\nb", false, "line feed"},
        {"a\r\nb", false, "carriage return and line feed"},
        {"a\u2028b", false, "line separator"},
        {"a\u0085b", false, "next line"},
        {std::string("a\0b", 3), false, "NUL"},
        {"a\tb", false, "tab, a control character"},
        {"a\u001B[31mb", false, "escape sequence"},
        {"a\u009Bb", false, "C1 control"},
        {"a\u202Eb", false, "right-to-left override, which shows the name reversed"},
        {"a\u2067b", false, "right-to-left isolate"},
        {"a\u200Fb", false, "right-to-left mark"},
        {"\u05E2\u05D1\u05E8\u05D9\u05EA", true, "a right-to-left script"},
        {"a/\u0301b", false, "slash under a combining mark"},
        {".\u0301x", false, "leading dot under a combining mark"},
        {"bad\xC3", false, "not UTF-8"},
        {repeat("a", 128), true, "128 characters"},
        {repeat("a", 129), false, "129 characters"},
        {repeat(accented, 36) + repeat("a", 92), true, "128 characters in 200 bytes"},
        {repeat(accented, 100), false, "100 characters in 300 bytes"},
        {repeat("a", 255), false, "255 characters"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(FileName::isSafeComponent(testCase.text), testCase.safe) << testCase.why;
    }
}

TEST(FileName, CheckNamesTheKindAndQuotesTheValue) {
    EXPECT_NO_THROW(FileName::check("intro", "Slide id"));
    try {
        FileName::check("en/US", "Locale");
        // Reached when check returns without throwing; FAIL then ends the test, so a missing
        // exception cannot pass unnoticed.
        FAIL() << "accepted";
    } catch (const KeltoError& error) {
        EXPECT_EQ(error.kind(), KeltoError::Kind::invalid);
        EXPECT_STREQ(error.what(),
                     "Locale \"en/US\" can't be used in a file name: use letters, digits, - and _ "
                     "(no /, no leading dot).");
    }
}

TEST(FileName, MessageShowsControlCharactersAsEscapes) {
    try {
        // The leading dot causes the refusal. In the message the escape character appears as
        // visible text, so printing it cannot drive a terminal, and the invalid byte FF becomes
        // the replacement character, which keeps the message valid UTF-8.
        FileName::check(".x\u001B[2J\xFF", "Slide id");
        FAIL() << "accepted";
    } catch (const KeltoError& error) {
        EXPECT_STREQ(error.what(),
                     "Slide id \".x\\u{1B}[2J\uFFFD\" can't be used in a file name: use letters, "
                     "digits, - and _ (no /, no leading dot).");
    }
}

TEST(FileName, FoldersInsideTheirRootOnceLinksAreResolved) {
    namespace fs = std::filesystem;
    testing::TemporaryFolder folder;
    const fs::path root = folder / "App.kelto";
    fs::create_directories(root / "kept");
    fs::create_directories(folder / "elsewhere");
    fs::create_directory_symlink(folder / "elsewhere", root / "away");
    // A relative link target is resolved from the folder holding the link, so this one leads to
    // kept inside the root.
    fs::create_directory_symlink("kept", root / "near");
    fs::create_directory_symlink(root, folder / "Link.kelto");
    struct Case {
        fs::path folder;
        fs::path root;
        bool inside;
    };
    // Links are followed even when the last part does not exist yet, so away/deeper is judged by
    // where away leads. App.kelto-other begins with the same letters as the root, which a plain
    // text prefix test would accept. The root may itself be reached through a link, on either side
    // of the comparison.
    const std::vector<Case> cases = {
        {root / "renders", root, true},  // not made yet
        {root / "near", root, true},
        {root / "near" / "deeper", root, true},
        {root / "away", root, false},
        {root / "away" / "deeper", root, false},
        {root / ".." / "App.kelto-other", root, false},
        {folder / "Link.kelto" / "renders", root, true},
        {root / "renders", folder / "Link.kelto", true},
    };
    for (const Case& testCase : cases) {
        if (testCase.inside) {
            EXPECT_NO_THROW(FileName::checkInside(testCase.folder, testCase.root))
                << testCase.folder;
        } else {
            EXPECT_THROW(FileName::checkInside(testCase.folder, testCase.root), KeltoError)
                << testCase.folder;
        }
    }
}

}  // namespace
}  // namespace kelto
