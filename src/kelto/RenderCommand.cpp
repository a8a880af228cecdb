/*
 * Renders one slide or creative to PNG, then prints the written path and the issues found. run()
 * loads the project, applies the look and picks the subject, then takes one of three ways: a
 * filmstrip or a single frame for a creative in motion, else a still, the only way that also
 * writes layers. Each way settles and checks its output file before drawing. For layers, the slide
 * is laid out first to learn their names, the files are checked and the folder made, and the
 * layers are written after the slide itself.
 */
#include "kelto/RenderCommand.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Model/MotionTiming.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Platform/Text/Unicode.hpp"
#include "KeltoKit/Render/Compose/MotionRenderer.hpp"
#include "KeltoKit/Render/Compose/SlideRenderer.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutEngine.hpp"
#include "KeltoKit/Render/Paint/CreativeGuides.hpp"
#include "KeltoKit/Store/FileName.hpp"

#include "kelto/ChosenSubject.hpp"
#include "kelto/CommandLine.hpp"
#include "kelto/CommandOutput.hpp"
#include "kelto/OutputFile.hpp"
#include "kelto/ProjectOption.hpp"

namespace kelto::cli {
namespace {

namespace fs = std::filesystem;

// What is rendered: a slide on a store target, or a creative on its canvas.
struct Subject {
    // For a creative, a copy of the slide inside it, so the still path draws both kinds alike.
    Slide slide;
    // For a creative, its canvas in the form of a store target; --target plays no part then.
    StoreTarget target;
    std::optional<Creative> creative;  // present when the subject is one
};

struct RenderCommand {
    ProjectOption projectOption;
    std::optional<std::string> slide;
    std::optional<std::string> target;
    std::optional<std::string> locale;
    std::optional<std::string> out;
    std::optional<std::string> layers;
    std::optional<std::string> variant;
    bool guides = false;
    std::optional<double> time;
    bool filmstrip = false;

    void run() const;

private:
    void renderFrame(const Project& project, const std::filesystem::path& root,
                     const Subject& subject, const std::string& locale,
                     const ProjectPlaces& places) const;
    void renderFilmstrip(const Project& project, const std::filesystem::path& root,
                         const Subject& subject, const std::string& locale,
                         const ProjectPlaces& places) const;
};

// Creatives are looked up before slides, so an id that both carry gives the creative. Without an
// id the first slide is taken, never a creative. An unknown id is refused instead of falling back
// to the first slide, and so is a project with no slides when no id is given.
Subject chooseSubject(const Project& project, const std::optional<std::string>& id,
                      const std::optional<std::string>& targetID) {
    if (id) {
        if (std::optional<Creative> creative = project.creative(*id)) {
            std::optional<StoreTarget> canvas = StoreTarget::canvas(creative->canvas);
            if (!canvas) {
                throw ValidationError("Unknown canvas " + echoed(creative->canvas) + ".");
            }
            return {creative->slide, *canvas, creative};
        }
    }
    std::optional<Slide> slide;
    if (id) {
        slide = project.slide(*id);
    } else if (!project.slides.empty()) {
        slide = project.slides.front();
    }
    if (!slide) {
        throw ValidationError("No such slide or creative.");
    }
    return {*slide, chosenTarget(project, targetID), std::nullopt};
}

}  // namespace

// Index 3 with id "hero/title" gives "03-hero_title.png", and index 120 keeps its three digits.
// Replacing "/" keeps an id from reaching into another folder. Two ids can turn into the same
// text, as "a/b" and "a.b" do, so it is the index that keeps their files apart.
std::string layerFileName(std::size_t index, const std::string& id) {
    std::string name = std::to_string(index);
    // The subtraction below is unsigned and would wrap round for an index of three digits, so
    // longer numbers must not reach it.
    if (name.size() < 2) {
        name.insert(0, 2 - name.size(), '0');
    }
    name += '-';
    // Goes by code point, not by byte, so a letter of several bytes is judged once and kept whole.
    for (char32_t codePoint : Unicode::codePoints(id)) {
        if (codePoint == U'-' || Unicode::isLetterOrDigit(codePoint)) {
            Unicode::appendUTF8(name, codePoint);
        } else {
            name += '_';
        }
    }
    return name + ".png";
}

namespace {

// The file --out names, else the default one, named by the slide, the
// target, the locale and what sets this render apart (`suffix`), in the
// package's renders/ folder; checked before anything is drawn.
OutputFile renderFile(const std::optional<std::string>& out, const fs::path& root,
                      const Subject& subject, const std::string& locale, const std::string& suffix,
                      const ProjectPlaces& places) {
    // A path given by the user is taken as it is: the suffix and the ids shape only the default
    // name.
    if (out) {
        OutputFile file(fileArgument(*out, "--out"), root, *out);
        file.check(places);
        return file;
    }
    // The id becomes part of a file name, where a "/" would lead out of renders/. The locale needs
    // no check here, as run() has already made it.
    FileName::check(subject.slide.id, subject.creative ? "Creative id" : "Slide id");
    // Slide "s1", target "t1", locale "en" and suffix "-guides" give renders/s1-t1-en-guides.png.
    // No spelling is passed on, since the user named no file.
    OutputFile file(root / "renders" /
                        (subject.slide.id + "-" + subject.target.id + "-" + locale + suffix +
                         ".png"),
                    root);
    file.check(places);
    return file;
}

// Every file of the layers' folder checked as the output is, then the
// folder made, before anything is drawn: the layers are written last, after
// the slide. `named` the folder as --layers spells it.
void checkLayerFiles(const ComposedSlide& composed, const fs::path& folder, const fs::path& named,
                     const fs::path& root, const ProjectPlaces& places) {
    // writeLayers builds its names from the ids that layers() returns. The check covers the files
    // really written only while layerIDs() gives the same ids in the same order for the same slide
    // and focus index.
    const std::vector<std::string> ids = SlideRenderer::layerIDs(composed, composed.focusIndex());
    std::vector<OutputFile> files;
    for (std::size_t index = 0; index < ids.size(); ++index) {
        const std::string file = layerFileName(index, ids[index]);
        files.emplace_back(folder / file, root, named / file);
    }
    files.emplace_back(folder / "layers.json", root, named / "layers.json");
    // All files are checked before the folder is made, so a refusal of the last one leaves no new
    // folder behind.
    for (const OutputFile& file : files) {
        file.check(places);
    }
    // The list holds at least layers.json, so front() is valid even for a slide without layers.
    // The files share one folder, so making it for the first serves them all.
    files.front().makeFolder();
}

// Makes its output files anew and does not call check() on them, so checkLayerFiles must have run
// before with the same slide and folder.
void writeLayers(const SlideRenderer& renderer, const ComposedSlide& composed,
                 const fs::path& folder, const fs::path& root) {
    nlohmann::json manifest = nlohmann::json::array();
    // The slide and the focus index are those checkLayerFiles used, and 1.0 is also what run()
    // passes to render() for the whole slide.
    const std::vector<SliceLayer> layers = renderer.layers(composed, composed.focusIndex(), 1.0);
    for (size_t index = 0; index < layers.size(); ++index) {
        const std::string file = layerFileName(index, layers[index].id);
        OutputFile(folder / file, root).write(layers[index].image);
        manifest.push_back(
            {{"file", file}, {"id", layers[index].id}, {"label", layers[index].label}});
    }
    // The manifest ends with its closing bracket: no final line break.
    std::string text = canonicalJSON(manifest, JSONLayout::pretty);
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    // Written after the images, so the list is stored only once each file it names has been
    // written.
    OutputFile(folder / "layers.json", root).write(text);
    printPath(folder);
}

// One moment of a creative in motion: at --time, else at its poster time.
// The file is named after the moment drawn, within the loop, so that any
// --time gives a short name. The layers of a moment are not written; guides
// never change its name.
void RenderCommand::renderFrame(const Project& project, const fs::path& root,
                                const Subject& subject, const std::string& locale,
                                const ProjectPlaces& places) const {
    // The creative and its motion are read without a test here: run() calls this only when both
    // are present.
    const Creative& creative = *subject.creative;
    const double moment = time ? *time : posterTime(*creative.motion);
    // The same moment names the file and picks the frame, so the two cannot disagree.
    const OutputFile file = renderFile(out, root, subject, locale,
                                       "-" + loopTimeName(*creative.motion, moment) + "s", places);
    const SlideRenderer renderer(DeviceCatalog::shared());
    const CreativeFrame frame =
        MotionRenderer::frame(renderer, project, root, creative, locale, moment, 1.0);
    const Image image = guides ? CreativeGuides::overlay(frame.image, subject.target) : frame.image;
    file.write(image);
    printPath(file.path());
    // Issues are only printed, after the picture is already written; they do not fail the run.
    for (const Issue& issue : frame.composed.issues) {
        printResult(issue.description());
    }
}

// Frames across the loop in one strip; --time does not apply.
void RenderCommand::renderFilmstrip(const Project& project, const fs::path& root,
                                    const Subject& subject, const std::string& locale,
                                    const ProjectPlaces& places) const {
    constexpr std::int64_t frames = 8;
    constexpr std::int64_t width = 2400;
    const OutputFile file = renderFile(out, root, subject, locale, "-filmstrip", places);
    const SlideRenderer renderer(DeviceCatalog::shared());
    // The guides are handed in rather than laid over the result, because the strip holds several
    // frames while the overlay is made for one target's picture.
    const Filmstrip strip = MotionRenderer::filmstrip(renderer, project, root, *subject.creative,
                                                      locale, frames, width, guides);
    file.write(strip.image);
    printPath(file.path());
    for (const Issue& issue : strip.issues) {
        printResult(issue.description());
    }
}

void RenderCommand::run() const {
    // The parser reads numbers with strtold, which also takes "nan", "inf"
    // and "1e400".
    if (time && !std::isfinite(*time)) {
        throw ValidationError("--time needs a finite number of seconds.");
    }
    const fs::path root = projectOption.root();
    const Project base = projectOption.store().load();
    // The subject and the locale are chosen from the look, not from the base, so a variant's own
    // slides and defaults count.
    const Project project = chosenLook(base, variant);
    const Subject subject = chooseSubject(project, slide, target);
    const std::string chosenLocale = cli::chosenLocale(project, locale);
    // The locale also picks captures/<locale>/, so it is checked even when
    // no default name is built.
    FileName::check(chosenLocale, "Locale");
    // What the base needs, every look's pictures and export among it.
    const ProjectPlaces places(base, root);
    // A creative without motion goes on to the still path below, like a slide. --filmstrip has an
    // effect only inside this branch, and so does the moment --time names.
    if (subject.creative && subject.creative->motion) {
        if (filmstrip) {
            renderFilmstrip(project, root, subject, chosenLocale, places);
        } else {
            renderFrame(project, root, subject, chosenLocale, places);
        }
        return;
    }
    // The suffix gives a preview with guides its own default name, so it does not replace the
    // plain render of the same slide.
    const OutputFile file =
        renderFile(out, root, subject, chosenLocale, guides ? "-guides" : "", places);
    const std::optional<fs::path> layersFolder =
        layers ? std::optional(pathArgument(*layers, "--layers")) : std::nullopt;

    const SlideRenderer renderer(DeviceCatalog::shared());
    // Set only with --layers; at the end it also decides whether layers are written.
    std::optional<ComposedSlide> layered;
    if (layersFolder) {
        // Laid out ahead of the render because the layers' ids, and with them the file names to
        // check, are known only from a layout. The result is kept so that writeLayers draws from
        // the very slide that was checked.
        layered = SlideLayoutEngine(renderer.catalog())
                      .layout(project, root, subject.slide, subject.target, chosenLocale);
        checkLayerFiles(*layered, *layersFolder, *layers, root, places);
    }
    // The render is not given the layout made above, so both calls need the same project, subject
    // and locale for the layers to match the picture.
    RenderOutput output =
        renderer.render(project, root, subject.slide, subject.target, chosenLocale, 1.0);
    // Guides go on the whole picture only; the layers are drawn from the layout and carry none.
    Image image = guides ? CreativeGuides::overlay(output.image, subject.target) : output.image;
    file.write(image);
    printPath(file.path());
    for (const Issue& issue : output.report.issues) {
        printResult(issue.description());
    }
    if (layered) {
        writeLayers(renderer, *layered, *layersFolder, root);
    }
}

}  // namespace

void addRenderCommand(CLI::App& root) {
    // Held by a shared pointer because parsing writes into its fields, and the callback reads
    // them, after this function has returned.
    auto command = std::make_shared<RenderCommand>();
    CLI::App& render = addCommand(root, "render", "Render one slide or creative to PNG.");
    command->projectOption.addTo(render);
    render.add_option("-s,--slide", command->slide,
                      "Slide or creative id. Defaults to the first slide.");
    render.add_option("-t,--target", command->target, "Target id, e.g. ios.iphone-6.9.");
    render.add_option("-l,--locale", command->locale,
                      "Locale. Defaults to the project's first locale.");
    render.add_option("-o,--out", command->out, "Output PNG path.");
    render.add_option("--layers", command->layers,
                      "Also write each layer (background, then every element, back to front) as "
                      "a PNG into this folder, with layers.json.");
    render.add_option("--variant", command->variant, "Render this variant instead of the base.");
    render.add_flag("--guides", command->guides,
                    "For a creative: outline its safe area and dim the rest (a preview, never for "
                    "upload).");
    render.add_option("--time", command->time,
                      "For a creative in motion: the moment to render, in seconds. Default: its "
                      "poster frame.");
    render.add_flag("--filmstrip", command->filmstrip,
                    "For a creative in motion: frames across the loop in one image.");
    render.callback([command] { command->run(); });
}

}  // namespace kelto::cli
