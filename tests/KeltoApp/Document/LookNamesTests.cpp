/*
 * Checks two texts for looks: the id made from a typed name and the sentence that sums up what a
 * look changes. Both depend only on their arguments, so tables of inputs and results cover them
 * without a model.
 */
#include <gtest/gtest.h>

#include "KeltoApp/Document/LookNames.hpp"

namespace kelto::testing {
namespace {

TEST(LookNames, AnIdIsTheNameAsALowerCaseSlugFreeAmongTheLooks) {
    // A taken id gets a number, from 2 up. "!!!" leaves nothing for a slug and falls back to
    // "look"; as look and look-2 are taken here, it becomes look-3.
    const std::vector<Variant> looks = {Variant{.id = "look"}, Variant{.id = "look-2"},
                                        Variant{.id = "dark-mode"}};
    struct Case {
        std::string name;
        std::vector<Variant> looks;
        std::string id;
    };
    const std::vector<Case> cases = {
        {"Dark Mode!!", {}, "dark-mode"},
        {"Dark Mode!!", looks, "dark-mode-2"},
        {"Café Tests", {}, "café-tests"},
        {"STRASSE ΣΟΦΊΑ", {}, "strasse-σοφία"},
        {"--Spring  2025--", {}, "spring-2025"},
        {"夏の テスト", {}, "夏の-テスト"},
        {"Ⅻ ½", {}, "ⅻ-½"},
        {"", {}, "look"},
        {"!!!", looks, "look-3"},
        {"   ", {}, "look"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(app::newLookID(testCase.name, testCase.looks), testCase.id);
    }
}

TEST(LookNames, ASummaryNamesTheMostTellingChangesFirst) {
    struct Case {
        std::vector<std::string> phrases;
        std::string summary;
    };
    // The phrases are ranked, whatever order they are given in. Four are listed in full, but five
    // show the first three and count the others, here devices and layouts, as "2 more".
    const std::vector<Case> cases = {
        {{}, "Same as the base"},
        {{"devices"}, "Changes devices"},
        {{"devices", "headlines"}, "Changes headlines and devices"},
        {{"layouts", "devices", "fonts", "headlines"},
         "Changes headlines, fonts, devices and layouts"},
        {{"layouts", "devices", "fonts", "headlines", "backgrounds"},
         "Changes backgrounds, headlines, fonts and 2 more"},
        {{"app name", "languages", "accent"}, "Changes accent, app name and languages"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.summary);
        EXPECT_EQ(app::changesSentence(testCase.phrases), testCase.summary);
    }
}

}  // namespace
}  // namespace kelto::testing
