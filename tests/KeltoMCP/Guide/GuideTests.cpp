/*
 * Checks the texts the guide hands out: lookup by URI, the table of store targets, the outline and
 * key phrases of the two long texts, and the JSON examples in the recipes. The expected table is
 * rebuilt from the StoreTarget lists, while headings and phrases are compared with literals.
 * Recipe examples are cut out of the text, decoded as model records and passed to SchemaCheck, so
 * an example that no longer fits the model fails here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Lint/SchemaCheck.hpp"
#include "KeltoKit/Model/Slide.hpp"
#include "KeltoKit/Model/SlideElement.hpp"
#include "KeltoKit/Model/Spread.hpp"
#include "KeltoKit/Model/Theme.hpp"

#include "KeltoMCP/Guide/Guide.hpp"

namespace kelto {
namespace {

using mcp::Guide::targets;
using ::testing::IsEmpty;

// What the schema check says of each key it did not know.
std::vector<std::string> unknownFields(const std::vector<SchemaCheck::Finding>& findings) {
    // Findings are turned into text so that a failed IsEmpty prints the messages themselves.
    std::vector<std::string> messages;
    for (const SchemaCheck::Finding& finding : findings) {
        messages.push_back(finding.message());
    }
    return messages;
}

TEST(Guide, TextIsLookedUpByExactURI) {
    EXPECT_EQ(mcp::Guide::text("kelto://guide"), std::string(mcp::Guide::designGuide()));
    EXPECT_EQ(mcp::Guide::text("kelto://recipes"), std::string(mcp::Guide::recipes()));
    EXPECT_EQ(mcp::Guide::text("kelto://targets"), targets());
    // Near misses must give no value at all rather than an empty text. The scheme in capitals is
    // refused too, although URI schemes are case-insensitive by the standard.
    for (const char* uri : {"kelto://Guide", "KELTO://guide", "kelto://guide/", "", "guide"}) {
        EXPECT_EQ(mcp::Guide::text(uri), std::nullopt) << uri;
    }
}

// The table as the engine's target and canvas lists give it, written out by
// hand from their rows.
TEST(Guide, TargetsTableFollowsTheEngineTables) {
    std::string expected =
        "# Store targets\n\n| id | size | store limit | note |\n|---|---|---|---|\n";
    // Rows are computed from the engine's list in its order, so a new target needs no change here,
    // whereas a change to the prose or the column headings does.
    for (const StoreTarget& target : StoreTarget::all()) {
        expected += "| " + target.id + " | " + std::to_string(target.width) + "×" +
                    std::to_string(target.height) + " | " + std::to_string(target.minCount) + "–" +
                    std::to_string(target.maxCount) + " | " + target.note + " |\n";
    }
    expected +=
        "\nApple requires only iPhone 6.9″ (or 6.5″) and, for iPad apps, iPad 13″; from April "
        "2027 also iPhone Duo. Google Play rejects images whose long side exceeds twice the short "
        "side.\n\n"
        "ios.iphone-duo is one App Store set for the iPhone Duo (iOS 27.1, it opens like a book). "
        "Its slides are the same slides. Capture the app on the iPhone Duo simulator (Xcode 27.1 "
        "or later), open or closed: the inner display (2853×2007 open like a book, or 2007×2853) "
        "draws the open Duo, on its side for a landscape capture; the outer display (1398×2034) "
        "the closed one. The simulator boots folded and simctl can't unfold it: ask the user to "
        "click Unfolded in Device Hub's toolbar (Xcode › Open Developer Tool › Device Hub) and "
        "rotate it to landscape. capture_screenshot takes whichever display is lit. Without a "
        "Duo capture the slide shows the iPhone and its capture.\n\n"
        "# Creative canvases (App Store, iOS 27)\n\n"
        "Each creative is drawn on one of these (creative_upsert):\n\n"
        "| canvas | size | safe area (px from top-left) | note |\n|---|---|---|---|\n";
    for (const StoreTarget& canvas : StoreTarget::canvases()) {
        // The safe area is optional in a StoreTarget; a canvas has to set it for its row to be
        // built.
        const Rect safe = *canvas.safeArea;
        expected += "| " + canvas.id + " | " + std::to_string(canvas.width) + "×" +
                    std::to_string(canvas.height) + " | " +
                    std::to_string(static_cast<int>(safe.size.width)) + "×" +
                    std::to_string(static_cast<int>(safe.size.height)) + " at " +
                    std::to_string(static_cast<int>(safe.origin.x)) + "," +
                    std::to_string(static_cast<int>(safe.origin.y)) + " | " + canvas.note + " |\n";
    }
    EXPECT_EQ(targets(), expected);
    // The loops above use the same data as the text under test and would agree with it even if a
    // number were wrong. This one row is spelled out to pin real values.
    EXPECT_THAT(targets(), ::testing::HasSubstr("| ios.iphone-6.9 | 1320×2868 | 1–10 | "));
}

TEST(Guide, SafeAreasAreCutTowardZero) {
    StoreTarget canvas = StoreTarget::appStoreHeader();
    // The fractions tell cutting from rounding: 10.9 must become 10 and 300.99 must become 300,
    // where rounding would give 11 and 301.
    canvas.safeArea = Rect(10.9, 20.5, 300.99, 100.2);
    // With no store targets and a single canvas, that canvas's row is the last line, so the checks
    // below also pin the ending: one newline and no blank line after it.
    const std::string text = targets({}, {canvas});
    EXPECT_THAT(text, ::testing::HasSubstr(" | 300×100 at 10,20 | "));
    EXPECT_THAT(text, ::testing::EndsWith(" |\n"));
    EXPECT_THAT(text, ::testing::Not(::testing::EndsWith("\n\n")));
}

// The "## " headings of a markdown text, in order.
std::vector<std::string> sections(std::string_view text) {
    std::vector<std::string> headings;
    std::size_t start = 0;
    while (start < text.size()) {
        // The last line may lack a newline; find then gives npos, which is cut down to the text's
        // length. For "## A\nx" the first line ends at 4 and gives "A", the second ends at 6, and
        // start becomes 7, which stops the loop.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        // The space is part of the match, so a "### " heading is not counted.
        if (line.starts_with("## ")) {
            headings.emplace_back(line.substr(3));
        }
        start = end + 1;
    }
    return headings;
}

// Each missing phrase is reported by itself and the rest are still looked for. Matching is exact,
// so a phrase that the text breaks across two lines counts as missing.
void expectAllPresent(std::string_view text, const std::vector<std::string>& phrases) {
    for (const std::string& phrase : phrases) {
        EXPECT_NE(text.find(phrase), std::string_view::npos) << phrase;
    }
}

TEST(Guide, DesignGuideFollowsItsOutline) {
    const std::string_view guide = mcp::Guide::designGuide();
    EXPECT_TRUE(guide.starts_with("# Designing a Kelto set\n"));
    // The whole list is compared, so a heading that is added, dropped, renamed or moved fails the
    // test.
    EXPECT_EQ(
        sections(guide),
        (std::vector<std::string>{
            "The story", "The look: this app's, not Kelto's", "Toolbox", "Components", "Captures",
            "Every target and language", "Header and search results (App Store, iOS 27)",
            "Header and search results in motion", "Store rules Kelto checks", "Loop"}));
    // Phrases that the guide must keep word for word, among them tool names, lint ids, sizes and
    // limits. The two lines about `{0.7}` form one phrase, because adjacent literals without a
    // comma are joined.
    expectAllPresent(guide,
                     {
                         "is this for me?",
                         "what does it do?",
                         "**…**",
                         "render_overview",
                         "words_only",
                         "Stores test at most 3 looks against the original.",
                         "variant_promote",
                         "body text 4.5:1, large display text 3:1",
                         "`{0.7}` at the start of a headline line sets that line's size; `**…**` "
                         "marks the payoff.",
                         "schema.unknown",
                         "text.marks",
                         "\"platforms\": [\"ios\"]",
                         "iPhone 17 Pro Max for 1320×2868",
                         "capture.aspect",
                         "captures/<locale>/<scene>.png",
                         "captures/{locale}/<scene>.png",
                         "tablets don't inherit from phones",
                         "device.platforms.android.crop",
                         "text.wrap",
                         "ios.header, 3840×1646",
                         "ios.search-results, 3840×2560",
                         "ios.universal, 5244×2950",
                         "in search results nothing reads under 110 px",
                         "5–30 s, 30 or 60 fps, played muted, on a loop",
                         "<id>.mp4",
                         "<id>.png",
                         "One idea per scene, at most three or four scenes, 3–5 s each at rest.",
                         "Frame 0 is the poster",
                         "lint: motion.seam",
                         "{frame}",
                         "captures/<locale>/<name>.mov",
                         "Exact pixel sizes per target, no alpha channel.",
                         "Apple: 1–10 per locale. Google Play: 2–8, long side ≤ 2× short side.",
                         "Lint: appstore.policy.",
                         "no iPhone frames in Play sets, no Pixel frames in App Store sets",
                     });
}

TEST(Guide, RecipesFollowTheirOutline) {
    const std::string_view recipes = mcp::Guide::recipes();
    EXPECT_TRUE(recipes.starts_with("# Kelto recipes\n"));
    // As with the design guide, both the wording and the order of the headings are fixed, so a new
    // recipe section has to be entered here at its place.
    EXPECT_EQ(
        sections(recipes),
        (std::vector<std::string>{
            "Panorama: one background, a tilted phone across the seam", "Photo background",
            "Two phones on one slide", "Components: ready-made pieces (use these first)",
            "Logo lockup", "Detail card: zoom into the part of the screen that proves the headline",
            "Highlighted payoff", "Annotation: arrow + sticker",
            "Sticker headlines (game-ad energy)", "Poster type", "Gradient letters, glow and light",
            "Photos and avatars", "A day in order", "Callout over the UI", "Frames",
            "Rules of thumb"}));
    expectAllPresent(
        recipes,
        {
            "Adapt ids, captures, colors and copy. Positions are per target; repeat `placements` "
            "for each target you ship.",
            "rating 0.7, badge/callout 0.5, award 0.6, stat 0.42, review/notification 0.84, "
            "checklist 0.74",
            "lint: appstore.policy",
            "info: capture.zoom",
            "Arrows run bottom-left → top-right of their box; rotate to aim",
            "a 1440×3120 capture lands in the S26 Ultra exactly",
            "Never let text cross a seam (lint: text.seam). Devices, shapes and backgrounds may.",
            "Keep 7.5% side margins for text; the editor's guides snap to them.",
        });
}

// The fenced JSON blocks of the recipes, each as its text.
std::vector<std::string> jsonBlocks(std::string_view text) {
    std::vector<std::string> blocks;
    const std::string_view open = "```json\n";
    for (std::size_t start = text.find(open); start != std::string_view::npos;
         start = text.find(open, start)) {
        // Steps past the opening fence to the block's first character. For "```json\n{}\n```"
        // start becomes 8 and end 10, which gives "{}" without the newline before the closing
        // fence.
        start += open.size();
        const std::size_t end = text.find("\n```", start);
        blocks.emplace_back(text.substr(start, end - start));
        // The search goes on from the closing fence, which cannot be taken for an opening one
        // because "json" does not follow it. If a block is never closed, end is npos: the rest of
        // the text becomes the block and the loop stops.
        start = end;
    }
    return blocks;
}

// A theme to lay a recipe's theme fragment over: every required field set.
nlohmann::json baseTheme() {
    return {{"background", "#FFFFFF"},  {"invertedBackground", "#14171D"},
            {"foreground", "#14171D"},  {"invertedForeground", "#FFFFFF"},
            {"accent", "#2E49D8"},      {"muted", "#4A515E"},
            {"headlineWeight", "heavy"}};
}

// Every block is a tool call (its name on a line, then its arguments) or one
// object: an element, a slide, or a part of a slide or project. Each decodes
// as the record it is or is part of.
TEST(Guide, EveryRecipeBlockIsJSONOfTheRecords) {
    const std::vector<std::string> blocks = jsonBlocks(mcp::Guide::recipes());
    // Without a fixed count, a text in which no block was found would pass, since the loop would
    // have nothing to check. The number has to change whenever a recipe block is added or removed.
    EXPECT_EQ(blocks.size(), 17u);
    for (const std::string& block : blocks) {
        // Shows the start of the block beside a failure, as the blocks have no names of their own.
        SCOPED_TRACE(block.substr(0, 60));
        try {
            // A tool call starts with the tool's name. For "spread_upsert" followed by its
            // arguments, the line ends at 13, the name is the 13 characters before that, and the
            // JSON starts at 14.
            if (!block.starts_with("{")) {
                const std::size_t lineEnd = block.find('\n');
                const std::string tool = block.substr(0, lineEnd);
                const nlohmann::json arguments = parseJSON(block.substr(lineEnd + 1));
                // This check is fatal because the lookups by key that follow need an object.
                ASSERT_TRUE(arguments.is_object());
                EXPECT_TRUE(arguments["project"].is_string());
                if (tool == "spread_upsert") {
                    Decoder(arguments["spread"]).decode<Spread>();
                    EXPECT_THAT(unknownFields(SchemaCheck::spread(arguments["spread"])), IsEmpty());
                } else {
                    // Any tool other than these two fails here, so a recipe that calls a new one
                    // needs a branch of its own.
                    EXPECT_EQ(tool, "asset_add");
                    EXPECT_TRUE(arguments["name"].is_string());
                }
                continue;
            }
            const nlohmann::json object = parseJSON(block);
            ASSERT_TRUE(object.is_object());
            // The test for "kind" comes first, since that key marks an element. It is decoded
            // alone, then put into a minimal slide, because the schema check used here takes a
            // whole slide.
            if (object.contains("kind")) {
                Decoder(object).decode<SlideElement>();
                const nlohmann::json holder = {
                    {"id", "recipe"}, {"headline", "A"}, {"elements", {object}}};
                EXPECT_THAT(unknownFields(SchemaCheck::slide(holder)), IsEmpty());
                continue;
            }
            if (object.contains("theme") || object.contains("slides")) {
                nlohmann::json theme = baseTheme();
                // The recipe's theme keys replace those of the base theme, and a null would remove
                // one. A block that has only slides patches with an empty object, so the base
                // theme itself is checked.
                theme.merge_patch(object.value("theme", nlohmann::json::object()));
                Decoder(theme).decode<Theme>();
                EXPECT_THAT(unknownFields(SchemaCheck::theme(theme)), IsEmpty());
                // Slides listed in a project part are decoded as they stand, with nothing filled
                // in, so each must be complete. A block without slides gives an empty array and
                // skips the loop.
                for (const nlohmann::json& slide :
                     object.value("slides", nlohmann::json::array())) {
                    Decoder(slide).decode<Slide>();
                    EXPECT_THAT(unknownFields(SchemaCheck::slide(slide)), IsEmpty());
                }
                continue;
            }
            // What remains is part of a slide. The id and headline are supplied here so that the
            // part can be decoded as a whole slide; the recipe's own values win where it has them.
            nlohmann::json slide = {{"id", "recipe"}, {"headline", "A **recipe**"}};
            slide.merge_patch(object);
            Decoder(slide).decode<Slide>();
            EXPECT_THAT(unknownFields(SchemaCheck::slide(slide)), IsEmpty());
        } catch (const DecodingError& error) {
            // A decoding error is recorded against this block and the loop goes on, so a single
            // run can show several broken recipes.
            ADD_FAILURE() << error.summary();
        }
    }
}

}  // namespace
}  // namespace kelto
