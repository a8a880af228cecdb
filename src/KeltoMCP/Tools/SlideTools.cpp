/*
 * Backs three agent tools that edit the slide list of a stored project. Each handler reads its
 * arguments, opens the project's store and does its edit in the lambda given to `modify`, which
 * passes back the data the reply is built from. Refusals are thrown before anything in the list
 * has changed. Deleting and reordering then run the spread repair, because a spread depends on
 * which slides stand next to each other, while saving a slide leaves spreads alone and returns
 * lint issues instead. The functions at the end pair each handler with its name, schema and
 * activity summary.
 */
#include "KeltoMCP/Tools/SlideTools.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "KeltoKit/Lint/Linter.hpp"
#include "KeltoKit/Lint/SchemaCheck.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Store/FileName.hpp"

#include "KeltoMCP/Kit/IgnoredNote.hpp"
#include "KeltoMCP/Kit/Schema.hpp"
#include "KeltoMCP/Kit/SchemaIssues.hpp"
#include "KeltoMCP/Tools/ToolTexts.hpp"

namespace kelto::mcp {
namespace {

using nlohmann::json;

// ---- slide_upsert ----

// Takes the first slide with `id` out and puts it at `index`, held to the
// positions there are.
void move(Project& project, const std::string& id, std::int64_t index) {
    auto& slides = project.slides;
    const auto found = std::ranges::find(slides, id, &Slide::id);
    // Without a match the list stays as it is; `found` is then the end iterator and must not be
    // dereferenced.
    if (found == slides.end()) {
        return;
    }
    // Moved out before the erase, which destroys the element and invalidates `found`.
    Slide slide = std::move(*found);
    slides.erase(found);
    // Counted after the erase, so `index` is the slide's final position in the full list. With a,
    // b, c and index 2 for a, two slides remain and a goes behind them, giving b, c, a. A negative
    // index becomes 0 and one past the end becomes an append, so the insert position stays within
    // the list.
    const auto count = static_cast<std::int64_t>(slides.size());
    slides.insert(slides.begin() + std::clamp<std::int64_t>(index, 0, count), std::move(slide));
}

// Uses the "slide" argument in two forms: decoded into a Slide for storing, and as raw JSON for
// the schema check, which has to see the fields as they were sent. The reply has two items, a
// sentence with the new order and the issues as JSON.
std::vector<ContentItem> upsertSlide(const Arguments& arguments, const ToolContext& context) {
    const FileProjectStore store = context.store(arguments.requireString("project"));
    const std::optional<Slide> slide = arguments.decode<Slide>("slide");
    if (!slide) {
        throw arguments.required("slide");
    }
    // Runs before `modify`, so an id refused here never reaches the project.
    FileName::check(slide->id, "Slide id");
    const std::optional<std::int64_t> index = arguments.integer("index");

    // Spreads are left as they are: a move that parts a spread's slides is
    // the linter's to report, so that the agent can choose how to mend it.
    const Project changed = store.modify([&](Project& project) {
        // The upsert comes first because `move` looks the slide up by id, and a new slide is only
        // in the list from here on. Without an index the slide stays where the upsert put it.
        project.upsert(*slide);
        if (index) {
            move(project, slide->id, *index);
        }
        // The lambda's return type is deduced as Project, not a reference, so this hands out a
        // copy of the edited project. The lint and the order in the reply work on that copy after
        // `modify` has returned, without loading the project again.
        return project;
    });

    // If there is no raw JSON the check gets a null value rather than an empty optional.
    const std::vector<SchemaCheck::Finding> findings =
        SchemaCheck::slide(arguments.rawJSON("slide").value_or(json()));
    std::vector<Issue> issues = schemaIssues(findings, slide->id);
    // The vector that lint returns lives until the loop ends and isn't const, so its issues can be
    // moved out instead of copied.
    for (Issue& issue : Linter::lint(changed)) {
        // An issue that names no slide is kept, since this save may have caused it, while issues
        // of other slides are dropped. After saving "today", an issue on "week" is left out but
        // one about the set as a whole is reported.
        if (!issue.slide || *issue.slide == slide->id) {
            issues.push_back(std::move(issue));
        }
    }
    return {Content::text("Saved " + echoed(slide->id) +
                          ". Order: " + ToolTexts::listed(ToolTexts::ids(changed.slides)) +
                          ignoredNote(findings)),
            Content::json(issues)};
}

// Works on the plain JSON object instead of decoding a Slide, so only the id has to be well formed
// for the summary to name it. The type is tested first because get<std::string>() throws on a
// value that isn't a string; a missing or non-string id gives the general wording.
ToolActivity upsertActivity(const Arguments& arguments) {
    if (const std::optional<json::object_t> slide = arguments.object("slide")) {
        const auto id = slide->find("id");
        if (id != slide->end() && id->second.is_string()) {
            return {.summary = "Edited slide " + id->second.get<std::string>(),
                    .slide = id->second.get<std::string>()};
        }
    }
    return {.summary = "Edited a slide"};
}

// ---- slide_delete ----

// The number of spreads the repair removed.
std::size_t repairedSpreads(Project& project) {
    // The count is the drop in the list's length: 3 spreads before and 2 after give 1. A spread
    // the repair changed but kept isn't counted. The subtraction is unsigned, so it relies on the
    // repair adding no spreads.
    const std::size_t before = project.spreads.size();
    project.repairSpreads();
    return before - project.spreads.size();
}

// What the delete and reorder handlers carry out of `modify`: the slide ids after the edit and the
// number of spreads the repair removed. Both are taken inside the lambda, so the reply describes
// the very state that this call produced.
struct Reordered {
    std::vector<std::string> order;
    std::size_t removedSpreads = 0;
};

// Deletes by id and reports the remaining order, with a further sentence if spreads went with the
// slide.
std::vector<ContentItem> deleteSlide(const Arguments& arguments, const ToolContext& context) {
    const FileProjectStore store = context.store(arguments.requireString("project"));
    const std::string id = arguments.requireString("id");
    const Reordered result = store.modify([&](Project& project) {
        // The erase doubles as the lookup: a count of 0 means no slide matched, and then neither
        // the slides nor the spreads have changed when the error is thrown.
        if (std::erase_if(project.slides, [&](const Slide& slide) { return slide.id == id; }) ==
            0) {
            throw KeltoError::notFound("No slide " + echoed(id) + ".");
        }
        // Has to follow the erase, because the repair judges the spreads by the slide list as it
        // stands at that moment.
        const std::size_t removed = repairedSpreads(project);
        return Reordered{ToolTexts::ids(project.slides), removed};
    });
    std::string text = "Deleted " + echoed(id) + ". Order: " + ToolTexts::listed(result.order);
    if (result.removedSpreads > 0) {
        text += ". " + std::to_string(result.removedSpreads) +
                " spread(s) no longer had adjacent slides and were removed.";
    }
    return {Content::text(std::move(text))};
}

// ---- slides_reorder ----

// The slides in the order of `ids`, which lists every stored id. Where
// slides share an id, each listed occurrence takes the next of them not yet
// taken, and any left over keep their order at the end, so that no slide is
// ever dropped or copied over another.
std::vector<Slide> inOrder(const std::vector<Slide>& slides, const std::vector<std::string>& ids) {
    // Tracks slides by position, not by id, so that two slides with the same id can be told apart.
    // With stored slides a1, b, a2, where a1 and a2 share the id a, the ids a, a, b give a1, a2,
    // b.
    std::vector<bool> taken(slides.size(), false);
    std::vector<Slide> ordered;
    ordered.reserve(slides.size());
    for (const std::string& id : ids) {
        for (std::size_t index = 0; index < slides.size(); ++index) {
            if (!taken[index] && slides[index].id == id) {
                taken[index] = true;
                ordered.push_back(slides[index]);
                // One listed id takes one slide. Without the break, the first a in the example
                // would take both a1 and a2.
                break;
            }
        }
    }
    // Picks up what the ids didn't reach. For stored a1, a2, b the ids a, b, b have the right
    // length and the same set of ids; the second b finds nothing, a2 is left over, and the result
    // is a1, b, a2.
    for (std::size_t index = 0; index < slides.size(); ++index) {
        if (!taken[index]) {
            ordered.push_back(slides[index]);
        }
    }
    return ordered;
}

// The rule the agent is told: the same ids as stored, as many as stored.
bool listsEverySlide(const std::vector<std::string>& ids, const std::vector<std::string>& stored) {
    // The sets compare which ids occur, whatever their order, and the sizes catch repeats that a
    // set would hide: a, b, b against stored a, b has equal sets but 3 entries instead of 2. How
    // often each id occurs isn't compared, so with repeated stored ids the lists may still differ
    // there, which `inOrder` allows for.
    return ids.size() == stored.size() && std::set<std::string>(ids.begin(), ids.end()) ==
                                              std::set<std::string>(stored.begin(), stored.end());
}

// Accepts only a complete list of ids, so a caller that knows an outdated set of slides gets an
// error with the current ids instead of a partial reorder.
std::vector<ContentItem> reorderSlides(const Arguments& arguments, const ToolContext& context) {
    const FileProjectStore store = context.store(arguments.requireString("project"));
    // Missing ids are treated as an empty list, which the check below refuses unless the project
    // has no slides either.
    const std::vector<std::string> ids =
        arguments.checkedStrings("ids").value_or(std::vector<std::string>{});
    const Reordered result = store.modify([&](Project& project) {
        // Read inside `modify`, so the ids are checked against the same state that is then
        // reordered.
        const std::vector<std::string> current = ToolTexts::ids(project.slides);
        if (!listsEverySlide(ids, current)) {
            throw KeltoError::invalid(
                "ids must list every slide exactly once: " + ToolTexts::listed(current) + ".");
        }
        // `inOrder` fills a new vector with copies before the assignment, so the old list is still
        // whole while it is being read.
        project.slides = inOrder(project.slides, ids);
        const std::size_t removed = repairedSpreads(project);
        return Reordered{ToolTexts::ids(project.slides), removed};
    });
    std::string text = "Order: " + ToolTexts::listed(result.order);
    if (result.removedSpreads > 0) {
        text += ". " + std::to_string(result.removedSpreads) +
                " spread(s) were split apart by the new order and removed.";
    }
    return {Content::text(std::move(text))};
}

}  // namespace

// The schema describes the slide only as an object and leaves its fields open. The description
// teaches their shape, and `upsertSlide` reports what doesn't fit.
KeltoTool slideUpsertTool() {
    return KeltoTool{
        .name = "slide_upsert",
        .description = SlideTools::slideDescription(),
        .inputSchema = Schema::object(
            {
                {"project", Schema::project()},
                {"slide",
                 {{"type", "object"},
                  {"description", "The full slide object. Replaces any slide with the same id."}}},
                {"index",
                 {{"type", "integer"},
                  {"description",
                   "Optional 0-based position. Default: keep position, or append for new "
                   "slides."}}},
            },
            {"project", "slide"}),
        .call = upsertSlide,
        .activity = upsertActivity,
    };
}

// Carries the destructive annotation, as a call removes slides and may remove spreads with them.
KeltoTool slideDeleteTool() {
    return KeltoTool{
        .name = "slide_delete",
        .description = "Delete a slide by id.",
        .inputSchema =
            Schema::object({{"project", Schema::project()}, {"id", Schema::string("Slide id.")}},
                           {"project", "id"}),
        .annotations = ToolAnnotations::destructive(),
        .call = deleteSlide,
        .activity = ToolTexts::summaryNamingID("Deleted slide "),
    };
}

// The activity summary is fixed and names no slide, since the call concerns the whole list.
KeltoTool slidesReorderTool() {
    return KeltoTool{
        .name = "slides_reorder",
        .description =
            "Set slide order. The first three slides show in App Store search "
            "results, so lead with the strongest.",
        .inputSchema =
            Schema::object({{"project", Schema::project()},
                            {"ids", Schema::strings("Every slide id, in the new order.")}},
                           {"project", "ids"}),
        .call = reorderSlides,
        .activity =
            [](const Arguments&) { return ToolActivity{.summary = "Reordered the slides"}; },
    };
}

// The text is a function-local static, built on the first call and shared afterwards. That makes
// it usable even while other globals are still being initialised, and the returned reference stays
// valid after the call.
const std::string& SlideTools::slideDescription() {
    // In a raw string everything up to the closing delimiter is sent to the agent. The // notes
    // are therefore part of the text, not C++ comments, and \n in the headline stays a backslash
    // and an n, as the agent has to write it in JSON.
    static const std::string text =
        R"text(Create or replace a slide by id. Returns lint issues. Render it afterwards to check the result.

Slide JSON:
{
  "id": "today",
  "archetype": "hero",                        // "hero" | "device-top" | "text-only"
  "eyebrow": {"en-US": "TODAY"},
  "headline": {"en-US": "Today's jobs.\n**Right here.**"},  // \n breaks lines, **x** = accent, {0.7} at a line's start = 70% size
  "subhead": {"en-US": "Optional one-liner."},
  "inverted": false,                          // dark palette for rhythm
  "background": "#FFE8D6",                    // or {"linear": ["#FFD9C2", "#F2A07B"], "angle": 170}
                                              // or {"radial": ["#FFE2C7", "#E4560F"], "center": [0.5, 0.25], "radius": 0.9}
                                              // or {"image": "assets/bg.jpg", "fit": "cover", "dim": 0.25, "blur": 0.4} (add the file with asset_add)
  "textColors": {"eyebrow": "#8A2A10"},       // optional per-slide colors for eyebrow/headline/subhead
  "emphasisStyle": "highlight",               // optional: how **x** stands out here: color | highlight | marker | sticker
  "textStyles": {"headline": {"scale": 1.2, "tracking": -0.02, "align": "left"}},  // per-text style (TextStyle below);
                                              // its "color" is the same as textColors
  "accent": "#F2C14E",                        // optional: this slide's accent (e.g. on a dark slide)
  "device": {
    "screenshot": "captures/{locale}/today.png",  // or one path per store or target: {"ios": "...", "android": "...", "ios.ipad-13": "..."}
    "frame": "iphone-17-pro",                 // optional; default matches the capture size.
                                              // "none" = bare screen, "assets/frames/x.png" = your own frame (asset_add frame: true)
    "platforms": {"android": {"frame": "galaxy-s26-ultra", "finish": "titanium-blue"}},  // per-store frame/finish
    "finish": "silver",                       // optional; every frame also has flat-black and flat-white
    "width": 0.8,                             // fraction of canvas width
    "offsetY": 0.0, "rotation": 0,
    "crop": {"x": 0, "y": 0.58, "width": 1, "height": 0.12},  // optional: shows only this region of the capture,
                                              // in fractions from the top-left, as a bare rounded card;
                                              // per store through "platforms"
    "outline": "#E4560F"                      // optional ring around a bare screen or crop card
  },
  "overrides": {"ios.ipad-13": {"deviceWidth": 0.7, "headlineScale": 0.9, "archetype": "device-top"}},
  "elements": [                               // free elements, drawn above the slide's own
    {"id": "badge-text", "kind": "text", "text": "4.9 on the App Store", "role": "caption", "color": "#8A2A10", "align": "center"},
    {"id": "logo", "kind": "image", "image": "assets/logo.svg"},  // add files with asset_add
    {"id": "star", "kind": "symbol", "symbol": "star.fill", "color": "#F2C14E"},  // SF Symbols: App Store only
    {"id": "pill", "kind": "shape", "shape": "capsule", "fill": "#FFFFFF", "opacity": 0.9, "shadow": true, "z": 1.5},
    {"id": "sticker", "kind": "text", "text": "2 taps", "role": "caption", "fill": "#FFD84D"},  // sticker: text on a block
    {"id": "poster", "kind": "text", "role": "headline", "text": "DONE.", "style": {"fontFamily": "Anton", "uppercase": true,
      "effect": {"outline": "#14171D", "outlineWidth": 0.1, "shadow": "#14171D"}}},  // poster text
    {"id": "avatar", "kind": "image", "image": "assets/ana.jpg", "crop": {"x": 0.2, "y": 0.1, "width": 0.6, "height": 0.6}, "mask": "circle"},
    {"id": "glow", "kind": "shape", "shape": "circle", "fill": "#F2A07B", "blur": 0.12, "z": -0.5},
    {"id": "pointer", "kind": "shape", "shape": "arrow", "stroke": "#14171D", "strokeWidth": 0.07},  // curved arrow; aim it with rotation
    {"id": "second-phone", "kind": "device", "device": {"screenshot": "captures/{locale}/week.png"}},
    {"id": "rating", "kind": "component", "component": {"type": "rating", "value": 4.9}}  // ready-made, one element; see kelto://recipes
  ]
  // all elements: opacity 0–1, shadow true/false, z (stacking: device 0, text 1, free 2, spread -1)
  // "platforms": ["ios"] or ["android"] to show it on one store only, "targets": ["ios.iphone-duo"] on those targets only
  // "shadowStyle": {"color", "opacity", "blur", "x", "y"} (x, y, blur: fractions of the element's width)
  // text style ("style" of a text, textStyles of a slide or theme): "fontFamily", "weight", "scale", "tracking", "lineHeight",
  //   "uppercase", "italic", "color", "align": left | center | right, "slant", "emphasisStyle",
  //   "mark": {"color", "textColor", "paper", "padding", "radius", "tilt", "height", "offset", "opacity"},
  //   "effect": {"outline", "outlineWidth", "shadow", "shadowX", "shadowY"}, "fill": any fill (gradient letters)
  // free path shape: {"kind": "shape", "shape": "path", "path": "M0 50 C20 0 80 0 100 50 S80 100 50 100 Z"}
  // texture text: a huge faded number; "decorative": true skips the contrast, edge and seam checks.
  // "blend": multiply | screen | overlay | soft-light | hard-light | darken | lighten | color-dodge | color-burn | difference | exclusion
  // images: "crop", "mask": circle | capsule | rounded-rectangle (+ cornerRadius), "blur"
  // blur 0–0.2 (fraction of width) for glows
  // devices: shadow false for a flat card, shadowStyle for a custom one (it replaces the device's own)
Fields Kelto doesn't know are ignored and reported as schema.unknown warnings with the likely intended field: fix those first.
  // shapes: rectangle | rounded-rectangle | capsule | circle | arrow, with fill, stroke, strokeWidth, cornerRadius, aspect.
  //   An arrow runs bottom-left → top-right of its box in stroke (else fill, else accent) color.
  // Components (prefer these over hand-built pills): "type" rating | badge | award | review | stat | checklist | notification | callout,
  //   "style" light | dark | accent | clear; fields title, subtitle, items[], value (stars 0–5), symbol (SF Symbol), image (notification app icon).
  //   Height follows from width; colors from the theme.
}
Plain strings for text fields mean en-US.

Hand placement (per target, so a phone layout never disturbs the tablet one):
"overrides": {"ios.iphone-6.9": {"placements": {
  "headline": {"x": 0.5, "y": 0.12, "width": 0.84, "fontScale": 1.1},  // center x/y and width as canvas fractions
  "device": {"x": 0.55, "y": 0.68, "width": 0.78, "rotation": -6},
  "badge-text": {"x": 0.5, "y": 0.93, "width": 0.6}
}}}
Elements without a placement follow the archetype. Ids: eyebrow, headline, subhead, device, or a free element's id.
Free elements without a placement sit at the canvas center. A placement made on one phone target is used on the
other phone targets until they get their own (same for tablets), so place on one, then check and nudge the rest.)text";
    return text;
}

}  // namespace kelto::mcp
