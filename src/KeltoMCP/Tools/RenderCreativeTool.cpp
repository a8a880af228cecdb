/*
 * Draws one creative of a package to a PNG under renders/ and answers with a preview image and a
 * JSON report. renderCreative decodes the arguments, settles the look, creative, canvas and
 * locale, refuses names unfit for a file, and gathers the outcome in a CreativeRender that the
 * drawing functions only read. A creative without motion goes to renderStill; one with motion goes
 * to renderMotion, which draws either a single moment or a filmstrip. Both paths join the issues
 * found while drawing with the lint findings for that creative.
 */
#include "KeltoMCP/Tools/RenderCreativeTool.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "KeltoKit/Lint/Linter.hpp"
#include "KeltoKit/Model/MotionTiming.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Render/Compose/MotionRenderer.hpp"
#include "KeltoKit/Render/Paint/CreativeGuides.hpp"
#include "KeltoKit/Store/FileName.hpp"

#include "KeltoMCP/Kit/Schema.hpp"
#include "KeltoMCP/Tools/RenderTools.hpp"
#include "KeltoMCP/Tools/ToolTexts.hpp"

namespace kelto::mcp {

using nlohmann::json;

namespace RenderCreativeTool {

namespace {

// Works for a map of any value type, since only the keys are read; an empty map gives an empty
// list.
template <typename Value>
std::vector<std::string> sortedKeys(const std::map<std::string, Value>& map) {
    std::vector<std::string> keys;
    for (const auto& entry : map) {
        keys.push_back(entry.first);  // a std::map walks its keys in order
    }
    return keys;
}

}  // namespace

// Carries a running start time through the scenes: durations of 2, 1.5 and 3 seconds give the
// spans 0 to 2, 2 to 3.5 and 3.5 to 6.5.
std::vector<SceneSpan> sceneSpans(const Motion& motion) {
    std::vector<SceneSpan> spans;
    double start = 0;
    for (const MotionScene& scene : motion.scenes.value_or(std::vector<MotionScene>{})) {
        SceneSpan span{.from = start, .to = start + scene.duration, .show = scene.show};
        // A scene without texts leaves the optional empty, which encodeScene then tells apart from
        // a list with no keys.
        if (scene.texts) {
            span.texts = sortedKeys(*scene.texts);
        }
        if (scene.screens) {
            span.screens = sortedKeys(*scene.screens);
        }
        // Read before the span is moved into the list on the next step.
        start = span.to;
        spans.push_back(std::move(span));
    }
    return spans;
}

std::vector<Issue> withoutRepeats(const std::vector<Issue>& issues) {
    std::set<std::pair<std::string, std::string>> seen;
    std::vector<Issue> kept;
    for (const Issue& issue : issues) {
        // emplace reports false in its second member when the pair is already in the set, so one
        // call both tests and records. Two findings with the same code on different elements are
        // both kept; the same code on the same element is kept once, even if the messages differ.
        if (seen.emplace(issue.code, issue.element.value_or(issue.message)).second) {
            kept.push_back(issue);
        }
    }
    return kept;
}

}  // namespace RenderCreativeTool

namespace {

using RenderCreativeTool::SceneSpan;

// An absent optional leaves its key out of the JSON, so the reader can tell a scene that names
// nothing from one that names an empty list.
json encodeScene(const SceneSpan& span) {
    json scene = {{"from", span.from}, {"to", span.to}};
    if (span.show) {
        scene["show"] = *span.show;
    }
    if (span.texts) {
        scene["texts"] = *span.texts;
    }
    if (span.screens) {
        scene["screens"] = *span.screens;
    }
    return scene;
}

// The lint findings about this creative alone.
std::vector<Issue> creativeLint(const Project& project, const std::string& id) {
    std::vector<Issue> kept;
    // The linter runs over the whole project, and a finding about a creative carries the
    // creative's id in its slide member. The loop takes a non-const reference so that matches can
    // be moved out of the temporary result.
    for (Issue& issue : Linter::lint(project)) {
        if (issue.slide == id) {
            kept.push_back(std::move(issue));
        }
    }
    return kept;
}

// "time" when given. A number that names no moment, an infinity, is refused
// as text is, rather than read as the poster frame: the agent would look at a
// moment it did not ask for.
std::optional<double> requestedTime(const Arguments& arguments) {
    const std::optional<double> time = arguments.number("time");
    // isfinite is false for NaN too, so that is refused along with both infinities. An absent time
    // passes through empty, and the caller falls back to the poster time.
    if (time && !std::isfinite(*time)) {
        throw arguments.invalid("time", "a finite number of seconds is needed.");
    }
    return time;
}

// Adds copies at the end in their given order. The two vectors must be different objects, because
// inserting a vector's own range into itself is undefined.
void append(std::vector<Issue>& issues, const std::vector<Issue>& more) {
    issues.insert(issues.end(), more.begin(), more.end());
}

// What every render of a creative needs once its arguments are checked.
struct CreativeRender {
    std::filesystem::path root;
    Project project;  // the look resolved
    Creative creative;
    StoreTarget canvas;
    std::string locale;
    std::string baseName;  // "[<look>__]<creative>__<canvas>__<locale>"
    // The longest side of the returned preview in pixels; the written PNG does not depend on it.
    std::int64_t previewLimit;
    // On unless the argument is given as false: an empty optional compared with != false yields
    // true.
    bool guides;

    std::filesystem::path file(const std::string& suffix) const {
        return root / relative(suffix);
    }

    // The suffix joins the name as plain text before ".png" is added, so a dot in a suffix that
    // holds a time is not mistaken for the start of an extension. The path stays relative to the
    // package because writeRender needs it in that form.
    std::filesystem::path relative(const std::string& suffix) const {
        return std::filesystem::path("renders") / (baseName + suffix + ".png");
    }

    // Writes the picture through the package's folder: a link the package
    // holds on the way or at the file is refused, never followed.
    std::filesystem::path write(const Image& image, const std::string& suffix) const {
        writeRender(image, PackageFolder::open(root), relative(suffix));
        return file(suffix);
    }

    // The part of the report that stills and motion share; each caller adds its own keys to it.
    // The size is taken from the canvas, so one of 1024 by 500 reads "1024×500".
    json report(const std::filesystem::path& file) const {
        return {{"file", file.string()},
                {"canvas", canvas.id},
                {"size", std::to_string(canvas.width) + "\u00D7" + std::to_string(canvas.height)}};
    }

    // The preview of one full-size picture, with the safe area drawn on it
    // at preview size so its lines stay thin.
    ContentItem guidedPreview(const Image& image) const {
        // The guides go onto this reduced copy, so the full-size picture passed in stays unmarked.
        Image preview = previewImage(image, previewLimit);
        if (guides) {
            preview = CreativeGuides::overlay(preview, canvas);
        }
        return previewItem(preview, previewLimit);
    }
};

// Handles a creative with no motion. The file is written before the preview is built, so a failed
// write ends the call without a preview.
std::vector<ContentItem> renderStill(const CreativeRender& subject, const ToolContext& context) {
    const RenderOutput output = context.renderer().render(
        subject.project, subject.root, subject.creative.slide, subject.canvas, subject.locale, 1.0);
    const std::filesystem::path file = subject.write(output.image, "");

    // Findings from drawing come first and the lint findings follow them.
    std::vector<Issue> issues = output.report.issues;
    append(issues, creativeLint(subject.project, subject.creative.id()));
    json report = subject.report(file);
    report["issues"] = encodeJSON(issues);
    return {subject.guidedPreview(output.image), Content::json(report)};
}

// Needs a creative whose motion is set, since it dereferences it at once; renderCreative makes
// that choice. Both branches fill the file, the preview and the issues, and the report is then
// built the same way for either.
std::vector<ContentItem> renderMotion(const CreativeRender& subject, const Arguments& arguments,
                                      const ToolContext& context) {
    const Motion& motion = *subject.creative.motion;
    // The lint findings go in first, so where a frame repeats one of them, withoutRepeats keeps
    // the linter's copy.
    std::vector<Issue> issues = creativeLint(subject.project, subject.creative.id());
    std::filesystem::path file;
    ContentItem preview;
    // An absent flag compares unequal to true and takes the single-moment branch. In a filmstrip
    // "time" is not read, and outside one "frames" is not read.
    if (arguments.boolean("filmstrip") == true) {
        const std::int64_t count = arguments.integer("frames").value_or(8);
        // Checked before the first frame is drawn: 64 passes and 65 is refused.
        if (count > RenderCreativeTool::filmstripFrameLimit) {
            throw arguments.invalid(
                "frames",
                "at most " + std::to_string(RenderCreativeTool::filmstripFrameLimit) + ".");
        }
        // Stays empty when the client wants no progress, and is handed to the filmstrip as it is.
        std::function<void(double, std::int64_t)> frameDone;
        if (context.reportsProgress()) {
            // A count below 1 draws one frame.
            const double frames = static_cast<double>(std::max<std::int64_t>(count, 1));
            // The total is captured by value because it belongs to this inner block, which ends
            // before the filmstrip calls the function. The context and the subject outlive that
            // call, so references to them are enough.
            frameDone = [&context, &subject, frames](double time, std::int64_t done) {
                context.progress(static_cast<double>(done), frames,
                                 subject.creative.id() + " \u00B7 " + subject.canvas.id +
                                     " \u00B7 " + subject.locale + " \u00B7 " + fixed(time, 2) +
                                     " s");
            };
        }
        const Filmstrip strip = MotionRenderer::filmstrip(
            context.renderer(), subject.project, subject.root, subject.creative, subject.locale,
            count, 2400, subject.guides, frameDone);
        // The frame count is not part of the name, so strips of 8 and of 12 frames of the same
        // look, creative, canvas and locale share one path.
        file = subject.write(strip.image, "__filmstrip");
        // The strip draws its own guides; its tiles need room to be seen.
        preview = previewItem(strip.image, std::max<std::int64_t>(subject.previewLimit, 2000));
        append(issues, strip.issues);
    } else {
        // An explicit 0 is kept as the start of the loop; only a missing time selects the poster.
        const double time = requestedTime(arguments).value_or(posterTime(motion));
        const CreativeFrame frame =
            MotionRenderer::frame(context.renderer(), subject.project, subject.root,
                                  subject.creative, subject.locale, time, 1.0);
        // Named after the moment drawn, within the loop, as the command
        // line names it.
        file = subject.write(frame.image, "__" + loopTimeName(motion, time) + "s");
        preview = subject.guidedPreview(frame.image);
        append(issues, frame.composed.issues);
    }

    // Starts as an array so that a motion without scenes is reported as [] and not as null.
    json scenes = json::array();
    for (const SceneSpan& span : RenderCreativeTool::sceneSpans(motion)) {
        scenes.push_back(encodeScene(span));
    }
    json report = subject.report(file);
    report["seconds"] = resolvedDuration(motion);
    report["fps"] = resolvedFPS(motion);
    // This counts the frames of the whole loop, not the "frames" argument, which sets how many of
    // them a filmstrip shows.
    report["frames"] = frameCount(motion);
    report["poster"] = posterTime(motion);
    report["scenes"] = std::move(scenes);
    report["issues"] = encodeJSON(RenderCreativeTool::withoutRepeats(issues));
    return {std::move(preview), Content::json(report)};
}

// Everything that names a file or a folder is settled here before drawing. The "time" and "frames"
// arguments are checked later, in renderMotion, but also ahead of the drawing they control.
std::vector<ContentItem> renderCreative(const Arguments& arguments, const ToolContext& context) {
    const FileProjectStore store = context.store(arguments.requireString("project"));
    const std::optional<std::string> look = arguments.string("variant");
    Project project = store.load().resolved(look);

    const std::string id = arguments.requireString("creative");
    // Searched in the project with the look applied, so the ids listed in the error are those of
    // that same look.
    std::optional<Creative> creative = project.creative(id);
    if (!creative) {
        throw KeltoError::notFound("No creative " + echoed(id) + ". Creatives: " +
                                   (project.creatives.empty()
                                        ? "none: add one with creative_upsert"
                                        : ToolTexts::listed(ToolTexts::ids(project.creatives))) +
                                   ".");
    }
    // The canvas comes from the creative itself; there is no target argument, and the project's
    // targets play no part.
    std::optional<StoreTarget> canvas = StoreTarget::canvas(creative->canvas);
    if (!canvas) {
        throw KeltoError::invalid("Creative " + echoed(id) + " is on canvas " +
                                  echoed(creative->canvas) + ", which Kelto doesn't know. Known: " +
                                  ToolTexts::listed(ToolTexts::ids(StoreTarget::canvases())) + ".");
    }
    std::string locale = chosenLocale(arguments, project);
    // These three texts become parts of the file name, so they are checked before it is put
    // together. Without a look the word "base" stands in for the check only and does not appear in
    // the name.
    FileName::check(id, "Creative id");
    FileName::check(locale, "Locale");
    FileName::check(look.value_or("base"), "Variant id");
    // A link in renders/' place is refused before anything is drawn.
    PackageFolder::open(store.root()).existingFolder("renders");

    // Look "bold" and creative "hero" in en-US give "bold__hero__", the canvas id and "__en-US";
    // without a look the name starts at "hero". It must be built before the next statement, which
    // moves the canvas and the locale away.
    std::string baseName = (look ? *look + "__" : "") + id + "__" + canvas->id + "__" + locale;
    const CreativeRender subject{
        .root = store.root(),
        .project = std::move(project),
        .creative = *std::move(creative),
        .canvas = *std::move(canvas),
        .locale = std::move(locale),
        .baseName = std::move(baseName),
        .previewLimit = arguments.integer("preview_size").value_or(1600),
        .guides = arguments.boolean("guides") != false,
    };
    // From here on only the subject may be used, since the project, creative, canvas and locale
    // were moved into it.
    return subject.creative.motion ? renderMotion(subject, arguments, context)
                                   : renderStill(subject, context);
}

}  // namespace

// Only the project and the creative are required. For a creative without motion the time,
// filmstrip and frames arguments are ignored without an error, because renderStill never receives
// the arguments. The preview default given in the schema has to match the 1600 that renderCreative
// falls back to.
KeltoTool renderCreativeTool() {
    return KeltoTool{
        .name = "render_creative",
        .description =
            "Render one creative and return a preview with its safe area outlined (outside it is "
            "dimmed: some devices crop or cover that part), plus a report. The clean full-size "
            "PNG is written to renders/. Look at the image: is the idea clear at a glance, is "
            "every word inside the safe area, does it still work if only the safe area shows?",
        .inputSchema = Schema::object(
            {
                {"project", Schema::project()},
                {"creative", Schema::string("Creative id.")},
                {"locale", Schema::locale()},
                {"variant", Schema::variant()},
                {"guides",
                 {{"type", "boolean"},
                  {"description", "Outline the safe area and dim the rest. Default true."}}},
                {"time",
                 {{"type", "number"},
                  {"description",
                   "For a creative in motion: the moment to render, in seconds. Default: its "
                   "poster frame."}}},
                {"filmstrip",
                 {{"type", "boolean"},
                  {"description",
                   "For a creative in motion: frames at even times across the loop in one "
                   "image, to see the motion."}}},
                {"frames",
                 {{"type", "integer"}, {"description", "Frames in the filmstrip. Default 8."}}},
                {"preview_size", previewSizeProperty(1600)},
            },
            {"project", "creative"}),
        .annotations = ToolAnnotations::readOnly(),
        .call = renderCreative,
        .activity =
            [](const Arguments& arguments) {
                // The creative's id is recorded in the activity's slide member; without one the
                // summary uses a general wording.
                const std::optional<std::string> creative = arguments.stringIfAny("creative");
                return ToolActivity{
                    .summary = creative ? "Looked at " + *creative : "Looked at store art",
                    .slide = creative,
                    .locale = arguments.stringIfAny("locale")};
            },
    };
}

}  // namespace kelto::mcp
