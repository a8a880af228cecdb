/*
 * Checks a project against what the App Store and Google Play accept, and an image file against
 * its target, and turns what it finds into a list of issues. `lint` resolves the project's target
 * ids first, then runs one check after another; each reads the project and adds to the same list,
 * so the order of calls is the order of the findings. A check that meets bad data reports it and
 * goes on, so one run can show several problems. The locale checks and the public wording
 * functions share one table of store names and codes. `verifyAsset` stands apart: it needs one
 * file and one target, no project.
 */
#include "KeltoKit/Lint/Linter.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "KeltoKit/Model/StoreLocale.hpp"
#include "KeltoKit/Model/StoredName.hpp"
#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Platform/Text/Regex.hpp"
#include "KeltoKit/Platform/Text/Unicode.hpp"
#include "KeltoKit/Render/Text/TextLayout.hpp"
#include "KeltoKit/Store/FileName.hpp"

namespace kelto::Linter {
namespace {

// Google Play takes images whose long side is at most twice the short one.
constexpr double playSideRatio = 2.0;
// More words than this do not read at thumbnail size.
constexpr std::size_t headlineWordLimit = 8;

// The end of a sentence, not a whole one: callers put the kind of id, the quoted id and a space
// before it, so slides, spreads and looks all give the same advice.
const std::string fileNameAdvice =
    "can't be a file name: use letters, digits, - and _ (no /, no leading dot).";

// Joins the texts that `text` makes of the items with ", ". No items give an empty string, and one
// item gives its text alone.
template <typename Items, typename Text>
std::string joined(const Items& items, Text text) {
    std::string joinedText;
    for (const auto& item : items) {
        // The test is on the text gathered so far, not on a position, which is why any range will
        // do and the list never begins with a comma.
        if (!joinedText.empty()) {
            joinedText += ", ";
        }
        joinedText += text(item);
    }
    return joinedText;
}

// Built from the store targets alone, for the "Known:" part of the messages about target ids.
std::string knownTargetIDs() {
    return joined(StoreTarget::all(), [](const StoreTarget& target) { return target.id; });
}

// Writes a size the way the messages show it: 1080 and 1920 give "1080×1920".
std::string sizeText(double width, double height) {
    return wholeNumber(width) + "\u00D7" + wholeNumber(height);
}

// A banned Play term: a whole-word pattern when it begins with a letter,
// else a plain substring.
struct PlayTerm {
    std::string_view term;
    // Empty for a term that is searched as a plain substring; `lintPlayClaims` picks the kind of
    // search by this.
    std::optional<Regex> word;
};

// The patterns are compiled on the first call and kept for the life of the process. Callers may
// rely on the order staying the same from call to call, as `lintPlayClaims` does when it looks
// terms up by index.
const std::vector<PlayTerm>& playTerms() {
    static const std::vector<PlayTerm> terms = [] {
        std::vector<PlayTerm> made;
        for (const std::string_view term : playBannedTerms) {
            // A \b needs a word character on exactly one side. Before a term such as "#1" it would
            // ask for a letter or digit right in front of the "#", so the term would be missed at
            // the start of a text or after a space; such terms get no pattern. The test for an
            // empty term comes first because front() needs a character.
            const bool beginsWithLetter = !term.empty() && Unicode::isLetter(term.front());
            // \Q and \E make everything in the term literal, so a dot or a plus in it is no
            // operator. With the \b on both sides, a term "best" matches in "best app" but not in
            // "bestow". Were a pattern not to compile, `word` would be empty and the term searched
            // as a substring.
            made.push_back({term, beginsWithLetter
                                      ? Regex::compile("\\b\\Q" + std::string(term) + "\\E\\b")
                                      : std::nullopt});
        }
        return made;
    }();
    return terms;
}

// Takes `more` by value and moves its issues over, so a list returned by another check is added
// without copying its strings.
void append(std::vector<Issue>& issues, std::vector<Issue> more) {
    issues.insert(issues.end(), std::make_move_iterator(more.begin()),
                  std::make_move_iterator(more.end()));
}

// Checks the looks in three ways: their ids, the project each one makes when applied, and how many
// there are. The first two run for every look, so a look with a bad id still has its changes
// checked.
void lintLooks(const Project& project, std::vector<Issue>& issues) {
    using enum Issue::Severity;
    // Holds views of the ids inside `project`, which stays unchanged for the whole check. insert()
    // answers false for an id already there, so three looks with one id give two findings, one for
    // each repeat.
    std::set<std::string_view> seen;
    for (const Variant& look : project.variants) {
        if (!seen.insert(look.id).second) {
            issues.emplace_back(error, "variant.duplicate-id",
                                "Two variants share the id " + echoed(look.id) + ".");
        }
        // Look ids name export folders, so a hand-edited or merged project
        // must not smuggle in "..".
        if (!FileName::isSafeComponent(look.id)) {
            issues.emplace_back(error, "variant.id",
                                "Variant id \"" + echoed(look.id) + "\" " + fileNameAdvice);
        }
        try {
            // The look is applied to get a separate project, and only that one's locales are read
            // here; the base project stays as it is for the looks that follow.
            const Project shown = project.applying(look);
            // A locale the look brings in names its captures and export
            // folders as the base's do; one the base holds is named there.
            for (const std::string& locale : shown.locales) {
                if (!FileName::isSafeComponent(locale) &&
                    std::ranges::find(project.locales, locale) == project.locales.end()) {
                    issues.emplace_back(error, "locale.invalid",
                                        "Variant " + echoed(look.id) + " sets the locale \"" +
                                            echoed(locale) +
                                            "\", which can't be a folder name. Use store codes "
                                            "like en-US or de-DE.",
                                        std::nullopt, std::nullopt, locale);
                }
            }
        } catch (const std::exception& failure) {
            // A look that can't be applied becomes a finding with the exception's text as its
            // message. Catching it inside the loop lets the remaining looks, and the checks after
            // this one, still run.
            issues.emplace_back(error, "variant.invalid", failure.what());
        }
    }
    constexpr auto lookLimit = static_cast<std::size_t>(Project::storeTreatmentLimit);
    if (project.variants.size() > lookLimit) {
        // subspan needs an offset within the list, which the size test above ensures. The looks
        // past the limit, in project order, are the ones named: with a limit of 3 and five looks,
        // the fourth and fifth.
        const auto extra = std::span(project.variants).subspan(lookLimit);
        issues.emplace_back(
            info, "variant.store-limit",
            "App Store and Google Play test at most 3 looks against the original at once. " +
                joined(extra, [](const Variant& look) { return look.name.value_or(look.id); }) +
                " won't fit in the same test; delete a look or run a second test.");
    }
}

// Checks the ids of slides and spreads and the locales as names for files and folders, and the
// slide ids for repeats. The repeats come first, in a loop of their own, so all of them stand
// before the findings about characters.
void lintIDs(const Project& project, std::vector<Issue>& issues) {
    using enum Issue::Severity;
    std::set<std::string_view> seen;
    for (const Slide& slide : project.slides) {
        // The first slide with an id passes and each later one is reported, so the finding count
        // is one less than the number of slides sharing the id.
        if (!seen.insert(slide.id).second) {
            issues.emplace_back(error, "slide.duplicate-id",
                                "Two slides share the id " + echoed(slide.id) + ".", slide.id);
        }
    }
    for (const Slide& slide : project.slides) {
        if (!FileName::isSafeComponent(slide.id)) {
            issues.emplace_back(error, "slide.id",
                                "Slide id \"" + echoed(slide.id) + "\" " + fileNameAdvice, slide.id);
        }
    }
    for (const Spread& spread : project.spreads) {
        if (!FileName::isSafeComponent(spread.id)) {
            issues.emplace_back(error, "spread.id",
                                "Spread id \"" + echoed(spread.id) + "\" " + fileNameAdvice);
        }
    }
    for (const std::string& locale : project.locales) {
        if (!FileName::isSafeComponent(locale)) {
            issues.emplace_back(
                error, "locale.invalid",
                "Locale \"" + echoed(locale) +
                    "\" can't be a folder name. Use store codes like en-US or de-DE.",
                std::nullopt, std::nullopt, locale);
        }
    }
}

// A name an earlier version stored with a control character opens and draws,
// but no tool, look or edit may store it again: each is named by its place,
// with the slide it sits on.
void lintStoredNames(const Project& project, std::vector<Issue>& issues) {
    // Each name comes with the path to its place in the project. A path that begins with "slides"
    // and an index leads to the slide to show beside the finding; any other place gives a finding
    // without a slide.
    for (const StoredName::Tolerated& name : StoredName::namesHoldingControls(project)) {
        std::optional<std::string> slide;
        const auto& steps = name.path.components();
        if (steps.size() >= 2 && steps[0] == CodingPath::Component("slides")) {
            // The second step may hold something other than an index, for which get_if answers
            // null. The bound is tested before the slide is read, so an index past the end leaves
            // the finding without a slide instead of reading outside the list.
            if (const auto* index = std::get_if<std::size_t>(&steps[1]);
                index != nullptr && *index < project.slides.size()) {
                slide = project.slides[*index].id;
            }
        }
        issues.emplace_back(Issue::Severity::warning, "name.control",
                            "At " + Project::path(name.path) + ": " + name.advice,
                            std::move(slide));
    }
}

// Warns of target ids on elements that match neither a store target nor a canvas. Elements of
// slides, creatives and spreads all go through the one lambda, which differs between them only in
// the owner it reports.
void lintElementTargets(const Project& project, std::vector<Issue>& issues) {
    std::set<std::string_view> accepted;
    // Both lists count as known, since elements sit on creatives as well as on slides. A canvas id
    // is therefore accepted on a slide's element too.
    for (const auto* targets : {&StoreTarget::all(), &StoreTarget::canvases()}) {
        for (const StoreTarget& target : *targets) {
            accepted.insert(target.id);
        }
    }
    const auto check = [&](const std::string& owner, const std::vector<SlideElement>& elements) {
        for (const SlideElement& element : elements) {
            // No target list means no limit, so there is nothing to check. A list that is present
            // but empty has no unknown ids and gives no finding either.
            if (!element.targets) {
                continue;
            }
            std::vector<std::string> unknown;
            std::copy_if(element.targets->begin(), element.targets->end(),
                         std::back_inserter(unknown),
                         [&](const std::string& id) { return !accepted.contains(id); });
            if (!unknown.empty()) {
                // One finding for each element, naming all of its unknown ids together.
                issues.emplace_back(Issue::Severity::warning, "element.targets",
                                    echoed(element.id) + " is limited to targets that don't exist: " +
                                        joined(unknown, echoed) +
                                        ". Known: " + knownTargetIDs() + ".",
                                    owner);
            }
        }
    };
    for (const Slide& slide : project.slides) {
        check(slide.id, slide.elements);
    }
    for (const Creative& creative : project.creatives) {
        check(creative.id(), creative.slide.elements);
    }
    for (const Spread& spread : project.spreads) {
        // A finding about a spread's element is shown at the spread's first slide; a spread that
        // lists no slides is named by its own id, as front() needs an entry.
        check(spread.slides.empty() ? spread.id : spread.slides.front(), spread.elements);
    }
}

// Checks that every spread lists existing slides, at least two of them, side by side in project
// order, and that no slide belongs to two spreads. The test for missing slides has to come first,
// because the order test looks positions up without asking whether they exist.
void lintSpreads(const Project& project, std::vector<Issue>& issues) {
    using enum Issue::Severity;
    std::map<std::string_view, std::size_t> positions;
    for (std::size_t index = 0; index < project.slides.size(); ++index) {
        // emplace leaves an entry alone when the key is already there, so a repeated slide id
        // keeps the position of its first slide.
        positions.emplace(project.slides[index].id, index);  // the first slide wins
    }
    std::map<std::string_view, std::string_view> claims;  // slide id → spread id
    for (const Spread& spread : project.spreads) {
        std::vector<std::string> missing;
        std::copy_if(spread.slides.begin(), spread.slides.end(), std::back_inserter(missing),
                     [&](const std::string& id) { return !positions.contains(id); });
        // At least one missing id means the list isn't empty, so front() is valid in this finding.
        // The spread is then left out of the remaining tests: at() below would throw for an
        // unknown id. It also claims no slides, so it takes no part in the overlap test.
        if (!missing.empty()) {
            issues.emplace_back(error, "spread.missing",
                                "Spread " + echoed(spread.id) + " lists slides that don't exist: " +
                                    joined(missing, echoed) + ".",
                                spread.slides.front());
            continue;
        }
        const std::optional<std::string> first =
            spread.slides.empty() ? std::nullopt : std::optional(spread.slides.front());
        if (spread.slides.size() < 2) {
            issues.emplace_back(error, "spread.size",
                                "Spread " + echoed(spread.id) + " needs at least two slides.", first);
        }
        if (spread.slides.empty()) {
            continue;
        }
        for (std::size_t index = 1; index < spread.slides.size(); ++index) {
            // With slides a, b, c, d at 0 to 3, a spread of b and c passes, as 2 is 1 + 1. One of
            // a and c fails, as 2 is not 0 + 1, and so does c before b.
            if (positions.at(spread.slides[index]) != positions.at(spread.slides[index - 1]) + 1) {
                issues.emplace_back(error, "spread.order",
                                    "Spread " + echoed(spread.id) +
                                        " slides must be next to each other, in order. Reorder "
                                        "the slides or the spread.",
                                    first);
                // One finding says enough about the order; without the break a reversed spread of
                // four slides would give three.
                break;
            }
        }
        for (const std::string& id : spread.slides) {
            const auto claim = claims.find(id);
            if (claim != claims.end()) {
                issues.emplace_back(error, "spread.overlap",
                                    "Slide " + echoed(id) + " is in two spreads (" +
                                        echoed(claim->second) + " and " + echoed(spread.id) + ").",
                                    id);
            }
            // The newest spread takes over the claim even after an overlap. A slide in spreads A,
            // B and C is reported as A and B, then as B and C.
            claims[id] = spread.id;
        }
    }
}

// Compares the number of slides with each target's limits and the shape of each Android target
// with Google Play's ratio, then looks at the targets as a set. `targets` holds resolved targets,
// so unknown ids play no part here.
void lintCounts(const Project& project, const std::vector<StoreTarget>& targets,
                std::vector<Issue>& issues) {
    using enum Issue::Severity;
    const auto count = static_cast<std::int64_t>(project.slides.size());
    const std::string n = std::to_string(count);
    for (const StoreTarget& target : targets) {
        if (target.maxCount < count) {
            issues.emplace_back(error, "count.max",
                                target.name + " allows at most " + std::to_string(target.maxCount) +
                                    " screenshots; the project has " + n + ".",
                                std::nullopt, target.id);
        }
        // A project without slides has its own finding from `lint`, so it isn't also told about
        // every target's minimum.
        if (count != 0 && count < target.minCount) {
            issues.emplace_back(error, "count.min",
                                target.name + " needs at least " + std::to_string(target.minCount) +
                                    " screenshots; the project has " + n + ".",
                                std::nullopt, target.id);
        }
        // Ordering the sides first makes the test the same for portrait and landscape. 1080×2400
        // gives about 2.22 and is reported; 1080×2160 gives exactly 2 and passes.
        const double longer = std::max(target.width, target.height);
        const double shorter = std::min(target.width, target.height);
        if (target.platform == Platform::android && longer / shorter > playSideRatio) {
            issues.emplace_back(
                error, "play.ratio",
                "Google Play rejects images whose long side exceeds twice the short side.",
                std::nullopt, target.id);
        }
    }
    const auto has = [&](auto predicate) {
        return std::any_of(targets.begin(), targets.end(), predicate);
    };
    // Advice for a project that has an iOS phone target and no foldable one. Any foldable target
    // silences it, and an empty target list does too, since nothing then matches the first test.
    if (has([](const StoreTarget& target) {
            return target.platform == Platform::ios && target.family == DeviceFamily::phone;
        }) &&
        !has([](const StoreTarget& target) { return target.family == DeviceFamily::foldable; })) {
        issues.emplace_back(
            info, "target.duo",
            "From April 2027 App Store Connect requires iPhone Duo screenshots for every "
            "submission. Add the target " +
                StoreTarget::iphoneDuo().id +
                " (2007\u00D72853): slides render on it as they are, and a capture from the "
                "iPhone Duo simulator shows the Duo itself.");
    }
}

// How each store's findings about locales name it.
struct LocaleRule {
    // Views of string literals, which last as long as the program; text built at run time would
    // need a std::string here.
    std::string_view store;
    std::string_view unlistedCode;
    std::string_view sharedCode;
    std::string_view examples;  // store codes like the ones a project should use
};

// The one place that chooses between the stores' wordings. Any platform other than iOS gets Google
// Play's, so a further platform would need a branch of its own.
const LocaleRule& localeRule(Platform platform) {
    static const LocaleRule appStore{"App Store Connect", "locale.app-store",
                                     "locale.app-store-shared", "en-US, ja or zh-Hans"};
    static const LocaleRule play{"Google Play", "locale.play", "locale.play-shared",
                                 "en-US, ja-JP or zh-CN"};
    return platform == Platform::ios ? appStore : play;
}

// Two locales a store spells the same share one listing there, and one
// folder of a fastlane export: each would overwrite the other's images.
// Every later locale is paired with the first of its listing.
void lintSharedListings(const Project& project, Platform platform, std::vector<Issue>& issues) {
    // The values point into `project.locales`, which doesn't change during the check, so they stay
    // valid and the message can quote the first locale as the project spells it.
    std::map<std::string_view, const std::string*> firsts;
    for (const std::string& locale : project.locales) {
        const std::optional<std::string_view> code = StoreLocale::code(platform, locale);
        // Locales without a listing code, and those that can't name a folder, are reported by
        // other checks and can't share a listing here.
        if (!code || !FileName::isSafeComponent(locale)) {
            continue;
        }
        // When the code is already there, emplace changes nothing and `first` leads to the earlier
        // locale, the one to pair this locale with.
        const auto [first, isFirst] = firsts.emplace(*code, &locale);
        // A locale listed twice is exported once.
        if (isFirst || *first->second == locale) {
            continue;
        }
        issues.emplace_back(Issue::Severity::warning, std::string(localeRule(platform).sharedCode),
                            sharedListing(platform, *first->second, locale) +
                                ", so their screenshots would go to one listing and one fastlane "
                                "folder. Keep one of them.",
                            std::nullopt, std::nullopt, locale);
    }
}

// A locale a store has no listing language for can't be uploaded to it,
// and one that another locale's listing takes would overwrite it.
void lintStoreLocales(const Project& project, const std::vector<StoreTarget>& targets,
                      std::vector<Issue>& issues) {
    // A store matters when a target or a creative's canvas belongs to it, so a project with
    // creatives alone still has its locales checked. A creative whose canvas gives no target
    // counts for neither store.
    const auto uses = [&](Platform platform) {
        return std::ranges::any_of(
                   targets,
                   [&](const StoreTarget& target) { return target.platform == platform; }) ||
               std::ranges::any_of(project.creatives, [&](const Creative& creative) {
                   const std::optional<StoreTarget> canvas = creative.target();
                   return canvas && canvas->platform == platform;
               });
    };
    for (const Platform platform : {Platform::ios, Platform::android}) {
        if (!uses(platform)) {
            continue;
        }
        for (const std::string& locale : project.locales) {
            // A code that can't name a folder has its own finding.
            if (FileName::isSafeComponent(locale) && !StoreLocale::code(platform, locale)) {
                issues.push_back(unlistedLocale(platform, locale));
            }
        }
        lintSharedListings(project, platform, issues);
    }
}

// Looks for banned terms in the words of every slide, in every locale of the project, as soon as
// one target is an Android one. A term is reported once for each slide and locale it turns up in.
void lintPlayClaims(const Project& project, const std::vector<StoreTarget>& targets,
                    std::vector<Issue>& issues) {
    const bool onPlay = std::any_of(targets.begin(), targets.end(), [](const StoreTarget& target) {
        return target.platform == Platform::android;
    });
    if (!onPlay || project.slides.empty()) {
        return;
    }
    // One entry for each term, in the order of `playTerms`, with an empty one for a plain
    // substring. The loop below uses one index for both lists, so no term may be skipped here.
    // Making them once serves all slides and locales.
    std::vector<std::optional<Regex::Searcher>> searchers;
    for (const PlayTerm& term : playTerms()) {
        searchers.push_back(term.word ? std::optional(term.word->searcher()) : std::nullopt);
    }
    for (const Slide& slide : project.slides) {
        for (const std::string& locale : project.locales) {
            // Markup stays: it is what the text of the graphic is made from.
            std::string text;
            // An absent eyebrow or subhead is a null pointer and is passed over. The headline is a
            // required part, so its pointer is never null.
            for (const auto* part : {&slide.headline, slide.eyebrow ? &*slide.eyebrow : nullptr,
                                     slide.subhead ? &*slide.subhead : nullptr}) {
                if (part == nullptr) {
                    continue;
                }
                if (const auto resolved = part->resolve(locale)) {
                    // The space keeps the last word of one part from running into the first of the
                    // next, which would hide both from a whole-word pattern. It also lets a phrase
                    // that begins in the headline and ends in the eyebrow be found.
                    text += (text.empty() ? "" : " ") + *resolved;
                }
            }
            // The text is lowercased and the terms are not, so a term searched as a substring has
            // to be in lower case already to be found.
            const std::string lowered = Unicode::lowercased(text);
            const std::u16string searched = utf16(lowered);
            for (std::size_t index = 0; index < searchers.size(); ++index) {
                const std::string_view term = playTerms()[index].term;
                // The pattern runs on the UTF-16 form and the substring search on the UTF-8 one;
                // both come from the same lowercased text.
                const bool found = searchers[index] ? searchers[index]->found(searched)
                                                    : lowered.find(term) != std::string::npos;
                if (found) {
                    issues.emplace_back(Issue::Severity::error, "play.policy",
                                        "\"" + std::string(term) +
                                            "\" is a ranking or promotional claim Google Play "
                                            "rejects in graphics.",
                                        slide.id, std::nullopt, locale);
                }
            }
        }
    }
}

// Counts the places where a word begins, so several spaces in a row add nothing. "Plan  your\nday"
// counts 3, "on-time" counts 1, and an empty text counts 0.
std::size_t wordCount(std::string_view text) {
    std::size_t count = 0;
    bool inWord = false;
    for (const char character : text) {
        const bool separator = character == ' ' || character == '\n';
        count += !separator && !inWord ? 1 : 0;
        inWord = !separator;
    }
    return count;
}

// Warns of each locale a headline has no text for, and notes headlines that are too long. Length
// is judged in one locale, the project's first or else the default one, so a slide gets at most
// one finding about it.
void lintHeadlines(const Project& project, std::vector<Issue>& issues) {
    if (project.slides.empty()) {
        return;
    }
    const std::string countedLocale = project.locales.empty()
                                          ? std::string(LocalizedText::defaultLocale)
                                          : project.locales.front();
    for (const Slide& slide : project.slides) {
        for (const std::string& locale : project.locales) {
            if (!slide.headline.has(locale)) {
                issues.emplace_back(Issue::Severity::warning, "text.missing-locale",
                                    "Headline has no " + echoed(locale) + " text.", slide.id, std::nullopt,
                                    locale);
            }
        }
        if (const auto headline = slide.headline.resolve(countedLocale)) {
            // The plain form of the headline is counted, not its stored text. Eight words pass;
            // the ninth brings the finding, although the message recommends 5 to 7.
            const std::size_t words = wordCount(TextLayout::plain(*headline));
            if (words > headlineWordLimit) {
                issues.emplace_back(Issue::Severity::info, "text.long",
                                    "Headline has " + std::to_string(words) +
                                        " words; 5\u20137 reads best at thumbnail size.",
                                    slide.id);
            }
        }
    }
}

}  // namespace

// Runs all checks and returns their findings, or an empty list when there are none. Nothing is
// sorted or merged afterwards, so moving a call moves its findings.
std::vector<Issue> lint(const Project& project) {
    std::vector<Issue> issues;
    // A target listed twice is checked twice.
    std::vector<StoreTarget> targets;
    for (const std::string& id : project.targets) {
        // Ids that don't resolve are left out, so the checks taking `targets` need no case for
        // them. The loop below reports them.
        if (auto target = StoreTarget::named(id)) {
            targets.push_back(std::move(*target));
        }
    }
    for (const std::string& id : project.targets) {
        if (!StoreTarget::named(id)) {
            issues.emplace_back(Issue::Severity::error, "target.unknown",
                                "Unknown target " + echoed(id) + ". Known: " + knownTargetIDs() + ".");
        }
    }
    if (project.slides.empty()) {
        issues.emplace_back(Issue::Severity::error, "slides.empty", "The project has no slides.");
    }
    lintLooks(project, issues);
    lintIDs(project, issues);
    lintStoredNames(project, issues);
    lintElementTargets(project, issues);
    lintSpreads(project, issues);
    lintCounts(project, targets, issues);
    lintStoreLocales(project, targets, issues);
    lintPlayClaims(project, targets, issues);
    append(issues, creativeIssues(project));
    append(issues, appStorePolicyIssues(project));
    lintHeadlines(project, issues);
    return issues;
}

// Builds the warning for a locale the store has no listing for. The finding carries the locale,
// not a slide or target, because it concerns the whole project.
Issue unlistedLocale(Platform platform, const std::string& locale) {
    const LocaleRule& rule = localeRule(platform);
    return Issue(Issue::Severity::warning, std::string(rule.unlistedCode),
                 std::string(rule.store) + " has no " +
                     (platform == Platform::ios ? "language" : "listing language") + " for " +
                     echoed(locale) +
                     ", so its screenshots can't be uploaded there and a fastlane export leaves "
                     "them out. Use a store code like " +
                     std::string(rule.examples) + ".",
                 std::nullopt, std::nullopt, locale);
}

// Words the clash of two locales without a closing period, so that a caller can go on with its
// consequences. Both locales must share one code on the platform, as the code is looked up from
// the first alone; a first without a code is shown as it is written.
std::string sharedListing(Platform platform, const std::string& first, const std::string& second) {
    return "Locales " + echoed(first) + " and " + echoed(second) + " are both " +
           std::string(localeRule(platform).store) + "'s " +
           std::string(StoreLocale::code(platform, first).value_or(first));
}

// Checks one image against its target and returns the findings, none when size and alpha both fit.
// Messages give the file's name without its folder.
std::vector<Issue> verifyAsset(const std::filesystem::path& file, const StoreTarget& target) {
    using enum Issue::Severity;
    const std::string name = file.filename().string();
    // The header alone: the exporter verifies every file it writes.
    const auto header = Images::header(file);
    if (!header) {
        // Without a header there is no size or alpha to judge, so this is the one finding
        // returned.
        return {Issue(error, "asset.unreadable", "Could not read " + name + ".", std::nullopt,
                      target.id)};
    }
    std::vector<Issue> issues;
    // The size has to match exactly, with no tolerance and no swapping of sides: a 1920×1080 file
    // fails a 1080×1920 target. The alpha test still runs after a mismatch, so a file can get both
    // findings.
    if (header->size.width != target.width || header->size.height != target.height) {
        issues.emplace_back(error, "asset.size",
                            name + " is " + sizeText(header->size.width, header->size.height) +
                                "; " + target.name + " needs " +
                                sizeText(target.width, target.height) + ".",
                            std::nullopt, target.id);
    }
    if (header->hasAlpha) {
        issues.emplace_back(error, "asset.alpha",
                            name + " has an alpha channel; stores reject transparency.",
                            std::nullopt, target.id);
    }
    return issues;
}

}  // namespace kelto::Linter
