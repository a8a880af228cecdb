/*
 * Stores, deletes and renders spreads, which are runs of neighbouring slides that share one
 * canvas. Storing checks the spread against the project inside `modify`, so the check and the
 * write see the same state, and then answers with the schema findings and the linter's spread
 * issues. Rendering only loads the project: it lays out the board through the spread's first
 * slide, scales it, marks the seams, writes a PNG under renders/ and returns a preview with the
 * details. The functions at the end describe these handlers as tools.
 */
#include "KeltoMCP/Tools/SpreadTools.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KeltoKit/Lint/Linter.hpp"
#include "KeltoKit/Lint/SchemaCheck.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutEngine.hpp"
#include "KeltoKit/Store/FileName.hpp"

#include "KeltoMCP/Kit/IgnoredNote.hpp"
#include "KeltoMCP/Kit/Schema.hpp"
#include "KeltoMCP/Kit/SchemaIssues.hpp"
#include "KeltoMCP/Tools/RenderTools.hpp"
#include "KeltoMCP/Tools/ToolTexts.hpp"

namespace kelto::mcp {

using nlohmann::json;

namespace SpreadUpsertTool {

// Throws at the first rule that is broken and changes nothing itself. The order matters: the
// adjacency check looks positions up with at(), which can't fail there because unknown ids have
// already been refused.
void validate(const Spread& spread, const Project& project) {
    if (spread.slides.size() < 2) {
        throw KeltoError::invalid("A spread needs at least two slides.");
    }
    const std::string all = ToolTexts::listed(ToolTexts::ids(project.slides));
    std::map<std::string, std::size_t, std::less<>> positions;
    for (std::size_t index = 0; index < project.slides.size(); ++index) {
        positions.emplace(project.slides[index].id, index);  // the first of a repeated id
    }
    // Unknown ids are gathered before throwing, so one error names them all next to the ids that
    // exist.
    std::vector<std::string> missing;
    for (const std::string& id : spread.slides) {
        if (!positions.contains(id)) {
            missing.push_back(echoed(id));
        }
    }
    if (!missing.empty()) {
        throw KeltoError::invalid("No slides " + ToolTexts::listed(missing) + ". Slides: " + all +
                                  ".");
    }
    // Each slide must sit exactly one position after the one before it. In a project ordered a, b,
    // c, the spread b, c passes (1, 2), while a, c (0, 2) and c, b (2, 1) fail. A repeated id
    // fails too, since its position doesn't advance.
    for (std::size_t index = 1; index < spread.slides.size(); ++index) {
        if (positions.at(spread.slides[index]) != positions.at(spread.slides[index - 1]) + 1) {
            throw KeltoError::invalid(
                "Spread slides must be adjacent and in order. Current order: " + all +
                ". Use slides_reorder first.");
        }
    }
    for (const Spread& other : project.spreads) {
        // The stored spread with this id is about to be replaced. If it weren't skipped, editing a
        // spread while keeping its slides would conflict with itself.
        if (other.id == spread.id) {
            continue;
        }
        std::vector<std::string> shared;
        // The second search keeps an id that `other` lists twice from appearing twice in the
        // message.
        for (const std::string& id : other.slides) {
            if (std::ranges::find(spread.slides, id) != spread.slides.end() &&
                std::ranges::find(shared, id) == shared.end()) {
                shared.push_back(id);
            }
        }
        if (!shared.empty()) {
            std::ranges::sort(shared);
            throw KeltoError::invalid(ToolTexts::listed(shared) + " already belong to spread " +
                                      other.id + ". Delete or change it first.");
        }
    }
}

}  // namespace SpreadUpsertTool

namespace RenderSpreadTool {

// Draws the image onto a canvas of the same size and strokes a dashed line at each inner boundary,
// assuming slices of equal width. The image passed in stays unmarked.
Image markSeams(const Image& image, int slices) {
    const int width = image.width();
    const int height = image.height();
    Canvas canvas = Images::opaqueContext(width, height);
    canvas.drawImage(image, Rect{{0, 0}, {double(width), double(height)}});
    // The canvas is y-up, so every dash pattern starts at the bottom edge.
    Path seams;
    // Runs from 1 to slices - 1, so the outer edges get no line: 3 slices of a 2400-pixel image
    // give lines at 800 and 1600, and a single slice gives none. Computing in double keeps
    // fractions, such as 333.33 for a third of 1000.
    for (int index = 1; index < slices; ++index) {
        const double x = double(index) * width / slices;
        seams.moveTo({x, 0});
        seams.lineTo({x, double(height)});
    }
    // Line and dashes grow with the picture so that the markers look alike at different sizes. A
    // width of 2400 gives a 2-pixel line, and anything below 1200 is held at 1 pixel; a height of
    // 1200 gives dashes of 10 with gaps of 7.5.
    const StrokeStyle style{.width = std::max(width / 1200.0, 1.0),
                            .dash = {height / 120.0, height / 160.0},
                            .dashPhase = 0};
    canvas.stroke(seams, style, Color{1, 1, 1, 0.8});
    return std::move(canvas).finish();
}

}  // namespace RenderSpreadTool

namespace {

// ---- spread_upsert ----

std::vector<ContentItem> upsertSpread(const Arguments& arguments, const ToolContext& context) {
    const FileProjectStore store = context.store(arguments.requireString("project"));
    const std::optional<Spread> decoded = arguments.decode<Spread>("spread");
    if (!decoded) {
        throw arguments.required("spread");
    }
    const Spread& spread = *decoded;
    // The id becomes part of a file name in `renderSpread`, so it has to pass this check before it
    // is stored.
    FileName::check(spread.id, "Spread id");

    const Project saved = store.modify([&](Project& project) {
        // Must come before the erase: a refused spread then leaves the stored one with the same id
        // in place.
        SpreadUpsertTool::validate(spread, project);
        // Replacing means removing every spread with this id and appending the new one, so an
        // edited spread moves to the end of the list: p, q becomes q, p after saving p.
        std::erase_if(project.spreads, [&](const Spread& other) { return other.id == spread.id; });
        project.spreads.push_back(spread);
        return project;
    });

    const std::optional<json> raw = arguments.rawJSON("spread");
    const std::vector<SchemaCheck::Finding> findings =
        raw ? SchemaCheck::spread(*raw) : std::vector<SchemaCheck::Finding>{};
    std::vector<Issue> issues = schemaIssues(findings);
    // Filters by the kind of issue, not by spread, so problems of other spreads in the project are
    // reported here as well.
    for (Issue& issue : Linter::lint(saved)) {
        if (issue.code.starts_with("spread.")) {
            issues.push_back(std::move(issue));
        }
    }
    std::string across;
    for (const std::string& id : spread.slides) {
        // The arrow goes in front of each id but the first, as in week → customers.
        across += (across.empty() ? "" : " \u2192 ") + echoed(id);
    }
    return {Content::text("Saved spread " + echoed(spread.id) + " across " + across +
                          ". Check it with render_spread." + ignoredNote(findings)),
            Content::json(issues)};
}

// ---- spread_delete ----

std::vector<ContentItem> deleteSpread(const Arguments& arguments, const ToolContext& context) {
    const FileProjectStore store = context.store(arguments.requireString("project"));
    const std::string id = arguments.requireString("id");
    store.modify([&](Project& project) {
        // Looked up first, because the result of the erase below isn't examined and an unknown id
        // would otherwise be reported as deleted.
        if (!project.spread(id)) {
            throw KeltoError::notFound("No spread " + echoed(id) + ".");
        }
        std::erase_if(project.spreads, [&](const Spread& spread) { return spread.id == id; });
    });
    return {Content::text("Deleted spread " + echoed(id) + ".")};
}

// ---- render_spread ----

std::vector<ContentItem> renderSpread(const Arguments& arguments, const ToolContext& context) {
    const FileProjectStore store = context.store(arguments.requireString("project"));
    // The variant is applied before anything is looked up, so the spread, its slides, the layout
    // and the lint all come from the same resolved project.
    const Project project = store.load().resolved(arguments.string("variant"));
    const std::string id = arguments.requireString("spread");
    const std::optional<Spread> spread = project.spread(id);
    // The emptiness test guards front(), which is undefined on an empty vector. A spread without
    // slides, or whose first slide isn't in the project, leaves `first` empty and gets the same
    // answer as an unknown spread.
    const std::optional<Slide> first =
        spread && !spread->slides.empty() ? project.slide(spread->slides.front()) : std::nullopt;
    if (!first) {
        throw KeltoError::notFound("No spread " + echoed(id) + ". Spreads: " +
                                   ToolTexts::listed(ToolTexts::ids(project.spreads)) + ".");
    }
    const StoreTarget target = resolveTarget(arguments.string("target"), project);
    const std::string locale = chosenLocale(arguments, project);
    // Both may be text from the caller and both go into the file name below, so they are checked
    // before the path is built.
    FileName::check(id, "Spread id");
    FileName::check(locale, "Locale");
    // For the spread plan-spread this gives renders/spread-plan-spread__ios.iphone-6.9__en-US.png.
    // Another target or locale gets its own file, and the same combination reuses the name.
    const std::filesystem::path relative = std::filesystem::path("renders") /
                                           ("spread-" + id + "__" + target.id + "__" + locale +
                                            ".png");
    // Opened and checked ahead of the layout, so that an unusable destination is reported before
    // the rendering work is done.
    const PackageFolder package = PackageFolder::open(store.root());
    package.checkWritable(relative);

    // The layout is asked for one slide but returns the whole board that the slide belongs to,
    // which is why the first member is enough.
    const ComposedSlide board = SlideLayoutEngine(context.renderer().catalog())
                                    .layout(project, store.root(), *first, target, locale);
    // If the layout didn't place the slide on this spread, the board isn't the one asked for. The
    // linter runs only in this case, to supply the reasons, and its messages cover the spreads of
    // the whole project.
    if (board.spreadID != id) {
        std::string messages;
        for (const Issue& issue : Linter::lint(project)) {
            if (issue.code.starts_with("spread.")) {
                messages += (messages.empty() ? "" : " ") + issue.message;
            }
        }
        throw KeltoError::invalid("Spread " + echoed(id) + " isn't valid: " + messages);
    }
    // Limits the width to 2400 without enlarging: a board 4800 wide is scaled by 0.5, one 1800
    // wide stays at 1.
    const double scale = std::min(2400.0 / board.boardSize().width, 1.0);
    // The seams are drawn after scaling, so their thickness fits the final picture, and the slice
    // count is the number of slides on the board. Both the written PNG and the preview show the
    // markers.
    const Image marked = RenderSpreadTool::markSeams(
        context.renderer().compositeBoard(board, scale), static_cast<int>(board.slideIDs.size()));
    // The full path is only for the reply; the write itself goes through the package and the
    // relative path.
    const std::filesystem::path file = store.root() / relative;
    writeRender(marked, package, relative);

    return {previewItem(marked, 2000), Content::json(json{{"file", file.string()},
                                                          {"slides", board.slideIDs},
                                                          {"issues", encodeJSON(board.issues)}})};
}

// Made when asked: tools are built while other globals are still being
// initialised.
std::string upsertDescription() {
    // These are ordinary literals that the compiler joins, so a line of the text ends only at a
    // \n, not where a literal ends, and inner quotes need escaping. When rewrapping, keep the
    // space at the end of a piece or two words run together.
    return "Create or replace a spread: consecutive slides sharing one canvas, for panoramas and "
           "devices "
           "that cross the seam between screenshots. Coordinates are in slide units across the "
           "spread: x "
           "0\u2026n, so x: 1.0 is the seam between the first and second slide; y and width are as "
           "on a "
           "slide.\n"
           "\n"
           "Spread JSON:\n"
           "{\n"
           "  \"id\": \"plan-spread\",\n"
           "  \"slides\": [\"week\", \"customers\"],   // adjacent, in order\n"
           "  \"background\": {\"linear\": [\"#FFE1CF\", \"#F2A07B\", \"#C8216A\"], \"angle\": "
           "110},   "
           "// one fill across all members\n"
           "  \"elements\": [   // same kinds as slide elements\n"
           "    {\"id\": \"hero-phone\", \"device\": {\"screenshot\": "
           "\"captures/{locale}/week.png\"}},\n"
           "    {\"id\": \"glow\", \"shape\": \"circle\", \"fill\": \"#FFFFFF33\", \"z\": -2}\n"
           "  ],\n"
           "  \"overrides\": {\"ios.iphone-6.9\": {\"placements\": {\n"
           "    \"hero-phone\": {\"x\": 1.0, \"y\": 0.62, \"width\": 0.82, \"rotation\": -12},   "
           "// "
           "centered on the seam, tilted\n"
           "    \"glow\": {\"x\": 1.0, \"y\": 0.6, \"width\": 1.3}\n"
           "  }}}\n"
           "}\n"
           "\n"
           "Spread elements draw behind each slide's own content unless their z is above 0. Remove "
           "a "
           "member's own device (slide.device = null) when a spread device should be the hero. "
           "Check "
           "with render_spread.";
}

}  // namespace

// The activity summary reads the raw spread object, so it needs no complete spread: without an id
// it just ends after "Edited spread ".
KeltoTool spreadUpsertTool() {
    return KeltoTool{
        .name = "spread_upsert",
        .description = upsertDescription(),
        .inputSchema = Schema::object(
            {
                {"project", Schema::project()},
                {"spread",
                 {{"type", "object"},
                  {"description",
                   "The full spread object. Replaces any spread with the same id."}}},
            },
            {"project", "spread"}),
        .annotations = {},
        .call = upsertSpread,
        .activity =
            [](const Arguments& arguments) {
                ToolActivity activity{.summary = "Edited spread "};
                const std::optional<json::object_t> spread = arguments.object("spread");
                if (!spread) {
                    return activity;
                }
                if (const auto id = spread->find("id");
                    id != spread->end() && id->second.is_string()) {
                    activity.summary += id->second.get<std::string>();
                }
                // The first member stands for the spread as the slide this activity concerns. The
                // array, emptiness and type tests have to precede front() and get, in this order.
                if (const auto slides = spread->find("slides");
                    slides != spread->end() && slides->second.is_array() &&
                    !slides->second.empty() && slides->second.front().is_string()) {
                    activity.slide = slides->second.front().get<std::string>();
                }
                return activity;
            },
    };
}

// Marked destructive although the slides survive, because the spread's own background, elements
// and overrides are lost with it.
KeltoTool spreadDeleteTool() {
    return KeltoTool{
        .name = "spread_delete",
        .description =
            "Delete a spread. Its slides stay, as separate slides with their own backgrounds.",
        .inputSchema = Schema::object({{"project", Schema::project()},
                                       {"id", {{"type", "string"}, {"description", "Spread id."}}}},
                                      {"project", "id"}),
        .annotations = ToolAnnotations::destructive(),
        .call = deleteSpread,
        .activity = ToolTexts::summaryNamingID("Deleted spread "),
    };
}

// Only the project and the spread are required. Without a target or locale, `resolveTarget` and
// `chosenLocale` pick one in the handler.
KeltoTool renderSpreadTool() {
    return KeltoTool{
        .name = "render_spread",
        .description =
            "Render a whole spread as one image, with thin markers at the seams, so you "
            "can judge how elements flow across screenshots. Each slide still exports "
            "as its own slice.",
        .inputSchema = Schema::object(
            {
                {"project", Schema::project()},
                {"spread", {{"type", "string"}, {"description", "Spread id."}}},
                {"target", Schema::target()},
                {"locale", Schema::locale()},
                {"variant", Schema::variant()},
            },
            {"project", "spread"}),
        .annotations = ToolAnnotations::readOnly(),
        .call = renderSpread,
        .activity =
            [](const Arguments& arguments) {
                // Reports target and locale as the caller gave them, so both stay empty when the
                // handler falls back to its defaults.
                return ToolActivity{
                    .summary = "Looked at spread " + arguments.stringIfAny("spread").value_or(""),
                    .target = arguments.stringIfAny("target"),
                    .locale = arguments.stringIfAny("locale")};
            },
    };
}

}  // namespace kelto::mcp
