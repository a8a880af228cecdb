/*
 * Draws slides of a package, either one at full size or a whole set on a contact sheet, and holds
 * the helpers that settle a target or locale and that encode and write pictures. renderSlide
 * checks its names and output path, draws, writes a PNG under renders/ and returns a preview with
 * a report. renderOverview draws one sheet per look, returns the sheets with their story outlines,
 * and writes no file itself. When it compares looks, the base must be handled first, because later
 * looks are measured against its issues.
 */
#include "KeltoMCP/Tools/RenderTools.hpp"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Render/Compose/ContactSheet.hpp"
#include "KeltoKit/Render/Text/CopyReview.hpp"
#include "KeltoKit/Store/ActivityEvent.hpp"
#include "KeltoKit/Store/FileName.hpp"

#include "KeltoMCP/Kit/Schema.hpp"
#include "KeltoMCP/Tools/ToolTexts.hpp"

namespace kelto::mcp {

using nlohmann::json;

// The id sent wins, then the project's first target, then the 6.9-inch iPhone for a project with
// none. Whichever is picked must be a known target, so an unknown first entry in the project fails
// just as an unknown argument does.
StoreTarget resolveTarget(const std::optional<std::string>& id, const Project& project) {
    const std::string wanted =
        id ? *id : (project.targets.empty() ? StoreTarget::iphone69().id : project.targets.front());
    if (std::optional<StoreTarget> target = StoreTarget::named(wanted)) {
        return *std::move(target);
    }
    throw KeltoError::invalid("Unknown target " + echoed(wanted) + ". Known: " +
                              ToolTexts::listed(ToolTexts::ids(StoreTarget::all())) + ".");
}

// Without the clamp, a limit of 5,000,000,000 would wrap to 705,032,704 in the cast to a 32-bit
// int; with it the limit becomes INT_MAX. A negative limit becomes 0, which downscale turns into
// the smallest picture.
Image previewImage(const Image& image, std::int64_t limit) {
    // Held to int before downscale sees it; downscale keeps at least one pixel.
    return Images::downscale(image, static_cast<int>(std::clamp<std::int64_t>(limit, 0, INT_MAX)));
}

// Encodes the whole PNG in memory before the package is touched, so a failure to encode leaves no
// partial file. The path must be relative to the package folder.
void writeRender(const Image& image, const PackageFolder& package,
                 const std::filesystem::path& relative) {
    const std::vector<std::uint8_t> bytes = Images::encode(image, ImageType::png(), 0.9);
    package.write(relative,
                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

ImageContent previewItem(const Image& image, std::int64_t limit) {
    // Kept in a named variable because the string_view below only points into its bytes and needs
    // them alive during the call.
    const std::vector<std::uint8_t> jpeg =
        Images::encode(previewImage(image, limit), ImageType::jpeg(), 0.86);
    return Content::image(std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()),
                          "image/jpeg");
}

// Only describes the default and does not apply it. Each tool falls back to its own number when
// the argument is absent, so the value passed here must be kept equal to that one: 1200 for slides
// and 1600 for creatives.
json previewSizeProperty(int defaultSize) {
    return {{"type", "integer"},
            {"description", "Longest side of the returned preview in px. Default " +
                                std::to_string(defaultSize) + "."}};
}

// A locale that was sent is returned as it is, without checking that the project lists it. Callers
// that put it into a file name check it themselves.
std::string chosenLocale(const Arguments& arguments, const Project& project) {
    if (std::optional<std::string> locale = arguments.string("locale")) {
        return *std::move(locale);
    }
    return project.locales.empty() ? "en-US" : project.locales.front();
}

namespace {

// ---- render_slide ----

struct RenderedSlide {
    // The full path of the PNG, as text for the report.
    std::string file;
    RenderReport report;
};

json encodeRendered(const RenderedSlide& rendered) {
    return {{"file", rendered.file}, {"report", encodeJSON(rendered.report)}};
}

// Resolves every name first, then checks the output path, and draws last, so a bad argument is
// refused without the cost of a render.
std::vector<ContentItem> renderSlide(const Arguments& arguments, const ToolContext& context) {
    const FileProjectStore store = context.store(arguments.requireString("project"));
    const std::optional<std::string> look = arguments.string("variant");
    const Project project = store.load().resolved(look);

    const std::string id = arguments.requireString("slide");
    const std::optional<Slide> slide = project.slide(id);
    if (!slide) {
        // An id that belongs to a creative gets an error naming the right tool, which helps more
        // than a list of slides that lacks it.
        if (project.creative(id)) {
            throw KeltoError::invalid(echoed(id) +
                                      " is a creative: render it with render_creative.");
        }
        throw KeltoError::notFound("No slide " + echoed(id) + ". Slides: " +
                                   ToolTexts::listed(ToolTexts::ids(project.slides)) + ".");
    }
    const StoreTarget target = resolveTarget(arguments.string("target"), project);
    const std::string locale = chosenLocale(arguments, project);
    // Checked before the path is built from them. The target id needs no such check here, as it
    // comes from the matched StoreTarget and not from the argument.
    FileName::check(id, "Slide id");
    FileName::check(locale, "Locale");
    FileName::check(look.value_or("base"), "Variant id");
    // Look "bold" and slide "intro" in en-US give "bold__intro__", the target id and
    // "__en-US.png"; without a look the name starts at the slide id.
    const std::filesystem::path relative =
        std::filesystem::path("renders") /
        ((look ? *look + "__" : "") + id + "__" + target.id + "__" + locale + ".png");
    // One handle to the package serves both the check before the render and the write after it.
    const PackageFolder package = PackageFolder::open(store.root());
    package.checkWritable(relative);

    const RenderOutput output =
        context.renderer().render(project, store.root(), *slide, target, locale, 1.0);
    const std::filesystem::path file = store.root() / relative;
    writeRender(output.image, package, relative);

    const std::int64_t limit = arguments.integer("preview_size").value_or(1200);
    return {previewItem(output.image, limit),
            Content::json(encodeRendered({file.string(), output.report}))};
}

// ---- render_overview ----

struct LookIssues {
    // The look's id, or "base" for the project without a look.
    std::string look;
    std::vector<Issue> issues;
};

// Each turn of the loop resolves one look, draws its sheet, collects its issues and adds its
// preview and outline to the answer. The issues come last, after all the sheets.
std::vector<ContentItem> renderOverview(const Arguments& arguments, const ToolContext& context) {
    const FileProjectStore store = context.store(arguments.requireString("project"));
    const Project project = store.load();

    // An empty optional stands for the base. Both branches add at least one entry, so the loop
    // runs at least once and collected.front() is valid after it.
    std::vector<std::optional<std::string>> looks;
    if (arguments.boolean("all_variants") == true) {
        // The base goes in first because the comparison below takes the first collected entry as
        // the base. With all_variants set, the variant argument is not read.
        looks.emplace_back();
        for (const Variant& variant : project.variants) {
            looks.emplace_back(variant.id);
        }
    } else {
        looks.push_back(arguments.string("variant"));
    }
    const bool wordsAlone = arguments.boolean("words_only").value_or(false);
    // False for all_variants on a project without variants, which then gets the same plain answer
    // as a single look.
    const bool comparing = looks.size() > 1;

    std::vector<ContentItem> items;
    std::vector<LookIssues> collected;
    for (const std::optional<std::string>& look : looks) {
        const Project resolved = project.resolved(look);
        // Settled again for each look from its resolved project, so when no argument is sent the
        // defaults follow that look.
        const StoreTarget target = resolveTarget(arguments.string("target"), resolved);
        const std::string locale = chosenLocale(arguments, resolved);
        // A board a step; its slides share the step, since a look may have
        // slides of its own.
        std::function<void(const Slide&, std::size_t)> tileDone;
        if (context.reportsProgress()) {
            // Entries are added at the end of each turn, so the size is the number of boards
            // already finished.
            const double board = static_cast<double>(collected.size());
            const double slides = static_cast<double>(resolved.slides.size());
            const double boards = static_cast<double>(looks.size());
            // On the second of three boards, with two of four slides done, this reports 1 + 2/4 =
            // 1.5 out of 3. The three numbers are captured by value because they end with this
            // block, while the target and locale live until the turn is over.
            tileDone = [&, board, slides, boards](const Slide& slide, std::size_t done) {
                context.progress(board + static_cast<double>(done) / slides, boards,
                                 slide.id + " \u00B7 " + target.id + " \u00B7 " + locale);
            };
        }
        // The words-only project is used for drawing alone; the outline below still reads the
        // resolved look.
        const ContactSheet::Sheet sheet =
            ContactSheet::render(wordsAlone ? wordsOnly(resolved) : resolved, store.root(), target,
                                 locale, context.renderer(), 900, tileDone);

        std::vector<Issue> issues;
        for (const RenderReport& report : sheet.reports) {
            for (const Issue& issue : report.issues) {
                // Without devices and images no capture is drawn, so what it
                // says about captures is noise.
                if (wordsAlone && issue.code.starts_with("capture.")) {
                    continue;
                }
                // Every member of a spread reports the whole board, so the
                // sheet holds each of its findings once per member.
                if (std::ranges::find(issues, issue) == issues.end()) {
                    // The search compares whole issues, so two that differ in any compared member
                    // both stay, in the order first met.
                    issues.push_back(issue);
                }
            }
        }
        // Applies only to a look that follows another entry, which is then the base. A single look
        // sent as variant meets an empty list and so keeps all its issues, including those the
        // base shares.
        if (look && !collected.empty()) {
            const std::vector<Issue>& first = collected.front().issues;
            std::erase_if(issues, [&](const Issue& issue) {
                return std::ranges::find(first, issue) != first.end();
            });
        }
        const std::string lookID = look.value_or("base");
        collected.push_back({lookID, std::move(issues)});

        std::string prefix;
        // Headings are added only when there are several sheets to tell apart.
        if (comparing) {
            std::string label = "Base";
            if (look) {
                const std::optional<Variant> variant = project.variant(*look);
                // A variant "dark" named "Night" is headed "Night · dark"; without a name its id
                // serves as both parts.
                label = variant && variant->name ? *variant->name : *look;
            }
            items.push_back(Content::text(echoed(label) + " \u00B7 " + echoed(lookID)));
            prefix = echoed(label) + " \u00B7 ";
        }
        // Several sheets share one answer, so each gets a smaller preview than a sheet on its own.
        items.push_back(previewItem(sheet.image, comparing ? 1400 : 2000));
        items.push_back(
            Content::text(prefix + "Story (" + echoed(locale) + "):\n" + storyOutline(resolved, locale)));
    }

    // The shape of the answer depends on the number of looks: one gives a bare list of issues,
    // several give a list of objects that each name their look.
    if (!comparing) {
        items.push_back(Content::json(collected.front().issues));
    } else {
        json entries = json::array();
        for (const LookIssues& entry : collected) {
            entries.push_back({{"look", entry.look}, {"issues", encodeJSON(entry.issues)}});
        }
        items.push_back(Content::text(
            "Issues per look. A look lists only the issues the base doesn't also have."));
        items.push_back(Content::json(entries));
    }
    return items;
}

}  // namespace

// Requires the project and the slide; the target, locale and variant fall back to the defaults
// that renderSlide settles.
KeltoTool renderSlideTool() {
    return KeltoTool{
        .name = "render_slide",
        .description =
            "Render one slide and return a preview image plus a report (chosen frame, "
            "fitted font size, issues). The full-resolution PNG is written to renders/. "
            "Look at the image before moving on.",
        .inputSchema = Schema::object(
            {
                {"project", Schema::project()},
                {"slide", {{"type", "string"}, {"description", "Slide id."}}},
                {"target", Schema::target()},
                {"locale", Schema::locale()},
                {"variant", Schema::variant()},
                {"preview_size", previewSizeProperty(1200)},
            },
            {"project", "slide"}),
        .annotations = ToolAnnotations::readOnly(),
        .call = renderSlide,
        .activity =
            [](const Arguments& arguments) {
                // The activity takes the target and locale as sent, so they stay empty when the
                // render used a default.
                const std::optional<std::string> slide = arguments.stringIfAny("slide");
                return ToolActivity{.summary = "Looked at " + slide.value_or("a slide"),
                                    .slide = slide,
                                    .target = arguments.stringIfAny("target"),
                                    .locale = arguments.stringIfAny("locale")};
            },
    };
}

// Only the project is required. words_only and all_variants can be combined, which gives one sheet
// of words for each look.
KeltoTool renderOverviewTool() {
    return KeltoTool{
        .name = "render_overview",
        .description =
            "Render every slide for one target and locale side by side, like the store page. Use "
            "it to judge rhythm, consistency and the first three slides together. Returns the "
            "story outline too (eyebrow, headline, subhead per slide). words_only hides every "
            "device and image: if the words alone read like a feature list, rewrite them before "
            "polishing the design.",
        .inputSchema = Schema::object(
            {
                {"project", Schema::project()},
                {"target", Schema::target()},
                {"locale", Schema::locale()},
                {"words_only",
                 {{"type", "boolean"},
                  {"description",
                   "Hide devices and images to test the words alone. Default false."}}},
                {"variant", Schema::variant()},
                {"all_variants",
                 {{"type", "boolean"},
                  {"description",
                   "Render the base and every variant, one sheet each, to compare "
                   "looks (instead of variant). Default false."}}},
            },
            {"project"}),
        .annotations = ToolAnnotations::readOnly(),
        .call = renderOverview,
        .activity =
            [](const Arguments& arguments) {
                // When both flags are set, the summary speaks of comparing looks, because
                // all_variants is tested first.
                std::string summary = "Reviewed the whole set";
                if (arguments.isTrue("all_variants")) {
                    summary = std::string(ActivityEvent::comparedLooks);
                } else if (arguments.isTrue("words_only")) {
                    summary = "Read the headlines alone";
                }
                return ToolActivity{.summary = std::move(summary),
                                    .target = arguments.stringIfAny("target"),
                                    .locale = arguments.stringIfAny("locale")};
            },
    };
}

}  // namespace kelto::mcp
