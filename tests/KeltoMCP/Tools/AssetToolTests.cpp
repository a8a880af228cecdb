/*
 * Runs the asset_add tool against throwaway packages and compares its answers, its refusals and
 * the files it leaves on disk. Small helpers draw the inputs into a sources folder: plain images,
 * a PDF page, device frames with or without a cut-out screen. Each test then calls the tool
 * through the package bench, either for its content items or for a failure with a kind and
 * message, and looks into the package's assets, assets/frames and fonts folders. Folder listings
 * and file stamps taken around the calls show that a refused call leaves neither a stray file nor
 * a changed one.
 */
#include <cairo-pdf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Drawing/CairoSurface.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"

#include "KeltoMCP/Tools/AssetTool.hpp"
#include "KeltoMCP/Tools/ToolFixtures.hpp"
#include "TestSupport/FontCollection.hpp"
#include "TestSupport/FontFixtures.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::PackageBench;
using testing::projectWith;
using testing::stamp;
using testing::textOf;

// Built on the first call and kept for the rest of the run, so the returned reference stays valid.
// It comes straight from its factory, so these tests do not depend on the tool being registered.
const mcp::KeltoTool& tool() {
    static const mcp::KeltoTool assetAdd = mcp::assetAddTool();
    return assetAdd;
}

// The width and height attributes are what the tool reports for this markup, as "120×40, vector".
// The test also compares the stored file with this string byte for byte.
const std::string svgMarkup = R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="40">)"
                              R"(<rect width="120" height="40" fill="#F60"/></svg>)";

// Returns the path it was given, so a call can stand where a source path is needed. The canvas is
// moved into finish() and cannot be drawn on afterwards.
fs::path writeImage(const fs::path& path, int width, int height, const ImageType& type) {
    Canvas canvas = Images::opaqueContext(width, height);
    canvas.fill(Rect(0, 0, width, height), Color{0.2, 0.5, 0.9, 1});
    Images::write(std::move(canvas).finish(), path, type);
    return path;
}

// A page of 200 × 100 points.
fs::path writePDF(const fs::path& path) {
    // Cairo completes a PDF only when its surface is finished. No call here does that, so the file
    // is whole only after both wrappers have let go at the end of the function; do not read it
    // earlier. The context is declared second and so goes first.
    const CairoSurface surface(cairo_pdf_surface_create(path.c_str(), 200, 100));
    const CairoContext context(cairo_create(surface.get()));
    cairo_rectangle(context.get(), 20, 20, 160, 60);
    cairo_fill(context.get());
    return path;
}

// A 100 × 200 device whose 80 × 180 screen is cut out, or one without a
// cut-out when `opaque`.
fs::path writeFrame(const fs::path& path, bool opaque = false) {
    // Pixels that are not painted stay transparent, and that is what makes the screen.
    Canvas canvas = Images::transparentContext(100, 200);
    const Color body{0.1, 0.1, 0.1, 1};
    if (opaque) {
        canvas.fill(Rect(0, 0, 100, 200), body);
    } else {
        // Four strips 10 wide, at the top, bottom, left and right, leave x 10 to 90 and y 10 to
        // 190 untouched. The center, (50, 100), falls in that gap, while the opaque variant paints
        // over it.
        canvas.fill(Rect(0, 0, 100, 10), body);
        canvas.fill(Rect(0, 190, 100, 10), body);
        canvas.fill(Rect(0, 10, 10, 180), body);
        canvas.fill(Rect(90, 10, 10, 180), body);
    }
    // PNG keeps the alpha channel, without which the cut-out would be lost.
    Images::write(std::move(canvas).finish(), path, ImageType::png());
    return path;
}

// The names in the folder, hidden ones included, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    // A missing folder makes the iterator throw, so a test that expects an empty list also
    // requires the folder to exist.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified. Sorting compares bytes, so capitals come first: "Logo.PNG"
    // stands before "badge.pdf" in the expected lists.
    std::sort(names.begin(), names.end());
    return names;
}

// A package without slides and a separate folder for the files to copy in. Keeping them apart
// means that whatever appears in the package was put there by the tool or by the test itself.
struct AssetBench {
    PackageBench package{projectWith({})};
    testing::TemporaryFolder sources;

    // Only joins the path and creates nothing, so it also serves to check that a file or folder is
    // absent.
    fs::path asset(const std::string& relative) const { return package.root() / relative; }
};

// The cases share one package and run in order, since the last one replaces what the first one
// stored.
TEST(AssetAdd, StoresImagesUnderTheirExactNameWithTheirSize) {
    AssetBench bench;
    const fs::path png = writeImage(bench.sources / "logo.png", 64, 32, ImageType::png());
    const fs::path jpeg = writeImage(bench.sources / "photo.jpg", 30, 20, ImageType::jpeg());
    const fs::path pdf = writePDF(bench.sources / "badge.pdf");
    struct Case {
        json arguments;
        std::string stored;
        std::string size;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {{{"name", "Logo.PNG"}, {"source_path", png.string()}},
         "assets/Logo.PNG",
         "64\u00D732",
         AtomicFile::read(png)},
        {{{"name", "photo.jpeg"}, {"source_path", jpeg.string()}},
         "assets/photo.jpeg",
         "30\u00D720",
         AtomicFile::read(jpeg)},
        {{{"name", "badge.pdf"}, {"source_path", pdf.string()}},
         "assets/badge.pdf",
         "200\u00D7100, vector",
         AtomicFile::read(pdf)},
        {{{"name", "logo.svg"}, {"svg", svgMarkup}},
         "assets/logo.svg",
         "120\u00D740, vector",
         svgMarkup},
        // A second time replaces the file and answers alike.
        {{{"name", "Logo.PNG"}, {"source_path", jpeg.string()}},
         "assets/Logo.PNG",
         "30\u00D720",
         AtomicFile::read(jpeg)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.stored + " " + test.size);
        const std::vector<mcp::ContentItem> items = bench.package.call(tool(), test.arguments);
        // Must be an ASSERT, because the next line reads items[0].
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(textOf(items[0]), "Saved " + test.stored + " (" + test.size +
                                        "). Use \"image\": \"" + test.stored +
                                        "\" in an image element.");
        // Equal bytes show that the file is copied as it is and not encoded again.
        EXPECT_EQ(AtomicFile::read(bench.asset(test.stored)), test.bytes);
    }
    // Five calls leave four names, because Logo.PNG was stored twice. A leftover temporary file
    // would show up here too.
    EXPECT_EQ(namesIn(bench.asset("assets")),
              (std::vector<std::string>{"Logo.PNG", "badge.pdf", "logo.svg", "photo.jpeg"}));
    // Adding assets leaves the project itself alone; using one in a slide is a separate call.
    EXPECT_EQ(bench.package.project(), projectWith({}));
}

// The makesFolder flags pin the order of the checks. A bad name, svg given together with
// source_path, a font from markup and a frame that is no PNG are all refused before assets/ is
// made. Markup under a .png name, no source at all and a missing image file are noticed only after
// that.
TEST(AssetAdd, RefusesWhatItCannotStore) {
    const std::string nameRule =
        "name must be a plain file name ending in .png, .jpg, .heic, .pdf, .svg, .ttf or .otf.";
    struct Case {
        json arguments;
        KeltoError::Kind kind;
        std::string message;  // "<sources>" stands for the sources folder
        bool makesFolder;     // assets/ exists afterwards
    };
    // The explicit length 13 keeps the NUL in the path: nine characters for "<sources>", then the
    // slash, a, NUL and b. Without it the string would end at the a, and the case would no longer
    // carry a NUL.
    const std::vector<Case> cases = {
        {json::object(), KeltoError::Kind::invalid, "asset_add: name is required.", false},
        {{{"name", "a b.png"}}, KeltoError::Kind::invalid, nameRule, false},
        {{{"name", "../logo.png"}}, KeltoError::Kind::invalid, nameRule, false},
        {{{"name", "x.gif"}}, KeltoError::Kind::invalid, nameRule, false},
        {{{"name", ".png"}}, KeltoError::Kind::invalid, nameRule, false},
        {{{"name", "caf\u00E9.png"}}, KeltoError::Kind::invalid, nameRule, false},
        {{{"name", "f.ttf"}, {"svg", svgMarkup}},
         KeltoError::Kind::invalid,
         "Fonts need source_path: a .ttf or .otf file.",
         false},
        {{{"name", "f.jpg"}, {"frame", true}, {"svg", svgMarkup}},
         KeltoError::Kind::invalid,
         "Frames must be PNG images with a transparent screen.",
         false},
        {{{"name", "f.png"}, {"frame", true}, {"svg", svgMarkup}},
         KeltoError::Kind::invalid,
         "Inline markup must be saved with an .svg name.",
         true},
        {{{"name", "f.png"}}, KeltoError::Kind::invalid, "Pass source_path or svg.", true},
        {{{"name", "f.png"}, {"source_path", "<sources>/missing.png"}},
         KeltoError::Kind::notFound,
         "No file at <sources>/missing.png.",
         true},
        {{{"name", "f.otf"}, {"source_path", "<sources>/missing.otf"}},
         KeltoError::Kind::notFound,
         "No file at <sources>/missing.otf.",
         false},
        // One of the two would be passed over while the answer names the
        // file as added: a NUL in the path passed over included.
        {{{"name", "f.svg"}, {"svg", svgMarkup}, {"source_path", "<sources>/logo.svg"}},
         KeltoError::Kind::invalid,
         "Give svg or source_path, not both.",
         false},
        {{{"name", "f.svg"},
          {"svg", svgMarkup},
          {"source_path", std::string("<sources>/a\0b", 13)}},
         KeltoError::Kind::invalid,
         "Give svg or source_path, not both.",
         false},
        {{{"name", "f.ttf"}, {"svg", svgMarkup}, {"source_path", "<sources>/f.ttf"}},
         KeltoError::Kind::invalid,
         "Give svg or source_path, not both.",
         false},
        // A path is repeated short and inert, as every input is.
        {{{"name", "f.png"}, {"source_path", "<sources>/\x1B[2J\u202E\n.png"}},
         KeltoError::Kind::notFound,
         "No file at <sources>/\\u{1B}[2J\\u{202E}\\u{A}.png.",
         true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments.dump());
        // A fresh package for each case, or a folder made by one case would spoil the makesFolder
        // check of the next.
        AssetBench bench;
        // Puts the real folder in place of the first "<sources>" and returns other text unchanged.
        // The argument and the expected message both pass through it, so they name the same path.
        const auto withSources = [&](std::string text) {
            if (const std::size_t at = text.find("<sources>"); at != std::string::npos) {
                // 9 is the length of "<sources>".
                text.replace(at, 9, bench.sources.path().string());
            }
            return text;
        };
        json arguments = test.arguments;
        if (arguments.contains("source_path")) {
            arguments["source_path"] = withSources(arguments["source_path"].get<std::string>());
        }
        const testing::ToolFailure failure = bench.package.failure(tool(), arguments);
        EXPECT_EQ(failure.kind, test.kind);
        EXPECT_EQ(failure.message, withSources(test.message));
        EXPECT_EQ(fs::exists(bench.asset("assets")), test.makesFolder);
        if (test.makesFolder) {
            // With frame set, the folder to look into is assets/frames, which must exist and be
            // empty; otherwise it is assets itself.
            EXPECT_EQ(
                namesIn(bench.asset(arguments.value("frame", false) ? "assets/frames" : "assets")),
                std::vector<std::string>{});
        }
        // Holds for every case, including the font whose source is missing: fonts/ is not made for
        // a file that cannot be copied.
        EXPECT_FALSE(fs::exists(bench.asset("fonts")));
    }
}

// The call gives a project but no name. In an existing package that answers "asset_add: name is
// required.", so the message about the project shows that the package is looked up first. It goes
// through the inner bench to pass a project path of its own.
TEST(AssetAdd, AMissingPackageFailsBeforeTheName) {
    AssetBench bench;
    const fs::path missing = bench.package.bench().working() / "Gone.kelto";
    const testing::ToolFailure failure =
        bench.package.bench().failure(tool(), {{"project", missing.string()}});
    EXPECT_EQ(failure.message, "No project at " + missing.string() +
                                   ". Create one with "
                                   "project_create.");
}

// Copying a file onto itself could truncate or replace it, so the stamp has to be the same after
// the call.
TEST(AssetAdd, ASourceThatIsTheDestinationIsMeasuredWhereItIs) {
    AssetBench bench;
    fs::create_directories(bench.asset("assets"));
    const fs::path logo = writeImage(bench.asset("assets/logo.png"), 16, 8, ImageType::png());
    const testing::FileStamp before = stamp(logo);
    EXPECT_EQ(textOf(bench.package.call(tool(),
                                        {{"name", "logo.png"}, {"source_path", logo.string()}})[0]),
              "Saved assets/logo.png (16\u00D78). Use \"image\": \"assets/logo.png\" in an image "
              "element.");
    EXPECT_EQ(stamp(logo), before);

    // Even when it does not read, it is the user's file: it stays.
    AtomicFile::write(bench.asset("assets/notes.png"), "notes");
    // Clearing away a destination that failed its check would delete the user's only copy here.
    EXPECT_EQ(bench.package
                  .failure(tool(), {{"name", "notes.png"},
                                    {"source_path", bench.asset("assets/notes.png").string()}})
                  .message,
              "notes.png isn't a readable image.");
    EXPECT_EQ(AtomicFile::read(bench.asset("assets/notes.png")), "notes");
}

// Opening a FIFO for reading waits for a writer, and /dev/zero never ends, so a tool that read
// before checking the file type would hang this test. Both names are tried because images and
// fonts are stored in different folders.
TEST(AssetAdd, ASourceThatIsNoRegularFileIsRefusedAtOnce) {
    AssetBench bench;
    const fs::path fifo = bench.sources / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& source : {fifo, bench.sources.path(), fs::path("/dev/zero")}) {
        for (const std::string name : {"x.png", "x.ttf"}) {
            SCOPED_TRACE(source.string() + " as " + name);
            const testing::ToolFailure failure =
                bench.package.failure(tool(), {{"name", name}, {"source_path", source.string()}});
            EXPECT_EQ(failure.kind, KeltoError::Kind::invalid);
            EXPECT_EQ(failure.message, "Not a regular file: " + source.string());
        }
    }
    // The image attempts did create assets/, but left nothing in it.
    EXPECT_EQ(namesIn(bench.asset("assets")), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(bench.asset("fonts/x.ttf")));
}

// Two good assets are stored first, then three calls try to replace them and fail for different
// reasons: an unreadable image, markup under a .png name, and a frame with an opaque center.
TEST(AssetAdd, AFileThatFailsItsCheckLeavesTheEarlierAssetAsItWas) {
    AssetBench bench;
    const fs::path notes = bench.sources / "notes.txt";
    AtomicFile::write(notes, "plain text");
    writeImage(bench.sources / "x.png", 20, 10, ImageType::png());
    bench.package.call(tool(),
                       {{"name", "x.png"}, {"source_path", (bench.sources / "x.png").string()}});
    writeFrame(bench.sources / "phone.png");
    bench.package.call(tool(), {{"name", "phone.png"},
                                {"frame", true},
                                {"source_path", (bench.sources / "phone.png").string()}});
    // Taken after the good calls and before the failing ones, so any rewrite in between shows,
    // even one with the same bytes.
    const testing::FileStamp image = stamp(bench.asset("assets/x.png"));
    const testing::FileStamp frame = stamp(bench.asset("assets/frames/phone.png"));

    EXPECT_EQ(
        bench.package.failure(tool(), {{"name", "x.png"}, {"source_path", notes.string()}}).message,
        "x.png isn't a readable image.");
    EXPECT_EQ(bench.package.failure(tool(), {{"name", "x.png"}, {"svg", svgMarkup}}).message,
              "Inline markup must be saved with an .svg name.");
    EXPECT_EQ(
        bench.package
            .failure(tool(),
                     {{"name", "phone.png"},
                      {"frame", true},
                      {"source_path", writeFrame(bench.sources / "solid.png", true).string()}})
            .message,
        "The frame image needs a transparent screen: the pixel at its center is opaque. Export "
        "the PNG with the screen cut out.");

    EXPECT_EQ(stamp(bench.asset("assets/x.png")), image);
    EXPECT_EQ(stamp(bench.asset("assets/frames/phone.png")), frame);
    // No pending file is left behind.
    EXPECT_EQ(namesIn(bench.asset("assets")), (std::vector<std::string>{"frames", "x.png"}));
    EXPECT_EQ(namesIn(bench.asset("assets/frames")), std::vector<std::string>{"phone.png"});
}

// Both folders of the package are links to the same outside folder, made before the first call so
// that the tool finds them already in place.
TEST(AssetAdd, NeverWritesThroughALinkOutOfThePackage) {
    AssetBench bench;
    const fs::path elsewhere = bench.sources / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, bench.asset("fonts"));
    fs::create_directory_symlink(elsewhere, bench.asset("assets"));
    const fs::path png = writeImage(bench.sources / "logo.png", 4, 4, ImageType::png());
    for (const auto& [name, folder] : {std::pair{"logo.png", "assets"}, {"inter.otf", "fonts"}}) {
        SCOPED_TRACE(name);
        // The pair deduces to plain character pointers, so folder is turned into a string to
        // compare its text and not its address.
        const fs::path source =
            std::string(folder) == "fonts" ? testing::interFolder / "Inter-Bold.otf" : png;
        EXPECT_EQ(bench.package.failure(tool(), {{"name", name}, {"source_path", source.string()}})
                      .message,
                  bench.asset(folder).string() + " leads outside " + bench.package.root().string() +
                      " (to " + elsewhere.string() +
                      "). Kelto writes the files it names only inside the package.");
    }
    // One check covers both calls, since both links lead here; a temporary file would fail it as
    // well.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// The reported screen is the gap writeFrame leaves: 100 less 10 on each side is 80, and 200 less
// 10 at top and bottom is 180. Its corners are square, hence radius 0.
TEST(AssetAdd, AFrameAnswersWithItsScreen) {
    AssetBench bench;
    const fs::path phone = writeFrame(bench.sources / "phone.png");
    EXPECT_EQ(
        textOf(bench.package.call(
            tool(), {{"name", "Phone.png"}, {"frame", true}, {"source_path", phone.string()}})[0]),
        "Saved assets/frames/Phone.png: screen 80\u00D7180 px, corner radius 0 px. Use "
        "\"frame\": \"assets/frames/Phone.png\" on a device (or in "
        "device.platforms.ios/android). Captures should match the screen's aspect.");
    EXPECT_EQ(AtomicFile::read(bench.asset("assets/frames/Phone.png")), AtomicFile::read(phone));
    // "frame" is only ever the boolean: the text "true" is refused, and
    // nothing is saved.
    EXPECT_EQ(
        bench.package
            .failure(tool(),
                     {{"name", "phone.png"}, {"frame", "true"}, {"source_path", phone.string()}})
            .message,
        "asset_add: frame is invalid: the text true, not a boolean (true or false).");
    // This is where the picture would land if the text were read as false and the frame taken for
    // an ordinary image.
    EXPECT_FALSE(fs::exists(bench.asset("assets/phone.png")));
}

// The ending of the name sends the file to fonts/, even with frame set to true as in the first
// call.
TEST(AssetAdd, AFontAnswersWithItsFamilyAndStyles) {
    AssetBench bench;
    const std::string regular = AtomicFile::read(testing::interFolder / "Inter-Regular.otf");
    const std::string bold = AtomicFile::read(testing::interFolder / "Inter-Bold.otf");
    const fs::path pair = bench.sources / "pair.ttc";
    // One file holding two fonts, so the answer has to name both styles. It is saved under an .OTF
    // name, which the tool accepts in capitals too.
    AtomicFile::write(pair, testing::fontCollection({regular, bold}));
    const auto answer = [](const std::string& name, const std::string& styles) {
        return "Saved fonts/" + name + ": family \"Inter\" (" + styles +
               "). Use it as \"fontFamily\": \"Inter\" in the theme, in theme.textStyles.<role>, "
               "a slide's textStyles, or an element's style.";
    };
    EXPECT_EQ(textOf(bench.package.call(
                  tool(), {{"name", "inter.otf"},
                           {"source_path", (testing::interFolder / "Inter-Bold.otf").string()},
                           {"frame", true}})[0]),
              answer("inter.otf", "Bold"));
    EXPECT_EQ(AtomicFile::read(bench.asset("fonts/inter.otf")), bold);
    EXPECT_EQ(textOf(bench.package.call(tool(),
                                        {{"name", "pair.OTF"}, {"source_path", pair.string()}})[0]),
              answer("pair.OTF", "Regular, Bold"));

    const fs::path notes = bench.sources / "readme.txt";
    AtomicFile::write(notes, "plain text");
    // A font refusal names the source file, readme.txt, where the image refusal names the asset
    // being saved, such as x.png.
    EXPECT_EQ(
        bench.package.failure(tool(), {{"name", "x.ttf"}, {"source_path", notes.string()}}).message,
        "readme.txt isn't a readable font.");
    // The refused x.ttf left nothing behind, not even a hidden file.
    EXPECT_EQ(namesIn(bench.asset("fonts")), (std::vector<std::string>{"inter.otf", "pair.OTF"}));
}

}  // namespace
}  // namespace kelto
