#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "KeltoKit/Model/Accent.hpp"

namespace kelto {
namespace {

TEST(Accent, TogglesTheMarkersInsideAroundOrNewAroundTheSelection) {
    // Selections are counted in user-perceived characters.
    const std::string family = "\U0001F469\u200D\U0001F469\u200D\U0001F467";
    const std::string acuteE = "e\u0301";
    const std::string acuteStar = "*\u0301";
    const struct {
        std::string text;
        std::size_t start;
        std::size_t length;
        std::string expected;
    } cases[] = {
        {"a **b** c", 2, 5, "a b c"},           // the word with its pair
        {"a **b** c", 4, 1, "a b c"},           // the word alone between a pair
        {"a b c", 2, 1, "a **b** c"},           // no markers: a new pair
        {"a ** c", 2, 2, "a ****** c"},         // too short to hold a pair
        {"a *** c", 2, 3, "a ******* c"},
        {"a **bold** c", 2, 4, "a ****bo**ld** c"},  // one marker pair and half a word
        {"**a****b**", 5, 0, "**ab**"},         // a caret between two pairs joins them
        {"ab", 1, 0, "a****b"},                 // a caret elsewhere
        {family + " " + acuteE, 2, 1, family + " **" + acuteE + "**"},
        {acuteStar + "*x**", 2, 1, acuteStar + "***x****"},  // a marked star is no marker
        {"ab", 5, 3, "ab****"},                 // held to the text
        {"ab", 1, 99, "a**b**"},
        {"", 0, 0, "****"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Accent::toggle(c.text, c.start, c.length), c.expected)
            << c.text << " @" << c.start << "+" << c.length;
    }
}

}  // namespace
}  // namespace kelto
