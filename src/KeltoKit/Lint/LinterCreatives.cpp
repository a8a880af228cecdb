#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KeltoKit/Lint/Linter.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Platform/Text/Regex.hpp"
#include "KeltoKit/Platform/Text/Unicode.hpp"
#include "KeltoKit/Render/Text/TextLayout.hpp"
#include "KeltoKit/Store/FileName.hpp"

namespace kelto::Linter {
namespace {

// The web-address rule in its parts, which WebAddressSearcher searches
// apart: the addresses that name their scheme or "www", and bare domains.
constexpr std::string_view webSchemes = R"(https?://[^\s]+|\bwww\.[^\s]+)";
constexpr std::string_view webDomain =
    R"(\b[a-z0-9-]+\.(?:com|app|io|net|org|co|dev)\b(?:/[^\s]*)?)";
constexpr std::string_view webDomainEnding = R"(\.(?:com|app|io|net|org|co|dev)\b)";
constexpr std::size_t webAddressRule = 2;

bool isDomainUnit(char16_t unit) {
    return (unit >= u'a' && unit <= u'z') || (unit >= u'0' && unit <= u'9') || unit == u'-';
}

// Finds what the web-address pattern finds, in time linear in the text.
// Searched as one pattern it takes time in the square of a long run of
// letters, digits and hyphens ("a-b-c-…"): the bare domain is tried from
// every word boundary inside the run, and each try reads to the end of the
// run. A domain's name can end only where its run ends, so each run is read
// once, and tried from its positions only when a top-level domain follows
// it; the first position that matches is the pattern's match in that run.
class WebAddressSearcher {
public:
    WebAddressSearcher(const Regex& schemes, const Regex& domain, const Regex& ending)
        : schemes_(schemes.searcher()), domain_(domain.searcher()), ending_(ending.searcher()) {}

    std::optional<RegexMatch> firstMatch(std::u16string_view text) {
        const std::optional<RegexMatch> scheme = schemes_.firstMatch(text);
        // At the same position the scheme wins: it comes first in the pattern.
        const std::size_t limit = scheme ? scheme->begin : text.size();
        std::size_t index = 0;
        while (index < limit) {
            if (!isDomainUnit(text[index])) {
                ++index;
                continue;
            }
            const std::size_t start = index;
            while (index < text.size() && isDomainUnit(text[index])) {
                ++index;
            }
            if (index == text.size() || text[index] != u'.' || !ending_.matchAt(text, index)) {
                continue;
            }
            for (std::size_t at = start; at < index && at < limit; ++at) {
                if (auto match = domain_.matchAt(text, at)) {
                    return match;
                }
            }
        }
        return scheme;
    }

private:
    Regex::Searcher schemes_;
    Regex::Searcher domain_;
    Regex::Searcher ending_;
};

struct CompiledWebAddress {
    Regex schemes;
    Regex domain;
    Regex ending;
};

struct CompiledRule {
    Regex regex;
    std::optional<CompiledWebAddress> webAddress;
    std::string_view messageTail;
};

// Compiled once: a pattern never changes, and the editor lints after every
// edit. A pattern ICU refuses is left out.
const std::vector<CompiledRule>& compiledRules() {
    static const std::vector<CompiledRule> rules = [] {
        std::vector<CompiledRule> compiled;
        const auto& table = appStoreRules();
        for (std::size_t index = 0; index < table.size(); ++index) {
            auto regex = Regex::compile(table[index].pattern);
            if (!regex) {
                continue;
            }
            std::optional<CompiledWebAddress> webAddress;
            if (index == webAddressRule) {
                auto schemes = Regex::compile(webSchemes);
                auto domain = Regex::compile(webDomain);
                auto ending = Regex::compile(webDomainEnding);
                if (schemes && domain && ending) {
                    webAddress = CompiledWebAddress{std::move(*schemes), std::move(*domain),
                                                    std::move(*ending)};
                }
            }
            compiled.push_back(
                {std::move(*regex), std::move(webAddress), table[index].messageTail});
        }
        return compiled;
    }();
    return rules;
}

// One rule's search state, for one call of the linter.
class RuleSearcher {
public:
    explicit RuleSearcher(const CompiledRule& rule)
        : messageTail_(rule.messageTail), searcher_(rule.regex.searcher()) {
        if (rule.webAddress) {
            webAddress_.emplace(rule.webAddress->schemes, rule.webAddress->domain,
                                rule.webAddress->ending);
        }
    }

    std::optional<RegexMatch> firstMatch(std::u16string_view text) {
        return webAddress_ ? webAddress_->firstMatch(text) : searcher_.firstMatch(text);
    }

    std::string_view messageTail() const { return messageTail_; }

private:
    std::string_view messageTail_;
    Regex::Searcher searcher_;
    std::optional<WebAddressSearcher> webAddress_;
};

// Space separators, the tab and the punctuation that ends a sentence or
// closes a parenthesis are not part of what a rule found.
bool isTrimmed(char16_t unit) {
    return unit == u'\t' || unit == u'.' || unit == u',' || unit == u';' || unit == u':' ||
           unit == u'!' || unit == u'?' || unit == u')' || Unicode::isSpaceSeparator(unit);
}

std::u16string_view trimmed(std::u16string_view text) {
    while (!text.empty() && isTrimmed(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isTrimmed(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool showsOnIOS(const SlideElement& element) {
    return !element.platforms || std::find(element.platforms->begin(), element.platforms->end(),
                                           Platform::ios) != element.platforms->end();
}

// Every text of a board that can show in App Store art, in reading order.
std::vector<const LocalizedText*> textsOf(const Slide& board) {
    std::vector<const LocalizedText*> texts = {&board.headline};
    for (const auto* text : {&board.eyebrow, &board.subhead}) {
        if (*text) {
            texts.push_back(&**text);
        }
    }
    for (const SlideElement& element : board.elements) {
        if (!showsOnIOS(element)) {
            continue;
        }
        if (element.text) {
            texts.push_back(&*element.text);
        }
        if (element.component) {
            const ComponentSpec& component = *element.component;
            for (const auto* text : {&component.title, &component.subtitle}) {
                if (*text) {
                    texts.push_back(&**text);
                }
            }
            if (component.items) {
                for (const LocalizedText& item : *component.items) {
                    texts.push_back(&item);
                }
            }
        }
    }
    return texts;
}

}  // namespace

const std::array<AppStoreRule, 6>& appStoreRules() {
    static const std::string webAddressPattern =
        std::string(webSchemes) + "|" + std::string(webDomain);
    // A number is tried only where its run of digits begins, and its digits
    // are never given back: a search tries every position, so "\d+" tried
    // from each digit of a long run would read the rest of the run each time.
    // A match can't begin inside a run anyway, as what follows the digits is
    // never a digit, so the findings are the same.
    static const std::array<AppStoreRule, 6> rules = {{
        {R"([$€£¥₹]\s?\d++(?:[.,]\d++)?|(?<!\d)\d++(?:[.,]\d++)?\s?(?:[$€£¥₹]|usd\b|eur\b|gbp\b))",
         "is a price. Apple asks store art to leave out prices and discounts, so it's right in "
         "every country and stays true."},
        {R"((?<!\d)\d++\s?%\s?off\b|\bdiscount|\bhalf[- ]price\b)",
         "is a discount. Apple asks store art to leave out prices and discounts, so it's right in "
         "every country and stays true."},
        {webAddressPattern, "is a web address. Apple asks store art to leave out URLs."},
        {R"(©|\(c\)\s?\d{4})", "is a copyright mark. Apple asks store art to leave out ©."},
        {R"(\bapps? of the (?:day|year)\b|\bgames? of the (?:day|year)\b|\beditors?['’]?s?['’]? choice\b|\bapple design award|\bapp store award)",
         "is an Apple recognition. The App Store shows those itself; Apple asks store art not to "
         "repeat them."},
        {R"(\bgoogle play\b|\bplay store\b|\bandroid\b)",
         "names another platform or store. Apple asks App Store art to leave out other "
         "platforms."},
    }};
    return rules;
}

std::vector<Issue> creativeIssues(const Project& project) {
    std::vector<Issue> issues;
    if (project.creatives.empty()) {
        return issues;
    }
    std::set<std::string_view> slideIDs;
    for (const Slide& slide : project.slides) {
        slideIDs.insert(slide.id);
    }
    std::string knownCanvases;
    for (const StoreTarget& canvas : StoreTarget::canvases()) {
        knownCanvases += (knownCanvases.empty() ? "" : ", ") + canvas.id;
    }
    std::set<std::string_view> seen;
    for (const Creative& creative : project.creatives) {
        const std::string& id = creative.id();
        const auto add = [&](std::string code, std::string message) {
            issues.emplace_back(Issue::Severity::error, std::move(code), std::move(message), id);
        };
        if (!StoreTarget::canvas(creative.canvas)) {
            add("creative.canvas", "Creative " + echoed(id) + " is on canvas " +
                                       echoed(creative.canvas) +
                                       ", which Kelto doesn't know. Known: " + knownCanvases + ".");
        }
        if (!seen.insert(id).second) {
            add("creative.duplicate-id", "Two creatives share the id " + echoed(id) + ".");
        }
        if (slideIDs.contains(id)) {
            add("creative.id-taken",
                "Creative " + echoed(id) + " has a slide's id. Give it its own, e.g. header or search.");
        }
        if (!FileName::isSafeComponent(id)) {
            add("creative.id", "Creative id \"" + echoed(id) +
                                   "\" can't be a file name: use letters, digits, - and _ (no /, "
                                   "no leading dot).");
        }
        if (creative.motion) {
            auto motion = motionIssues(*creative.motion, creative);
            issues.insert(issues.end(), std::make_move_iterator(motion.begin()),
                          std::make_move_iterator(motion.end()));
        }
        const Slide& slide = creative.slide;
        const std::pair<const char*, const LocalizedText*> texts[] = {
            {"Headline", &slide.headline},
            {"Eyebrow", slide.eyebrow ? &*slide.eyebrow : nullptr},
            {"Subhead", slide.subhead ? &*slide.subhead : nullptr},
        };
        for (const std::string& locale : project.locales) {
            for (const auto& [label, text] : texts) {
                // A creative may go without a text; only a text that is
                // there must be there in every locale.
                if (text != nullptr && !text->values.empty() && !text->has(locale)) {
                    issues.emplace_back(Issue::Severity::warning, "text.missing-locale",
                                        std::string(label) + " has no " + echoed(locale) +
                                            " text. Apple asks for every word in store art to be "
                                            "translated.",
                                        id, std::nullopt, locale);
                }
            }
        }
    }
    return issues;
}

std::vector<Issue> appStorePolicyIssues(const Project& project) {
    std::vector<Issue> issues;
    std::vector<const Slide*> boards;
    const bool onAppStore =
        std::any_of(project.targets.begin(), project.targets.end(), [](const std::string& id) {
            const auto target = StoreTarget::named(id);
            return target && target->platform == Platform::ios;
        });
    if (onAppStore) {
        for (const Slide& slide : project.slides) {
            boards.push_back(&slide);
        }
    }
    // Creative art is App Store art whatever the targets.
    for (const Creative& creative : project.creatives) {
        boards.push_back(&creative.slide);
    }
    std::vector<RuleSearcher> rules;
    for (const CompiledRule& rule : compiledRules()) {
        rules.emplace_back(rule);
    }
    if (rules.empty()) {
        return issues;
    }
    for (const Slide* board : boards) {
        const std::vector<const LocalizedText*> texts = textsOf(*board);
        std::set<std::string> reported;
        for (const std::string& locale : project.locales) {
            for (const LocalizedText* text : texts) {
                const auto resolved = text->resolve(locale);
                if (!resolved) {
                    continue;
                }
                std::string plain = TextLayout::plain(*resolved);
                std::replace(plain.begin(), plain.end(), '\n', ' ');
                const std::u16string lowered = utf16(Unicode::lowercased(plain));
                for (RuleSearcher& rule : rules) {
                    const auto match = rule.firstMatch(lowered);
                    if (!match) {
                        continue;
                    }
                    const std::string found = utf8(trimmed(std::u16string_view(lowered).substr(
                        match->begin, match->end - match->begin)));
                    if (!reported.insert(std::string(rule.messageTail()) + found).second) {
                        continue;
                    }
                    issues.emplace_back(Issue::Severity::warning, "appstore.policy",
                                        "\"" + found + "\" " + std::string(rule.messageTail()),
                                        board->id, std::nullopt, locale);
                }
            }
        }
    }
    return issues;
}

}  // namespace kelto::Linter
