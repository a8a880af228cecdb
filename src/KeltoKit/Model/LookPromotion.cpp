// Making a look the base, describing what a look changes, and the names of
// store test treatments.
#include <algorithm>

#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Text/Unicode.hpp"

namespace kelto {
namespace {

// A list of phrases in the order they were first added, each once.
class Phrases {
public:
    // Keeps the order of first mention by a linear search, so adding "elements" for ten slides
    // still leaves one entry where the first one landed.
    void add(std::string phrase) {
        if (std::ranges::find(list_, phrase) == list_.end()) {
            list_.push_back(std::move(phrase));
        }
    }

    // A name in the table gets its hand-written phrase, another falls back to its split-up words.
    // Because add drops repeats, "background" and "invertedBackground" together give just
    // "backgrounds".
    void addMember(std::string_view name) {
        const auto& table = Project::changeWords();
        const auto found = table.find(name);
        add(found != table.end() ? found->second : Project::words(name));
    }

    // The phrases of one slide's, spread's or theme's patch.
    void addItem(const JSONValue& patch) {
        // A patch that is null, a list or a plain value has no members to name, so it adds no
        // phrase here.
        const JSONValue::Object* members = patch.object();
        if (members == nullptr) {
            return;
        }
        for (const auto& [name, member] : *members) {
            // Only an "elements" object is opened id by id. When it is a whole list instead, the
            // name is handled like an ordinary member and comes out as "elements".
            const JSONValue::Object* elements = member.object();
            if (name != "elements" || elements == nullptr) {
                addMember(name);
                continue;
            }
            for (const auto& [id, element] : *elements) {
                // Null is tested first because it marks a removal. An object without "kind" is a
                // partial edit of an element the base already has.
                const JSONValue::Object* fields = element.object();
                if (element.isNull()) {
                    add("removes elements");
                } else if (fields != nullptr && fields->contains("kind")) {
                    // A new element comes whole, with its kind.
                    add("adds elements");
                } else {
                    add("elements");
                }
            }
        }
    }

    // Callable only on an rvalue, since it empties the collector; changes therefore ends with
    // std::move(phrases).list().
    std::vector<std::string> list() && { return std::move(list_); }

private:
    std::vector<std::string> list_;
};

}  // namespace

// Returns a new project whose base is what the given look shows. The old base takes over that
// look's slot, and the other looks are rewritten as differences from the new base so that they go
// on showing the same. This project is left untouched, and an unknown id ends in
// failUnknownVariant.
Project Project::promoting(std::string_view variantID) const {
    const auto promoted = std::ranges::find(variants, variantID, &Variant::id);
    if (promoted == variants.end()) {
        failUnknownVariant(variantID);
    }
    // The old base is about to become a look itself, so its copy drops the list of looks before a
    // patch is taken from it.
    Project oldBase = *this;
    oldBase.variants.clear();
    Project newBase = applying(*promoted);

    // The promoted look leaves the list, so its own id is free again.
    int number = 1;
    std::string previousID = "previous-base";
    // Compares addresses, not ids, to leave out exactly the promoted entry. This works because
    // `promoted` points into the same `variants` that is searched.
    const auto taken = [&](const std::string& id) {
        return std::ranges::any_of(
            variants, [&](const Variant& look) { return &look != &*promoted && look.id == id; });
    };
    // The first try has no number, so the suffixes start at 2: with "previous-base" and
    // "previous-base-2" both taken, the id becomes "previous-base-3" and the name "Previous base
    // 3".
    while (taken(previousID)) {
        ++number;
        previousID = "previous-base-" + std::to_string(number);
    }

    std::vector<Variant> looks;
    looks.reserve(variants.size());
    for (const Variant& look : variants) {
        // Replacing the entry in place keeps the length and the order of the list. Applying this
        // patch to the new base leads back to the old one.
        if (&look == &*promoted) {
            looks.push_back(Variant{
                .id = previousID,
                .name = number == 1 ? "Previous base" : "Previous base " + std::to_string(number),
                .patch = oldBase.patch(newBase)});
            continue;
        }
        // Stays empty when the look cannot be applied, which the choice below uses to tell the two
        // cases apart.
        std::optional<Project> shown;
        try {
            shown = applying(look);
        } catch (const KeltoError&) {
            // It showed nothing before either; it keeps its patch to be mended.
        }
        // The old patch was relative to the old base. Laid over the new base unchanged, it would
        // let the promoted look's changes show through wherever it is silent, so the difference is
        // taken afresh from what the look showed.
        looks.push_back(
            shown ? Variant{.id = look.id, .name = look.name, .patch = shown->patch(newBase)}
                  : look);
    }
    newBase.variants = std::move(looks);
    return newBase;
}

// Walks the look's patch in member order and turns it into short phrases. Unlike promoting, an
// unknown id is no error: it gives an empty list, as does a patch that is not an object.
std::vector<std::string> Project::changes(std::string_view variantID) const {
    const std::optional<Variant> look = variant(variantID);
    const JSONValue::Object* members = look ? look->patch.object() : nullptr;
    if (members == nullptr) {
        return {};
    }
    Phrases phrases;
    for (const auto& [name, member] : *members) {
        std::string noun;
        if (name == "slides" || name == "spreads") {
            noun = name;
        } else if (name == "creatives") {
            noun = "store art";
        } else if (name == "theme") {
            // The theme is a single item, not a set keyed by id, so its members are named
            // directly.
            phrases.addItem(member);
            continue;
        } else {
            phrases.addMember(name);
            continue;
        }
        // Anything but an object here replaces the collection as a whole, for instance a reordered
        // list. Slides then read "slide order", while spreads and creatives give just their noun.
        const JSONValue::Object* items = member.object();
        if (items == nullptr) {
            phrases.add(name == "slides" ? "slide order" : noun);
            continue;
        }
        for (const auto& [id, item] : *items) {
            // The ids are looked up in this project's base, not in the look, so an id the base
            // lacks means that the look brings the item itself.
            const bool known = name == "slides"    ? slide(id).has_value()
                               : name == "spreads" ? spread(id).has_value()
                                                   : creative(id).has_value();
            // Comes before the test for unknown ids, so a null is worded as a removal even when
            // the base has no such item.
            if (item.isNull()) {
                phrases.add("removes " + noun);
            } else if (!known) {
                phrases.add("adds " + noun);
            } else if (name == "creatives") {
                // A creative's patch is not opened: whatever changed inside it, the phrase is
                // "store art".
                phrases.add(noun);
            } else {
                phrases.addItem(item);
            }
        }
    }
    return std::move(phrases).list();
}

// Built once on first use and returned by reference. std::less<> lets addMember search with a
// string_view without making a string. Several names share a phrase on purpose, since Phrases then
// merges them.
const std::map<std::string, std::string, std::less<>>& Project::changeWords() {
    static const std::map<std::string, std::string, std::less<>> words{
        {"headline", "headlines"},
        {"eyebrow", "eyebrows"},
        {"subhead", "subheads"},
        {"text", "texts"},
        {"background", "backgrounds"},
        {"invertedBackground", "backgrounds"},
        {"invertedForeground", "text colors"},
        {"textColors", "text colors"},
        {"foreground", "text colors"},
        {"muted", "text colors"},
        {"accent", "accent"},
        {"textStyles", "text styles"},
        {"emphasisStyle", "accent words"},
        {"inverted", "dark slides"},
        {"device", "devices"},
        {"archetype", "layouts"},
        {"overrides", "positions"},
        {"dark", "dark slides"},
        {"headlineWeight", "text styles"},
        {"fontFamily", "fonts"},
        {"locales", "languages"},
        {"appName", "app name"},
    };
    return words;
}

// Puts a space before each uppercase code point and lowercases it: "cornerRadius" becomes "corner
// radius". Each capital counts alone, so "iconURL" becomes "icon u r l", and a leading capital
// leaves a leading space.
std::string Project::words(std::string_view name) {
    std::string result;
    for (const char32_t codePoint : Unicode::codePoints(name)) {
        if (Unicode::isUppercase(codePoint)) {
            std::string character;
            Unicode::appendUTF8(character, codePoint);
            result += " " + Unicode::lowercased(character);
        } else {
            Unicode::appendUTF8(result, codePoint);
        }
    }
    return result;
}

// Positions count from zero: 0 is "Treatment A", 2 is "Treatment C". A negative position, or one
// at or past storeTreatmentLimit, gets "Extra".
std::string Project::treatmentName(int position) {
    if (position < 0 || position >= storeTreatmentLimit) {
        return "Extra";
    }
    return std::string("Treatment ") + static_cast<char>('A' + position);
}

}  // namespace kelto
