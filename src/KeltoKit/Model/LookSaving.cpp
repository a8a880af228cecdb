// Folding an edited look back into the base: shared text edits go to the
// base, everything else stays in the look.
#include <algorithm>
#include <set>
#include <utility>

#include "KeltoKit/Coding/DecodingError.hpp"
#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/StoredName.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

namespace kelto {
namespace {

using Path = std::vector<std::string>;

std::string joined(const Path& path) {
    std::string key;
    for (std::size_t index = 0; index < path.size(); ++index) {
        key += (index == 0 ? "" : "/") + path[index];
    }
    return key;
}

// Splits the full patch of an edited look into what stays in the look
// (`keep`) and what goes into the base (`shared`).
struct Split {
    const JSONValue& ownedPatch;
    const std::map<std::string, bool>& claims;
    const JSONValue& baseTree;

    struct Parts {
        std::optional<JSONValue> keep;
        std::optional<JSONValue> shared;
    };

    Parts operator()(const JSONValue& patch, const Path& path) const {
        if (Project::isTextField(path)) {
            return sharesText(patch, path) ? Parts{std::nullopt, patch}
                                           : Parts{patch, std::nullopt};
        }
        // A list replaced whole stays in the look with every text inside it.
        const JSONValue::Object* members = patch.object();
        if (members == nullptr) {
            return {patch, std::nullopt};
        }
        JSONValue::Object keep;
        JSONValue::Object shared;
        Path memberPath = path;
        memberPath.emplace_back();
        for (const auto& [name, member] : *members) {
            memberPath.back() = name;
            Parts parts = (*this)(member, memberPath);
            if (parts.keep) {
                keep.emplace(name, std::move(*parts.keep));
            }
            if (parts.shared) {
                shared.emplace(name, std::move(*parts.shared));
            }
        }
        Parts result;
        // An empty patch stays an empty patch; one whose every part went to
        // the base leaves nothing.
        if (!keep.empty() || members->empty()) {
            result.keep = JSONValue(std::move(keep));
        }
        if (!shared.empty()) {
            result.shared = JSONValue(std::move(shared));
        }
        return result;
    }

    // An edit of a text the base has and the look does not own, which
    // removes no locale: a removal would take the locale from every look.
    bool sharesText(const JSONValue& patch, const Path& path) const {
        const auto claim = claims.find(joined(path));
        const bool owned = claim != claims.end() ? claim->second : ownedPatch.covers(path);
        const JSONValue::Object* locales = patch.object();
        if (owned || locales == nullptr) {
            return false;
        }
        if (std::ranges::any_of(*locales,
                                [](const auto& entry) { return entry.second.isNull(); })) {
            return false;
        }
        const JSONValue* baseText = baseTree.valueAt(path);
        return baseText != nullptr && baseText->object() != nullptr;
    }
};

// The value to pin for an owned text: the locales the look owned, so that
// a locale it never set keeps following the base; all of them when it owned
// none in particular.
JSONValue pinnedText(const JSONValue& shown, const JSONValue* owned) {
    const JSONValue::Object* shownLocales = shown.object();
    const JSONValue::Object* ownedLocales = owned != nullptr ? owned->object() : nullptr;
    if (shownLocales == nullptr || ownedLocales == nullptr) {
        return shown;
    }
    JSONValue::Object restricted;
    for (const auto& [locale, text] : *shownLocales) {
        if (ownedLocales->contains(locale)) {
            restricted.emplace(locale, text);
        }
    }
    return restricted.empty() ? shown : JSONValue(std::move(restricted));
}

template <typename Apply>
std::optional<Project> appliedOrNothing(Apply apply) {
    try {
        return apply();
    } catch (const KeltoError&) {
        return std::nullopt;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

}  // namespace

Project Project::savingLook(std::string_view variantID, const Project& edited,
                            const std::optional<TextOwnership>& ownership) const {
    const auto look = std::ranges::find(variants, variantID, &Variant::id);
    if (look == variants.end()) {
        failUnknownVariant(variantID);
    }
    const std::size_t lookIndex = static_cast<std::size_t>(look - variants.begin());
    static const std::map<std::string, bool> noClaims;
    const JSONValue& ownedPatch = ownership ? ownership->patch : look->patch;
    const std::map<std::string, bool>& claims = ownership ? ownership->claims : noClaims;

    const JSONValue fullPatch = edited.patch(*this);
    const JSONValue baseTree = treeWithoutLooks(*this);
    const JSONValue shownTree = treeWithoutLooks(edited);

    auto [keep, shared] = Split{ownedPatch, claims, baseTree}(fullPatch, {});
    JSONValue kept = keep.value_or(JSONValue::Object{});

    // Owned texts go into the look even where they now equal the base, so
    // that later edits of the base do not reach them.
    std::set<std::string> keys;
    for (std::string& key : ownedPatch.textFields()) {
        keys.insert(std::move(key));
    }
    for (const auto& [key, claimed] : claims) {
        if (claimed) {
            keys.insert(key);
        }
    }
    for (const std::string& key : keys) {
        const Path path = fieldPath(key);
        const auto claim = claims.find(key);
        const bool pinned = claim != claims.end() ? claim->second : ownedPatch.covers(path);
        const JSONValue* shown = shownTree.valueAt(path);
        if (!pinned || shown == nullptr || shown->isNull() || kept.covers(path)) {
            continue;
        }
        kept = kept.setting(pinnedText(*shown, ownedPatch.valueAt(path)), path);
    }

    // What the base and the look share is stored already.
    const auto sharedBase = [&] {
        const StoredName::StoredReading stored;
        return baseTree.merged(*shared, lookKeyedNames()).decode<Project>();
    };
    Project newBase = shared ? sharedBase() : *this;
    newBase.variants = variants;
    newBase.variants[lookIndex].patch = kept;

    // The look must still show exactly what the user sees; when sharing
    // would change that, the look keeps every change and the base stays.
    const std::optional<Project> shownNow =
        appliedOrNothing([&] { return newBase.applying(newBase.variants[lookIndex]); });
    const std::optional<Project> shownBefore = appliedOrNothing(
        [&] { return applying(Variant{.id = look->id, .name = look->name, .patch = fullPatch}); });
    if (shownNow == shownBefore) {
        return newBase;
    }
    Project unshared = *this;
    unshared.variants[lookIndex].patch = fullPatch;
    return unshared;
}

}  // namespace kelto
