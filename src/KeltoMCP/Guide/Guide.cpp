/*
 * Serves three markdown documents under fixed URIs and lists them with their metadata. A lookup
 * goes by exact URI: the guide and the recipes are copied from text built into the program, while
 * the targets page is put together anew on each request from the store targets and canvases. The
 * list and the lookup share the URI constants but are written out separately, so a new document
 * needs an entry in both.
 */
#include "KeltoMCP/Guide/Guide.hpp"

#include <cstdint>

#include "KeltoMCP/Guide/GuideDocuments.hpp"

namespace kelto::mcp {

namespace {

constexpr std::string_view guideURI = "kelto://guide";
constexpr std::string_view targetsURI = "kelto://targets";
constexpr std::string_view recipesURI = "kelto://recipes";

// Safe areas are whole pixels in the table; anything finer is cut, not
// rounded, so a row never claims more room than there is.
std::string wholePixels(double value) {
    // The cast drops the fraction, so 59.9 prints as 59; the value must fit a 64-bit integer.
    return std::to_string(static_cast<std::int64_t>(value));
}

constexpr std::string_view duoParagraph =
    "ios.iphone-duo is one App Store set for the iPhone Duo (iOS 27.1, it opens like a book). "
    "Its slides are the same slides. Capture the app on the iPhone Duo simulator (Xcode 27.1 or "
    "later), open or closed: the inner display (2853\u00d72007 open like a book, or "
    "2007\u00d72853) draws the open Duo, on its side for a landscape capture; the outer display "
    "(1398\u00d72034) the closed one. The simulator boots folded and simctl can't unfold it: ask "
    "the user to click Unfolded in Device Hub's toolbar (Xcode \u203a Open Developer Tool "
    "\u203a Device Hub) and rotate it to landscape. capture_screenshot takes whichever display "
    "is lit. Without a Duo capture the slide shows the iPhone and its capture.";

}  // namespace

const std::vector<GuideResource>& Guide::resources() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<GuideResource> list = {
        {std::string(guideURI), "Kelto design guide",
         "How to design a screenshot set that converts, and the store rules Kelto enforces.",
         "text/markdown"},
        {std::string(targetsURI), "Store targets",
         "Every export target with exact sizes and limits.", "text/markdown"},
        {std::string(recipesURI), "Recipes",
         "Copy-ready JSON for components (rating, badge, award, review, stat, checklist, "
         "notification, callout), panoramas, devices across screenshots, two-phone slides and "
         "logo lockups.",
         "text/markdown"},
    };
    return list;
}

std::optional<std::string> Guide::text(std::string_view uri) {
    if (uri == guideURI) {
        return std::string(designGuide());
    }
    if (uri == targetsURI) {
        return targets();
    }
    if (uri == recipesURI) {
        return std::string(recipes());
    }
    // An unknown URI gives an empty result rather than an error.
    return std::nullopt;
}

std::string_view Guide::designGuide() {
    return embeddedGuideDocument();
}

std::string_view Guide::recipes() {
    return embeddedRecipesDocument();
}

std::string Guide::targets() {
    return targets(StoreTarget::all(), StoreTarget::canvases());
}

std::string Guide::targets(const std::vector<StoreTarget>& storeTargets,
                           const std::vector<StoreTarget>& canvases) {
    std::string text = "# Store targets\n\n";
    text += "| id | size | store limit | note |\n|---|---|---|---|\n";
    // Each row ends with its own line break, so the text after the table needs only one more to
    // leave a blank line. A target of 100 by 200 with counts 1 and 8 reads "100×200 | 1–8".
    for (const StoreTarget& target : storeTargets) {
        text += "| " + target.id + " | " + std::to_string(target.width) + "\u00d7" +
                std::to_string(target.height) + " | " + std::to_string(target.minCount) + "\u2013" +
                std::to_string(target.maxCount) + " | " + target.note + " |\n";
    }
    text +=
        "\nApple requires only iPhone 6.9\u2033 (or 6.5\u2033) and, for iPad apps, iPad "
        "13\u2033; from April 2027 also iPhone Duo. Google Play rejects images whose long side "
        "exceeds twice the short side.\n\n";
    text += duoParagraph;
    text += "\n\n# Creative canvases (App Store, iOS 27)\n\n";
    text += "Each creative is drawn on one of these (creative_upsert):\n\n";
    // This header has no final line break because each canvas row starts with one; the line break
    // after the loop then closes the table, with or without rows.
    text += "| canvas | size | safe area (px from top-left) | note |\n|---|---|---|---|";
    for (const StoreTarget& canvas : canvases) {
        // A canvas without a safe area counts as safe all over: one of 1000 by 500 reads "1000×500
        // at 0,0".
        const Rect safe = canvas.safeArea.value_or(Rect(0, 0, canvas.width, canvas.height));
        text += "\n| " + canvas.id + " | " + std::to_string(canvas.width) + "\u00d7" +
                std::to_string(canvas.height) + " | " + wholePixels(safe.size.width) + "\u00d7" +
                wholePixels(safe.size.height) + " at " + wholePixels(safe.origin.x) + "," +
                wholePixels(safe.origin.y) + " | " + canvas.note + " |";
    }
    text += "\n";
    return text;
}

}  // namespace kelto::mcp
