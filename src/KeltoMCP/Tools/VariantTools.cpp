/*
 * Defines three tools that store, delete and promote a project's variants. Each handler opens the
 * store named by "project", changes the project inside store.modify, and writes its answer from
 * what that callback returned. Refusals are thrown as errors, either before modify or inside its
 * callback ahead of the change. The factories at the end tie each handler to its name, input
 * schema and activity summary.
 */
#include "KeltoMCP/Tools/VariantTools.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KeltoKit/Lint/Linter.hpp"
#include "KeltoKit/Lint/SchemaCheck.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Store/LookRules.hpp"

#include "KeltoMCP/Kit/IgnoredNote.hpp"
#include "KeltoMCP/Kit/Schema.hpp"
#include "KeltoMCP/Kit/SchemaIssues.hpp"
#include "KeltoMCP/Tools/ToolTexts.hpp"

namespace kelto::mcp {
namespace {

using nlohmann::json;

json projectAndID() {
    return Schema::object({{"project", Schema::project()}, {"id", Schema::string("Variant id.")}},
                          {"project", "id"});
}

// ---- variant_upsert ----

struct SavedLook {
    // Both leave the modify callback together, so the answer lists variants and slides from the
    // same change.
    Project project;  // the base with its looks
    Project shown;    // what the look shows
};

// The id, patch and name are checked before store.modify, so a refused argument never reaches the
// project. Schema findings and lint issues are gathered after the save: they are reported and
// don't stop it.
std::vector<ContentItem> upsertVariant(const Arguments& arguments, const ToolContext& context) {
    const FileProjectStore store = context.store(arguments.requireString("project"));
    const std::string id = arguments.requireString("id");
    if (const std::optional<std::string> refused = LookRules::idRefusal(id)) {
        throw KeltoError::invalid(*refused);
    }
    const std::optional<JSONValue> patch = arguments.decode<JSONValue>("patch");
    if (!patch) {
        throw arguments.required("patch");
    }
    const std::optional<std::string> name = arguments.string("name");
    // Without a name there is nothing to refuse, so the rule is skipped and the look is stored
    // unnamed.
    if (const std::optional<std::string> refused =
            name ? LookRules::nameRefusal(*name) : std::nullopt) {
        throw arguments.invalid("name", *refused);
    }
    // Built from this call alone: replacing a look without giving "name" drops the name it had,
    // since nothing is merged from the stored one.
    const Variant look{.id = id, .name = name, .patch = *patch};

    const SavedLook saved = store.modify([&](Project& project) {
        // Applied first, so that a patch that makes no valid project throws
        // before anything changes.
        Project shown = LookRules::showing(project, look);
        // A known id is overwritten where it stands and a new one goes to the end: with a, b and c
        // stored, saving b keeps the order, while saving d gives a, b, c, d.
        const auto stored = std::ranges::find(project.variants, id, &Variant::id);
        if (stored == project.variants.end()) {
            project.variants.push_back(look);
        } else {
            *stored = look;
        }
        // The project is copied because the callback only has a reference to it; shown is local
        // and can be moved out.
        return SavedLook{project, std::move(shown)};
    });

    // Checks the patch as raw JSON rather than the decoded value. The findings serve twice: as the
    // first issues in the list and as the ignored note in the sentence.
    const std::vector<SchemaCheck::Finding> findings =
        SchemaCheck::patch(arguments.rawJSON("patch").value_or(json()));
    std::vector<Issue> issues = schemaIssues(findings);
    // Lints the project with the look applied, not the base, so the issues are those of what this
    // variant shows.
    std::ranges::move(Linter::lint(saved.shown), std::back_inserter(issues));
    // Variants come from the stored project but slides from the shown one, because a patch can add
    // or remove slides and the two lists of slides may differ.
    const std::string text =
        "Saved variant " + echoed(id) + "." + ignoredNote(findings) +
        " Variants: " + ToolTexts::listed(ToolTexts::ids(saved.project.variants)) +
        ". Slides in it: " + ToolTexts::listed(ToolTexts::ids(saved.shown.slides)) +
        ". Render it with \"variant\": \"" + echoed(id) + "\".";
    return {Content::text(text), Content::json(issues)};
}

// ---- variant_delete ----

std::vector<ContentItem> deleteVariant(const Arguments& arguments, const ToolContext& context) {
    const FileProjectStore store = context.store(arguments.requireString("project"));
    const std::string id = arguments.requireString("id");
    const std::vector<std::string> remaining = store.modify([&](Project& project) {
        // Erases every look with this id. A count of zero means that nothing matched, and the
        // throw turns that into a not-found error instead of a success answer.
        if (std::erase_if(project.variants, [&](const Variant& look) { return look.id == id; }) ==
            0) {
            throw KeltoError::notFound("No variant " + echoed(id) + ".");
        }
        return ToolTexts::ids(project.variants);
    });
    // An empty list would join to nothing and leave "Variants: ." in the answer, hence the word
    // "none".
    return {Content::text("Deleted variant " + echoed(id) + ". Variants: " +
                          (remaining.empty() ? "none" : ToolTexts::listed(remaining)) + ".")};
}

// ---- variant_promote ----

std::vector<ContentItem> promoteVariant(const Arguments& arguments, const ToolContext& context) {
    const FileProjectStore store = context.store(arguments.requireString("project"));
    const std::string id = arguments.requireString("id");
    const std::vector<std::string> looks = store.modify([&](Project& project) {
        // The whole project is replaced, and only once promoting has returned; if it throws, the
        // assignment doesn't happen. The ids are read afterwards, so they name the looks of the
        // new project.
        project = LookRules::promoting(project, id);
        return ToolTexts::ids(project.variants);
    });
    return {Content::text(echoed(id) + " is the base now. Variants: " + ToolTexts::listed(looks) + ".")};
}

}  // namespace

KeltoTool variantUpsertTool() {
    // "name" is left out of the required list, matching the handler, which accepts a call without
    // it.
    return KeltoTool{
        .name = "variant_upsert",
        .description = VariantTools::patchDescription(),
        .inputSchema = Schema::object(
            {
                {"project", Schema::project()},
                {"id", Schema::string("Variant id, e.g. poster or test-b.")},
                {"name", Schema::string("Optional display name, e.g. Poster (bold).")},
                {"patch",
                 {{"type", "object"}, {"description", "The changes over the base project."}}},
            },
            {"project", "id", "patch"}),
        .call = upsertVariant,
        .activity = ToolTexts::summaryNamingID("Saved variant "),
    };
}

KeltoTool variantDeleteTool() {
    return KeltoTool{
        .name = "variant_delete",
        .description = "Delete a variant by id. The base project and other variants are untouched.",
        .inputSchema = projectAndID(),
        .annotations = ToolAnnotations::destructive(),
        .call = deleteVariant,
        .activity = ToolTexts::summaryNamingID("Deleted variant "),
    };
}

KeltoTool variantPromoteTool() {
    return KeltoTool{
        .name = "variant_promote",
        .description =
            "Make a variant the base, e.g. the winner of a store A/B test. The old base is kept "
            "as a variant in its place (id \"previous-base\"), and every other variant is "
            "rewritten against the new base, so each still looks the same.",
        .inputSchema = projectAndID(),
        .call = promoteVariant,
        .activity = ToolTexts::summaryNamingID("Made ", " the base"),
    };
}

const std::string& VariantTools::patchDescription() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. In the raw string, quotes, backslashes and line breaks reach the reader exactly
    // as typed.
    static const std::string text =
        R"text(Create or replace a variant: another look of the same project (an A/B test, a bold and a calm version), stored as a patch over the base so captures, translations and anything it doesn't change stay shared. Then render_slide / render_overview / export with "variant": "<id>".

Patch: JSON over the project. Objects merge, null removes, anything else replaces. "slides" and "spreads" are keyed by id (a new id adds one at the end), and so is each one's "elements":
{"theme": {"accent": "#FFD23F", "emphasisStyle": "sticker",
  "textStyles": {"headline": {"fontFamily": "Anton", "uppercase": true}}},
 "slides": {"week": {"headline": {"en-US": "Moved again?\n**Drag. Done.**"}, "inverted": true,
  "elements": {"zoom": null, "glow": {"kind": "shape", "shape": "circle", "blur": 0.12}},
  "overrides": {"ios.iphone-6.9": {"placements": {"glow": {"x": 0.5, "y": 0.6, "width": 0.9}}}}}}})text";
    return text;
}

}  // namespace kelto::mcp
