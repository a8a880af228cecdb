/*
 * Holds two functions that make text fit to show to exact outputs. The table of control and
 * direction characters runs through both, so echoed and inertText must escape alike; they part
 * over length, where echoed cuts and adds an ellipsis while inertText keeps a long path whole. The
 * limit is 256 characters as a reader counts them, taken before escapes widen them. Text made of
 * long clusters may stop sooner.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Platform/Text/Unicode.hpp"

namespace kelto {
namespace {

const std::string ellipsis = "\u2026";

std::string repeated(std::string_view text, std::size_t times) {
    std::string result;
    for (std::size_t index = 0; index < times; ++index) {
        result += text;
    }
    return result;
}

TEST(EchoedText, OrdinaryTextReadsAsItWas) {
    // The last entry is exactly 256 letters, the longest run of them that comes back without an
    // ellipsis.
    for (const std::string& text : std::vector<std::string>{
             "", "intro", "#FF8800", "en-US", "Grüße aus Köln", "日本語のスライド",
             "👩‍👩‍👧 ✋🏽 🇩🇪", "quote \" and back\\slash",
             "tab-free, colon: ok", repeated("a", 256)}) {
        EXPECT_EQ(echoed(text), text);
    }
}

TEST(EchoedText, ControlAndBidiCharactersAreEscaped) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"a\nb", "a\\u{A}b"},
        {"\r\t", "\\u{D}\\u{9}"},
        {"\x1B[2J", "\\u{1B}[2J"},
        {std::string("nul\0end", 7), "nul\\u{0}end"},
        {"del\x7F", "del\\u{7F}"},
        {"c1\u0085\u009B", "c1\\u{85}\\u{9B}"},
        {"txt.\u202Egnp", "txt.\\u{202E}gnp"},
        {"\u202A\u202B\u202C\u202D", "\\u{202A}\\u{202B}\\u{202C}\\u{202D}"},
        {"\u2066x\u2067y\u2068z\u2069", "\\u{2066}x\\u{2067}y\\u{2068}z\\u{2069}"},
        {"\u200E\u200F\u061C", "\\u{200E}\\u{200F}\\u{61C}"},
        // Joiners and other format characters draw nothing odd: kept.
        {"a\u200Db", "a\u200Db"},
        // Bytes that are not UTF-8 cannot go into a JSON reply.
        {"bad\xFF\xC0", "bad\uFFFD\uFFFD"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(echoed(test.text), test.shown) << test.shown;
        EXPECT_EQ(inertText(test.text), test.shown) << test.shown;
    }
}

TEST(EchoedText, InertTextKeepsALongTextWhole) {
    // The path is 1 + 700 × 7 + 11 = 4,912 bytes, far past the point where echoed cuts.
    const std::string path = "/" + repeated("folder/", 700) + "Notes.kelto";
    EXPECT_EQ(inertText(path), path);
    EXPECT_EQ(inertText(path + "\x07"), path + "\\u{7}");
}

TEST(EchoedText, LongTextIsCutOnACharacterBoundaryWithAnEllipsis) {
    const struct {
        const char* why;
        std::string text;
        std::string shown;
    } cases[] = {
        {"one past the limit", repeated("a", 257), repeated("a", 256) + ellipsis},
        {"a megabyte", repeated("x", 1 << 20), repeated("x", 256) + ellipsis},
        {"a 70 kB colour", "#" + repeated("F", 70000), "#" + repeated("F", 255) + ellipsis},
        {"two-byte letters", repeated("é", 400), repeated("é", 256) + ellipsis},
        {"a letter with its mark is one character", repeated("e\u0301", 400),
         repeated("e\u0301", 256) + ellipsis},
        {"escapes count as the one character they show", repeated("\u202E", 300),
         repeated("\\u{202E}", 256) + ellipsis},
        {"one character of endless marks is cut between code points",
         "a" + repeated("\u0301", 100000), "a" + repeated("\u0301", 255) + ellipsis},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        const std::string shown = echoed(test.text);
        EXPECT_EQ(shown, test.shown);
        EXPECT_TRUE(Unicode::isValidUTF8(shown));
    }

    // Characters of many code points: fewer may be shown, but only whole.
    for (const std::string character :
         {"\U0001F469\u200D\U0001F469\u200D\U0001F467", "\U0001F1E9\U0001F1EA"}) {
        SCOPED_TRACE(character);
        std::string shown = echoed(repeated(character, 300));
        ASSERT_TRUE(shown.ends_with(ellipsis));
        // The assertion above must come first: without the ellipsis at the end, this would cut
        // real text or wrap below zero.
        shown.resize(shown.size() - ellipsis.size());
        const std::size_t count = shown.size() / character.size();
        // Rebuilding from whole copies exposes a split character. A flag is 8 bytes, so 1,028
        // bytes would give a count of 128 and only 1,024 bytes to compare.
        EXPECT_TRUE(shown == repeated(character, count));
        EXPECT_GE(count, 50u);
        EXPECT_LE(count, 256u);
    }
}

}  // namespace
}  // namespace kelto
