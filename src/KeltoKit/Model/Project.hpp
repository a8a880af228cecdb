#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Model/Creative.hpp"
#include "KeltoKit/Model/LookTexts.hpp"
#include "KeltoKit/Model/Slide.hpp"
#include "KeltoKit/Model/Spread.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Model/Theme.hpp"
#include "KeltoKit/Model/Variant.hpp"

namespace kelto {

// The whole design of one package: what project.json holds. Every edit makes
// a changed copy, and comparing it with the old value tells whether anything
// changed, so equality is exact and order-sensitive throughout.
//
// Reading checks only the JSON shape: ids, locales and targets are the
// linter's business and the schema version the store's. Keys the record
// does not know are dropped on the next write.
struct Project {
    // The schema version this engine writes and the highest it reads.
    static constexpr std::int64_t currentSchemaVersion = 5;

    std::int64_t schemaVersion = currentSchemaVersion;
    std::string appName;
    std::vector<std::string> locales;  // locale codes such as "en-US"
    std::vector<std::string> targets;  // store target ids
    Theme theme{};
    std::vector<Slide> slides;  // in screenshot order
    std::vector<Spread> spreads;
    std::vector<Variant> variants;  // the looks
    std::vector<Creative> creatives;

    // Lookups compare ids exactly and take the first match; later duplicates
    // are never reached.
    std::optional<Slide> slide(std::string_view id) const;
    std::optional<Spread> spread(std::string_view id) const;
    // The first spread whose members include `slideID`.
    std::optional<Spread> spreadContaining(std::string_view slideID) const;
    std::optional<Creative> creative(std::string_view id) const;
    // The design that carries `id`: a slide, or else a creative's slide.
    std::optional<Slide> board(std::string_view id) const;
    // The canvas of the creative `creativeID`; a slide's id gives nothing.
    std::optional<StoreTarget> canvas(std::string_view creativeID) const;

    // Replaces the first slide or creative with the same id in its place, or
    // appends it when there is none.
    void upsert(Slide newSlide);
    void upsert(Creative newCreative);

    // Applies `change` once to the slide with `id`, or else to the slide of
    // the creative with `id` (its canvas and motion stay). Returns false, and
    // leaves the project as it was, when no board has the id.
    template <std::invocable<Slide&> Change>
    bool modifyBoard(std::string_view id, Change&& change) {
        Slide* board = editableBoard(id);
        if (board == nullptr) {
            return false;
        }
        std::forward<Change>(change)(*board);
        return true;
    }

    // Brings every spread back to the rules after slides were removed,
    // reordered or moved: members that exist, in slide order, contiguous,
    // at least two. A spread that cannot be mended is dropped whole, with its
    // background and elements.
    void repairSpreads();

    // ---- Looks ----

    // The names under which the patch of a look addresses slides, spreads,
    // creatives and elements by id.
    static const JSONValue::KeyedNames& lookKeyedNames();

    // The patch that turns `base` into this project, as a look stores it: an
    // object, empty when nothing differs. The looks of either project never
    // take part. Applying it to `base` always gives this project's JSON form.
    JSONValue patch(const Project& base) const;

    // The project of `look`, applied to this one: without looks, with its
    // spreads repaired. A patch that does not make a valid project fails
    // with KeltoError::invalid naming the look and the JSON path.
    Project applying(const Variant& look) const;

    // The project to show, render or export: this one when no look is
    // asked for, else the look applied. An unknown id fails with
    // KeltoError::notFound listing the looks there are.
    Project resolved(std::optional<std::string_view> variantID) const;

    // The first look with exactly this id.
    std::optional<Variant> variant(std::string_view id) const;

    // A coding path as messages show it: "slides[2].headline".
    static std::string path(const CodingPath& codingPath);

    // Both sides' changes to two versions grown from `base`: where both
    // changed one value, theirs wins; lists of items with ids merge item by
    // item. Never throws: when the versions cannot be merged the result is
    // `theirs`, so the version on disk is never lost.
    static Project merge(const Project& base, const Project& ours, const Project& theirs);

    // The merge with what it decided against ours, for a caller that tells
    // the user when their change gave way.
    struct MergeOutcome;
    static MergeOutcome mergeReporting(const Project& base, const Project& ours,
                                       const Project& theirs);

    // ---- Look texts ----
    // A text is named by a key, the member names that lead to it joined by
    // "/": "slides/intro/headline", "spreads/s1/elements/e1/text",
    // "creatives/c1/elements/e2/component/title". Ids are not escaped.

    static std::string textField(std::string_view owner, std::string_view ownerID,
                                 std::optional<std::string_view> element, std::string_view field);
    // The components of a key; empty pieces are dropped.
    static std::vector<std::string> fieldPath(std::string_view key);
    // Whether the components name a text: a slide's or creative's own text,
    // an element's text, or a component's title or subtitle.
    static bool isTextField(const std::vector<std::string>& path);
    // The text the key names; of two elements with one id, the first.
    std::optional<LocalizedText> text(std::string_view key) const;
    // The scope of a text while a look is shown, asked of the base project.
    LookTextScope textScope(std::string_view key, const TextOwnership& ownership) const;

    // ---- Saving and promoting looks ----

    // Folds `edited`, the whole project shown for the look `variantID`,
    // back into this base and returns the new base with its looks. Edits of
    // texts the look does not own go into the base, so every look that does
    // not own them follows; everything else stays in the look's patch, and
    // owned texts are pinned there. Without `ownership` the look owns what
    // its stored patch sets. When sharing would change what the look shows,
    // nothing is shared. Unknown ids fail with KeltoError::notFound.
    Project savingLook(std::string_view variantID, const Project& edited,
                       const std::optional<TextOwnership>& ownership) const;

    // Makes the look `variantID` the base. The old base takes the look's
    // place as "previous-base" (or the next free "previous-base-<n>"), and
    // every other look is rewritten to show what it showed before; a look
    // that does not apply keeps its patch.
    Project promoting(std::string_view variantID) const;

    // Short phrases for what the look changes ("headlines", "adds slides"),
    // each once, in the order of the patch; empty for an unknown id.
    std::vector<std::string> changes(std::string_view variantID) const;
    // The phrase for a change of each member name that has one of its own.
    static const std::map<std::string, std::string, std::less<>>& changeWords();
    // A member name as words: "schemaVersion" reads "schema version".
    static std::string words(std::string_view name);

    // A store test shows at most this many treatments besides the base.
    static constexpr int storeTreatmentLimit = 3;
    // "Treatment A" to "Treatment C" for positions 0 to 2; "Extra" for any
    // other position.
    static std::string treatmentName(int position);

    bool operator==(const Project&) const = default;

private:
    Slide* editableBoard(std::string_view id);

    // The JSON form without the looks, which never take part in a patch.
    static JSONValue treeWithoutLooks(const Project& project);
    // Fails with KeltoError::notFound, listing the looks there are.
    [[noreturn]] void failUnknownVariant(std::string_view id) const;
};

struct Project::MergeOutcome {
    Project project;
    // Both sides changed one value differently and theirs was kept.
    bool theirsWonConflict = false;
    // The versions could not be merged: `project` is theirs unchanged.
    bool fellBackToTheirs = false;
};

template <>
struct JSONCoding<Project> {
    static Project decode(const Decoder& decoder);
    static nlohmann::json encode(const Project& project);
};

}  // namespace kelto
