/*
 * Stores and deletes creatives in a project, and builds the long description that tells a caller
 * how to write one. Both calls change the project inside the callback they hand to store.modify
 * and word their answer from what it returns. An upsert checks its argument before that change
 * begins and lints the project after it, so lint issues are reported beside a success and don't
 * stop the save. The canvases in the description come from the same StoreTarget catalogue that the
 * upsert checks the creative's canvas against, so the two agree.
 */
#include "KeltoMCP/Tools/CreativeTools.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "KeltoKit/Lint/Linter.hpp"
#include "KeltoKit/Lint/SchemaCheck.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Store/FileName.hpp"

#include "KeltoMCP/Kit/IgnoredNote.hpp"
#include "KeltoMCP/Kit/Schema.hpp"
#include "KeltoMCP/Kit/SchemaIssues.hpp"
#include "KeltoMCP/Tools/ToolTexts.hpp"

namespace kelto::mcp {

using nlohmann::json;

namespace CreativeDocs {

// Goes through the catalogue in its own order and works out each safe area twice, in pixels for
// drawing art and in fractions for the positions used in creative JSON.
std::string canvases() {
    std::string rows;
    for (const StoreTarget& canvas : StoreTarget::canvases()) {
        // A canvas without a safe area of its own counts as safe all over, so its row shows the
        // full size and fractions from 0 to 1.
        const Rect safe =
            canvas.safeArea.value_or(Rect{{0, 0}, {double(canvas.width), double(canvas.height)}});
        // The break goes before each row but the first, so the text ends without one;
        // safeAreaAndExample opens with the "\n" that closes the last row.
        if (!rows.empty()) {
            rows += "\n";
        }
        // The far end is origin plus size, divided by the canvas's side. On a canvas 2000 wide, a
        // safe area starting at 300 and 1400 wide runs from 300 / 2000 = 0.15 to 1700 / 2000 =
        // 0.85.
        rows += "- " + canvas.id + ": " + std::to_string(canvas.width) + "\u00D7" +
                std::to_string(canvas.height) + ". " + canvas.note + " Safe area " +
                wholeNumber(safe.size.width) + "\u00D7" + wholeNumber(safe.size.height) + ": x " +
                fixed(safe.origin.x / canvas.width, 3) + "\u2013" +
                fixed((safe.origin.x + safe.size.width) / canvas.width, 3) + ", y " +
                fixed(safe.origin.y / canvas.height, 3) + "\u2013" +
                fixed((safe.origin.y + safe.size.height) / canvas.height, 3) + ".";
    }
    return rows;
}

}  // namespace CreativeDocs

namespace {

// Has to end in a line break, because the first canvas row follows it directly.
const char* const introduction =
    "Create or replace a creative by id: App Store art beyond screenshots, shown on iOS 27 and "
    "iPadOS 27 and later.\n"
    "Each creative is drawn on one canvas:\n";

// The literals are joined as they stand, so a line ends only where "\n" is written, not where a
// literal does. The headline's "\\n" reaches the reader as a backslash and an n, which is the
// escape JSON needs. The // notes are for the reader: the example isn't valid JSON until they are
// taken out.
const char* const safeAreaAndExample =
    "\n"
    "Outside the safe area some device or orientation crops or covers the art: let backgrounds, "
    "light and texture\n"
    "bleed there, keep every word and the focal point inside. render_creative shows the safe "
    "area; look at it.\n"
    "\n"
    "Creative JSON is a slide (slide_upsert lists every field) plus \"canvas\"; the headline is "
    "optional:\n"
    "{\n"
    "  \"id\": \"header\",\n"
    "  \"canvas\": \"ios.header\",\n"
    "  \"archetype\": \"text-only\",   // text-only: texts centered in the safe area; hero: texts "
    "left in it, device right;\n"
    "                              // device-top: device left, texts right\n"
    "  \"eyebrow\": {\"en-US\": \"HABIT TRACKER\"},\n"
    "  \"headline\": {\"en-US\": \"Small steps,\\n**every day**\"},\n"
    "  \"background\": {\"radial\": [\"#1B1F3B\", \"#3A2E6E\"], \"center\": [0.5, 0.45], "
    "\"radius\": 0.9},\n"
    "  \"device\": {\"screenshot\": \"captures/{locale}/today.png\"},   // without a placement: "
    "nearly full height, beside the texts\n"
    "  \"elements\": [],   // images, shapes, texts, devices, components, as on slides\n"
    "  \"overrides\": {\"ios.header\": {\"placements\": {\"headline\": {\"y\": 0.55}}}}   // "
    "keyed by the canvas id\n"
    "}\n"
    "Text sizes follow the safe area, so the same roles read alike on every canvas.\n";

// Ends without a line break, since upsertDescription adds the blank line before the motion part.
// The lint rule is named here as plain text, so renaming it in the linter wouldn't change this.
const char* const storeRules =
    "The store's rules: one clear idea, for someone who has never seen the app; short text that "
    "adds to the picture,\n"
    "translated into every locale; no prices, discounts, URLs, \u00A9, awards of the store's "
    "maker or other platforms\n"
    "(lint: appstore.policy). Suitable for ages 4+.\n"
    "- Header: the brand's moment: its colors, its mark, a mood, a season, new content. It "
    "needn't show the app in use.\n"
    "  Paint the whole canvas (it bleeds on wide screens) and center the idea in the safe area.\n"
    "- Search results: answer \"what is this app?\" at a glance and show the app itself (a "
    "screen, a device, the key\n"
    "  moment). It replaces the first screenshots in search.\n"
    "- Universal: one picture for both slots, so its safe area is small; best as art with few or "
    "no words.";

const char* const motion =
    "Motion (header and search results only): add \"motion\" and the creative is a looping "
    "video, exported as\n"
    "<id>.mp4 (H.264, no audio) beside <id>.png, its poster frame. App Store Connect takes "
    "5\u201330 s at 30 or 60 fps;\n"
    "the store plays it muted, on a loop, so it must loop without a seam and say everything "
    "without sound.\n"
    "It needn't show the app in use: animate the brand, a showcase, the\n"
    "device itself. Calm motion, no quick cuts; lead with the main promise (frame 0 is the "
    "poster).\n"
    "\"motion\": {\n"
    "  \"fps\": 30,\n"
    "  \"scenes\": [   // in turn, looping; ids no scene names are always there\n"
    "    {\"duration\": 4, \"show\": [\"headline\", \"device\"]},\n"
    "    {\"duration\": 4, \"show\": [\"subhead\", \"device\"]}\n"
    "  ],\n"
    "  \"transition\": {\"style\": \"rise\", \"duration\": 1.1, \"elements\": {\"device\": "
    "\"crossfade\"}},   // rise | fade | crossfade | slide | zoom | cut\n"
    "  \"tracks\": {   // x, y: center, canvas fractions; rotation: degrees; scale, opacity: "
    "multipliers\n"
    "    \"device\": [{\"t\": 0, \"y\": 0.5}, {\"t\": 4, \"y\": 0.47}, {\"t\": 8, \"y\": 0.5}],\n"
    "    \"camera\": [{\"t\": 0, \"scale\": 1}, {\"t\": 4, \"scale\": 1.04, \"ease\": \"in-out\"}, "
    "{\"t\": 8, \"scale\": 1}]\n"
    "  },   // ease: linear|in|out|in-out|hold\n"
    "  \"waves\": [{\"element\": \"glow\", \"property\": \"opacity\", \"cycles\": 2, "
    "\"amplitude\": 0.2}],   // whole cycles: never seams\n"
    "  \"poster\": 0   // seconds; default 0\n"
    "}\n"
    "Duration: the scenes' total (or \"duration\"). End every track where it starts. \"camera\" "
    "moves the whole frame.\n"
    "Image sequences: \"{frame}\" in an image or capture path is the frame number (0000, 0001, "
    "\u2026) at the motion's fps.\n"
    "A device's screenshot can be a .mov/.mp4 recorded by capture_video; it loops with the "
    "clip.\n"
    "Record the loop's length so it loops cleanly.\n"
    "render_creative with filmstrip: true shows frames across the loop; export writes the video.";

// The sum works because canvases() is a std::string and stands second: two char pointers side by
// side at the start couldn't be added.
std::string upsertDescription() {
    return introduction + CreativeDocs::canvases() + safeAreaAndExample + storeRules + "\n\n" +
           motion;
}

// Gives entries such as "header (ios.header)". It has no wording for an empty project, which suits
// its one caller, as that has just stored a creative.
std::string listedCreatives(const Project& project) {
    std::vector<std::string> entries;
    for (const Creative& creative : project.creatives) {
        entries.push_back(creative.id() + " (" + creative.canvas + ")");
    }
    return ToolTexts::listed(entries);
}

// Says "none" for an empty project, so that "Creatives left: none." still reads as a sentence
// after the last one is deleted.
std::string creativeIDs(const Project& project) {
    return project.creatives.empty() ? "none"
                                     : ToolTexts::listed(ToolTexts::ids(project.creatives));
}

// ---- creative_upsert ----

std::vector<ContentItem> upsertCreative(const Arguments& arguments, const ToolContext& context) {
    // Everything up to store.modify only reads and checks, so a refusal there leaves the project
    // as it was.
    const FileProjectStore store = context.store(arguments.requireString("project"));
    const std::optional<Creative> decoded = arguments.decode<Creative>("creative");
    if (!decoded) {
        throw arguments.required("creative");
    }
    const Creative& creative = *decoded;
    const std::string& id = creative.id();
    // The id also serves as a file name: the export writes <id>.png and, with motion, <id>.mp4.
    FileName::check(id, "Creative id");
    // An id outside the catalogue is refused with the full list of valid ones, so the caller can
    // correct the call without another lookup.
    if (!StoreTarget::canvas(creative.canvas)) {
        throw KeltoError::invalid("Unknown canvas " + echoed(creative.canvas) + ". Use one of: " +
                                  ToolTexts::listed(ToolTexts::ids(StoreTarget::canvases())) + ".");
    }

    // The lambda's deduced return type drops the reference, so it returns a copy of the project.
    // That copy, with the creative in it, is what gets linted and listed below.
    const Project saved = store.modify([&](Project& project) {
        // Checked inside the change, against the very project the creative goes into. Slides and
        // creatives must not share an id: the lint filter below goes by id alone and would mix the
        // slide's issues with the creative's.
        if (project.slide(id)) {
            throw KeltoError::invalid(echoed(id) +
                                      " is a slide's id. Give the creative its own, e.g. header or "
                                      "search.");
        }
        project.upsert(creative);
        return project;
    });

    // The check needs the JSON as it was sent, because the decoded Creative no longer shows what
    // decoding passed over. By now the creative is saved, so these findings inform and don't
    // refuse. They are used twice: as issues in the list and as a note in the text.
    const std::optional<json> raw = arguments.rawJSON("creative");
    const std::vector<SchemaCheck::Finding> findings =
        raw ? SchemaCheck::creative(*raw) : std::vector<SchemaCheck::Finding>{};
    std::vector<Issue> issues = schemaIssues(findings, id);
    // The linter looks at the whole project, but only issues carrying this id are answered. Moving
    // them out is fine, as the linter's result isn't used again after the loop.
    for (Issue& issue : Linter::lint(saved)) {
        if (issue.slide == id) {
            issues.push_back(std::move(issue));
        }
    }
    return {Content::text("Saved " + echoed(id) + ". Creatives: " + listedCreatives(saved) +
                          ". Render it with render_creative." + ignoredNote(findings)),
            Content::json(issues)};
}

// ---- creative_delete ----

std::vector<ContentItem> deleteCreative(const Arguments& arguments, const ToolContext& context) {
    const FileProjectStore store = context.store(arguments.requireString("project"));
    const std::string id = arguments.requireString("id");
    // The remaining ids are gathered inside the change, so the answer describes the project as
    // this deletion left it.
    const std::string left = store.modify([&](Project& project) {
        // Without this check an unknown id would erase nothing and still be answered with
        // "Deleted".
        if (!project.creative(id)) {
            throw KeltoError::notFound("No creative " + echoed(id) +
                                       ". Creatives: " + creativeIDs(project) + ".");
        }
        // Removes each match, not just the first: with the ids header, header and search, deleting
        // header leaves only search.
        std::erase_if(project.creatives,
                      [&](const Creative& creative) { return creative.id() == id; });
        return creativeIDs(project);
    });
    return {Content::text("Deleted " + echoed(id) + ". Creatives left: " + left + ".")};
}

}  // namespace

// The schema asks only for an object; its fields are explained in the description and checked when
// the call decodes it.
KeltoTool creativeUpsertTool() {
    return KeltoTool{
        .name = "creative_upsert",
        .description = upsertDescription(),
        .inputSchema = Schema::object(
            {
                {"project", Schema::project()},
                {"creative",
                 {{"type", "object"},
                  {"description",
                   "The full creative: a slide object plus \"canvas\". Replaces any "
                   "creative with the same id."}}},
            },
            {"project", "creative"}),
        .annotations = {},
        .call = upsertCreative,
        .activity =
            [](const Arguments& arguments) {
                // Reads the id from the raw object instead of decoding a Creative, so the rest of
                // the creative has no bearing on the summary. An id of "header" gives "Edited
                // header" tied to that id; a missing one, or the number 7, gives "Edited store
                // art" tied to none.
                const std::optional<json::object_t> creative = arguments.object("creative");
                if (creative && !creative->empty()) {
                    // The type is tested first because get<std::string> throws on a JSON value
                    // that isn't a string.
                    if (const auto id = creative->find("id");
                        id != creative->end() && id->second.is_string()) {
                        const std::string text = id->second.get<std::string>();
                        return ToolActivity{.summary = "Edited " + text, .slide = text};
                    }
                }
                return ToolActivity{.summary = "Edited store art"};
            },
    };
}

// Marked destructive, unlike the upsert, whose annotations are left at their defaults.
KeltoTool creativeDeleteTool() {
    return KeltoTool{
        .name = "creative_delete",
        .description = "Delete a creative (header, search results or universal art) by id.",
        .inputSchema =
            Schema::object({{"project", Schema::project()},
                            {"id", {{"type", "string"}, {"description", "Creative id."}}}},
                           {"project", "id"}),
        .annotations = ToolAnnotations::destructive(),
        .call = deleteCreative,
        .activity =
            [](const Arguments& arguments) {
                // Sets no slide on the activity, as the creative it names is the one being
                // deleted.
                const std::optional<std::string> id = arguments.stringIfAny("id");
                return ToolActivity{.summary = id ? "Deleted " + *id : "Deleted store art"};
            },
    };
}

}  // namespace kelto::mcp
