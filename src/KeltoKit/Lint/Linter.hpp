#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Model/Creative.hpp"
#include "KeltoKit/Model/Issue.hpp"
#include "KeltoKit/Model/Motion.hpp"
#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"

// The rules that the App Store and Google Play apply to screenshot sets and
// store art, and the project's own consistency rules, as `Issue`s. Nothing
// here throws or changes the project, and nothing keeps state between calls:
// any number of calls may run at once on any threads.
//
// Findings that need a laid-out slide (overflowing text, contrast, captures,
// safe areas) belong to the layout engine and reach users through render
// reports; the linter does not repeat them. `lint` reads no file and lays
// nothing out, because the editor lints after every change.
namespace kelto::Linter {

// The words Google Play rejects in graphics, lower case. Those that begin
// with a letter match as whole words, the others as plain substrings.
inline constexpr std::array<std::string_view, 11> playBannedTerms = {
    "#1",
    "best",
    "top",
    "free",
    "number one",
    "no. 1",
    "editor's choice",
    "app of the year",
    "% off",
    "download now",
    "install now",
};

// One App Store text rule: an ICU pattern searched in lowered text, and the
// tail of the message that follows the found text.
struct AppStoreRule {
    std::string_view pattern;
    std::string_view messageTail;
};

// Prices, discounts, web addresses, copyright marks, Apple's own recognitions
// and other platforms, in the order they are tried.
const std::array<AppStoreRule, 6>& appStoreRules();

// The whole project against the store rules, in check order; neither sorted
// nor de-duplicated. Applies every look to see that it applies.
std::vector<Issue> lint(const Project& project);

// The warning for a locale the store of `platform` has no listing language
// for ("locale.app-store", "locale.play"): its screenshots can't be
// uploaded there, and a fastlane export writes none of them into that
// store's folders.
Issue unlistedLocale(Platform platform, const std::string& locale);

// The start of a sentence saying that two locales are one listing of the
// store of `platform`, naming both and the store's code: "Locales ja and
// ja-JP are both App Store Connect's ja". `first` has a code there.
std::string sharedListing(Platform platform, const std::string& first, const std::string& second);

// Every picture the project draws that would fail the slide showing it, as
// the error of PictureCheck::finding: an SVG refused from drawing
// ("image.refused", the drawing's own sentence naming the file and why) or a
// file that is there but cannot be read to its end ("image.unreadable");
// once per owner and file, over every picture ProjectPictures::of lists
// (backgrounds, elements, fills, devices' screenshots and frames, the
// screens of creatives' scenes, in the project and in each of its looks),
// named with the slide or creative that shows it; a spread's finding is
// given to each of its slides. Unlike `lint` it reads files: each picture is
// measured and decoded once per version through ImageSizeCache::shared(), as
// layout does.
std::vector<Issue> refusedPictures(const Project& project, const std::filesystem::path& root);

// A written image against the pixel size of its target, from the file's
// header alone: "asset.unreadable" alone, or "asset.size" and then
// "asset.alpha" as they apply.
std::vector<Issue> verifyAsset(const std::filesystem::path& file, const StoreTarget& target);

// The creatives: a known canvas, an id of their own that can name a file,
// every locale translated, and their motion.
std::vector<Issue> creativeIssues(const Project& project);

// Prices, discounts, URLs, ©, Apple recognitions and other platforms in any
// text that can show in App Store art, at most once per finding and board.
std::vector<Issue> appStorePolicyIssues(const Project& project);

// A creative's motion against what App Store Connect takes for video and
// what makes a calm, readable loop.
std::vector<Issue> motionIssues(const Motion& motion, const Creative& creative);

}  // namespace kelto::Linter
