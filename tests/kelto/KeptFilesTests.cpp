#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Store/ProjectLock.hpp"

#include "PackageLinks.hpp"

// What a command that writes a file never writes over, however the file is
// named: the files Kelto keeps for itself in any package, the package's
// .gitignore and the editor's demo files, the pictures the project draws
// from, and what the user brought into a package's captures, assets and
// fonts.
namespace kelto::links {
namespace {

using testing::contents;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Spelt as a command line names it: PKG the package's folder, LINK a link
// to it beside it, FILE the file's path in the package.
struct Spelling {
    std::string name;
    std::string out;
    std::string workingFolder;  // relative to the test's folder
};

const std::vector<Spelling> spellings = {
    {"as named", "PKG/FILE", ""},
    {"through the package's link", "LINK/FILE", ""},
    {"through a link to the package's parent", "alias/PKG/FILE", ""},
    {"climbing out of a folder of it", "PKG/renders/../FILE", ""},
    {"from the package's own folder", "FILE", "PKG"},
    {"from the package entered through its link", "FILE", "LINK"},
    // Only for a file that is there: a link to nothing is replaced itself.
    {"through a link of the user's to the file", "mine", ""},
};

// Another package under a plain name and bind-mounted there, which no name
// tells from a plain folder; walked apart from the other spellings, where a
// mount namespace can be made.
const Spelling bindMount = {"through a bind mount of it under a plain name", "mounted/FILE", ""};

// The link beside each package: for the plain-named one, a link named as a
// package is.
std::string linkTo(const std::string& package) {
    return package == "MyApp" ? "X.kelto" : "Link-" + package;
}

std::string spelt(std::string text, const std::string& package, const std::string& file) {
    const std::vector<std::pair<std::string, std::string>> words = {
        {"PKG", package}, {"LINK", linkTo(package)}, {"FILE", file}};
    for (const auto& [word, value] : words) {
        if (const auto at = text.find(word); at != std::string::npos) {
            text.replace(at, word.size(), value);
        }
    }
    return text;
}

struct Command {
    std::string name;
    std::vector<std::string> (*arguments)(const std::string& project, const std::string& out);
    bool namesAFolder = false;  // --layers: the layers' files take fixed names in it
};

const std::vector<Command> commands = {
    {"render",
     [](const std::string& project, const std::string& out) -> std::vector<std::string> {
         return {"render", "-p", project, "-s", "one", "-o", out};
     }},
    {"render --filmstrip",
     [](const std::string& project, const std::string& out) -> std::vector<std::string> {
         return {"render", "-p", project, "-s", "moving", "--filmstrip", "-o", out};
     }},
    {"render --layers",
     [](const std::string& project, const std::string& out) -> std::vector<std::string> {
         return {"render", "-p", project, "-s", "one", "--layers", out};
     },
     true},
    {"overview",
     [](const std::string& project, const std::string& out) -> std::vector<std::string> {
         return {"overview", "-p", project, "-o", out};
     }},
    {"video",
     [](const std::string& project, const std::string& out) -> std::vector<std::string> {
         return {"video", "-p", project, "-c", "moving", "-o", out};
     }},
};

bool isLayerFile(const fs::path& file) {
    return file.filename() == "layers.json" || file.filename() == "00-background.png";
}

std::string smallPNG(int width, int height) {
    Canvas canvas = Images::opaqueContext(width, height);
    canvas.fill(Rect(0, 0, width, height), Color{0.2, 0.5, 0.8, 1});
    const std::vector<std::uint8_t> bytes =
        Images::encode(std::move(canvas).finish(), ImageType::png(), 1);
    return {bytes.begin(), bytes.end()};
}

// What a refusal must leave as it was: a file of a package, and what the
// refusal calls it.
struct Kept {
    std::string package;
    std::string file;  // relative to the package
    bool present = true;
    std::string kind;  // what the refusal calls it
    // Walked by every spelling; a rule whose spelling another row walks is
    // named as it is.
    bool everySpelling = true;
};

const std::string keeps = ", which Kelto keeps for itself";
const std::string unreadable = "whose project.json Kelto cannot read to tell which files it needs";
// {package}: the package's folder as the file's real way reaches it.
const std::string theirs = "a picture the project in {package} shows";

std::string namingPackage(std::string kind, const fs::path& reached) {
    if (const auto at = kind.find("{package}"); at != std::string::npos) {
        kind.replace(at, std::string_view("{package}").size(), fs::canonical(reached).string());
    }
    return kind;
}

const std::vector<Kept> kept = {
    {"Shop.kelto", "project.json", true, keeps},
    {"Shop.kelto", ".activity.jsonl", true, keeps},
    {"Shop.kelto", "exports/.kelto-export.json", true, keeps},
    {"Shop.kelto", "captures/en-US/home.png", true, "a picture the project shows"},
    {"Shop.kelto", "captures/de-DE/home.png", false, "a picture the project shows"},
    {"Shop.kelto", "assets/logo.png", true, "a picture the project shows"},
    {"Shop.kelto", "art/00-background.png", true, "a picture the project shows"},
    {"Shop.kelto", "captures/en-US/layers.json", true, "in the package's captures"},
    {"Shop.kelto", "assets/00-background.png", true, "in the package's assets"},
    {"Shop.kelto", "fonts/Brand.ttf", true, "in the package's fonts"},
    {"Shop.kelto", ".gitignore", true, "the package's .gitignore"},
    {"Shop.kelto", ".demo-actions.jsonl", true, "demo mode"},
    {"Shop.kelto", ".demo-report.json", true, "demo mode"},
    {"Shop.kelto", "renders", false, "where the package keeps its folder renders/"},
    {"Shop.kelto", "captures/de-DE", false, "the folder of a picture the project shows"},
    {"Shop.kelto", "exports/android", false, "where an export makes its folder exports/android/"},
    {"Shop.kelto", "exports/fastlane/screenshots", false,
     "where an export makes its folder exports/fastlane/screenshots/"},
    {"Shop.kelto", "exports/variants/bold", false,
     "where an export makes its folder exports/variants/bold/"},
    {"Other.kelto", "project.json", true, keeps},
    {"Other.kelto", ".activity.jsonl", true, keeps},
    {"Other.kelto", ".gitignore", true, "the package's .gitignore"},
    {"Other.kelto", "captures/en-US/layers.json", true, "in the package's captures"},
    {"Other.kelto", "assets/00-background.png", true, "in the package's assets"},
    {"Other.kelto", "exports", false, "where the package keeps its folder exports/"},
    {"Other.kelto", "notes/layers.json", true, unreadable},
    {"MyApp", "project.json", true, keeps},
    {"MyApp", "shots/en-US/home.png", true, theirs},
    {"MyApp", "shots/de-DE/home.png", false, theirs},
    {"MyApp", "bg/00-background.png", true, theirs},
    {"MyApp", "exports/ios", false, "where an export makes its folder exports/ios/"},
    {"MyApp", "exports/variants/warm", false,
     "where an export makes its folder exports/variants/warm/"},
    {"Upper.KELTO", "project.json", true, keeps},
    {"Upper.KELTO", "bg/00-background.png", true, theirs},
    {"Upper.KELTO", "assets/00-background.png", true, "in the package's assets"},
    // A project.json Kelto cannot read, and so cannot tell from one of its
    // own gone wrong: a FIFO, a device, not JSON, too large to read, a
    // project with errors whose members are Kelto's.
    {"Piped", "docs/shot.png", true, unreadable, false},
    {"Device", "docs/shot.png", true, unreadable, false},
    {"Garbled", "docs/shot.png", true, unreadable, false},
    {"Huge", "docs/shot.png", true, unreadable, false},
    {"Mending", "docs/shot.png", true, unreadable, false},
    {"Mending", "assets/00-background.png", true, "in the package's assets", false},
};

// The packages whose project.json Kelto cannot read, by name.
const std::vector<std::string> unreadablePackages = {"Piped", "Device", "Garbled", "Huge",
                                                     "Mending"};

// Repositories of other tools that hold a package, each with a project.json
// of its own at the folder named: a web app's (Node), an Nx app's and a
// .NET app's.
struct Repository {
    std::string folder;  // of the other tool's project.json
    std::string json;
    std::string package;  // the package inside it
};

const std::vector<Repository> repositories = {
    {"node-app", R"({"name": "my-web-app", "version": "1.2.0"})", "node-app/store/App.kelto"},
    {"nx-repo/apps/web",
     R"({"name": "web", "$schema": "../../node_modules/nx/schemas/project-schema.json",
     "sourceRoot": "apps/web/src", "projectType": "application", "tags": [],
     "targets": {"build": {"executor": "@nx/vite:build", "outputs": ["{options.outputPath}"],
     "options": {"outputPath": "dist/apps/web"}}, "serve": {"executor": "@nx/vite:dev-server",
     "options": {"buildTarget": "web:build"}}}})",
     "nx-repo/apps/web/App.kelto"},
    {"dotnet-app",
     R"({"version": "1.0.0-*", "buildOptions": {"emitEntryPoint": true},
     "dependencies": {"Microsoft.NETCore.App": {"type": "platform", "version": "1.0.1"}},
     "frameworks": {"netcoreapp1.0": {"imports": "dnxcore50"}}})",
     "dotnet-app/App.kelto"},
};

// Shop.kelto in two locales, whose slide shows captures/{locale}/home.png
// (there for en-US, not yet for de-DE) and assets/logo.png, and whose look
// "bold" alone shows art/00-background.png; beside it Other.kelto, another
// package, which need not even load, and two that do under names no
// package is known by: MyApp, whose slide shows shots/{locale}/home.png
// and bg/00-background.png and which has the look "warm", and Upper.KELTO,
// as project_create makes one named so.
class KeptFileTest : public PackageLinkTest {
protected:
    void makePackages() const {
        for (const char* made :
             {"Shop.kelto", "Other.kelto", "MyApp", "Upper.KELTO", "alias", "Link-Shop.kelto",
              "Link-Other.kelto", "X.kelto", "Link-Upper.KELTO", "mounted", "mine", "cache",
              "locks", "Album", "shared", "node-app", "nx-repo", "dotnet-app"}) {
            fs::remove_all(folder / made);
        }
        for (const std::string& name : unreadablePackages) {
            fs::remove_all(folder / name);
            fs::remove(folder / linkTo(name));
        }
        writeShop(package);
        writeText(package / ".activity.jsonl", "{}\n");
        writeText(package / ".gitignore", "renders/\nexports/\n.activity.jsonl\n");
        writeText(package / ".demo-actions.jsonl", "{\"action\": \"report\"}\n");
        writeText(package / ".demo-report.json", "{}");
        writeText(package / "exports/.kelto-export.json", R"({"files": []})");
        writeText(package / "captures/en-US/layers.json", "a capture's notes");
        writeText(package / "assets/00-background.png", picture);
        writeText(package / "fonts/Brand.ttf", "a font of the user's");
        const fs::path other = folder / "Other.kelto";
        writeText(other / "project.json", "{\"appName\": \"Other\"}");
        writeText(other / ".activity.jsonl", "{}\n");
        writeText(other / ".gitignore", "renders/\n");
        writeText(other / "captures/en-US/layers.json", "another package's notes");
        writeText(other / "assets/00-background.png", picture);
        writeText(other / "notes/layers.json", "notes kept beside a project being mended");
        for (const char* name : {"MyApp", "Upper.KELTO"}) {
            const fs::path plain = folder / name;
            writeText(plain / "project.json", plainJSON());
            writeText(plain / ".gitignore", "renders/\n");
            writeText(plain / "shots/en-US/home.png", capture);
            writeText(plain / "bg/00-background.png", picture);
            writeText(plain / "assets/00-background.png", picture);
            writeText(plain / "fonts/Brand.ttf", "a font of the user's");
        }
        makeUnreadablePackages();
        makeAlbum();
        for (const Repository& repository : repositories) {
            writeText(folder / repository.folder / "project.json", repository.json);
            writeText(folder / repository.folder / "assets/00-background.png", picture);
            writeShop(folder / repository.package);
        }
        writeText(lock, "");
        fs::create_symlink(folder.path(), folder / "alias");
        for (const char* linked : {"Shop.kelto", "Other.kelto", "MyApp", "Upper.KELTO"}) {
            fs::create_symlink(linked, folder / linkTo(linked));
        }
        for (const std::string& linked : unreadablePackages) {
            fs::create_symlink(linked, folder / linkTo(linked));
        }
        fs::create_symlink(lock.parent_path(), folder / "locks");
        fs::create_directory(folder / "mounted");
    }

    // Shop's project and the pictures it shows that are there.
    void writeShop(const fs::path& at) const {
        writeText(at / "project.json", shopJSON());
        writeText(at / "captures/en-US/home.png", capture);
        writeText(at / "assets/logo.png", picture);
        writeText(at / "art/00-background.png", picture);
    }

    // Each with docs/shot.png, a file of the user's, and a file in assets.
    void makeUnreadablePackages() const {
        for (const std::string& name : unreadablePackages) {
            writeText(folder / name / "docs/shot.png", picture);
            writeText(folder / name / "assets/00-background.png", picture);
        }
        const fs::path piped = folder / "Piped/project.json";
        ASSERT_EQ(mkfifo(piped.c_str(), 0600), 0);
        fs::create_symlink("/dev/zero", folder / "Device/project.json");
        writeText(folder / "Garbled/project.json", "appName = Mine\n");
        // Sparse: too large to read, yet taking no room.
        writeText(folder / "Huge/project.json", R"({"appName": "Mine", "slides": [)");
        fs::resize_file(folder / "Huge/project.json", AtomicFile::defaultReadLimit + 1);
        // Kelto's by its name and schema, with targets as no project has them.
        writeText(folder / "Mending/project.json",
                  R"({"appName": "Mine", "schemaVersion": 5, "targets": {"build": {}}})");
    }

    // Album, whose pictures lie outside it in shared/: its screenshots
    // through its link shots/ and its logo by an absolute path through its
    // link art/, both to folders of shared/, and its background named
    // ../shared/00-background.png. Album has Shop's ids, so that every
    // command runs on it too.
    void makeAlbum() const {
        writeText(folder / "shared/shots/en-US/home.png", capture);
        writeText(folder / "shared/art/logo.png", picture);
        writeText(folder / "shared/00-background.png", picture);
        const fs::path album = folder / "Album";
        std::string json = shopJSON();
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"captures/{locale}/home.png", "shots/{locale}/home.png"},
                 {"assets/logo.png", (album / "art/logo.png").string()},
                 {"art/00-background.png", "../shared/00-background.png"}}) {
            json.replace(json.find(from), from.size(), to);
        }
        writeText(album / "project.json", json);
        fs::create_symlink("../shared/shots", album / "shots");
        fs::create_symlink("../shared/art", album / "art");
    }

    static std::string plainJSON() {
        return R"({"appName": "Mine", "locales": ["en-US", "de-DE"], "schemaVersion": 5, )" +
               testing::themeField + R"("slides": [{"archetype": "hero", "background":
               {"image": "bg/00-background.png"}, "device": {"screenshot":
               "shots/{locale}/home.png"}, "headline": {"en-US": "Plan"}, "id": "one"}],
               "targets": ["ios.iphone-6.9"], "variants": [{"id": "warm", "patch": {"theme":
               {"accent": "#D82E49"}}}]})";
    }

    static std::string shopJSON() {
        return R"({"appName": "Shop", "locales": ["en-US", "de-DE"], "schemaVersion": 5, )" +
               testing::themeField + R"("creatives": [)" + movingCreative.substr(1) +
               R"(], "slides": [{"archetype": "hero", "device": {"screenshot":
               "captures/{locale}/home.png"}, "elements": [{"id": "logo", "kind": "image",
               "image": "assets/logo.png"}], "headline": {"en-US": "Plan your day"}, "id": "one"}],
               "targets": ["play.phone"], "variants": [{"id": "bold", "patch": {"theme":
               {"background": {"image": "art/00-background.png"}}}}]})";
    }

    // Run in a mount namespace of its own, with `mounted` the package
    // bind-mounted there, when `mountedPackage` is given.
    // `project` the package's folder, Shop.kelto unless given.
    ProgramRun run(const Command& command, const std::string& out, const std::string& workingFolder,
                   const std::optional<fs::path>& mountedPackage = std::nullopt,
                   const std::optional<fs::path>& project = std::nullopt) const {
        const testing::ProgramRunOptions options{
            .workingFolder = folder / workingFolder,
            .environment = {{"XDG_CACHE_HOME", (folder / "cache").string()}}};
        if (!mountedPackage) {
            return testing::runProgram(testing::keltoProgram(),
                                       command.arguments(project.value_or(package).string(), out),
                                       options);
        }
        std::vector<std::string> arguments = {"--map-root-user",
                                              "--mount",
                                              "sh",
                                              "-c",
                                              R"(mount --bind "$1" "$2" && shift 2 && exec "$@")",
                                              "sh",
                                              mountedPackage->string(),
                                              (folder / "mounted").string(),
                                              testing::keltoProgram().string()};
        for (std::string& argument : command.arguments(package.string(), out)) {
            arguments.push_back(std::move(argument));
        }
        return testing::runProgram(unshare, arguments, options);
    }

    // Whether the system lets the test make a mount namespace.
    bool canMount() const {
        return fs::exists(unshare) &&
               testing::runProgram(unshare, {"--map-root-user", "--mount", "true"},
                                   {.workingFolder = folder.path()})
                       .exitCode == 0;
    }

    // The command refuses the output, which leads to `file`, before
    // anything is drawn, with a sentence that names what the file is and
    // says to pick another name; the file stays as it was.
    void expectRefused(const Command& command, const std::string& trace, const fs::path& file,
                       const std::string& out, const std::string& workingFolder,
                       const std::string& kind,
                       const std::optional<fs::path>& mountedPackage = std::nullopt,
                       const std::optional<fs::path>& project = std::nullopt) const {
        SCOPED_TRACE(command.name + " over " + trace);
        const bool present = fs::exists(fs::symlink_status(file));
        const std::string before = present ? contents(file) : "";

        const ProgramRun run = this->run(command, out, workingFolder, mountedPackage, project);

        EXPECT_EQ(run.exitCode, 1) << run.standardOutput;
        EXPECT_THAT(run.standardError, StartsWith("Error: "));
        EXPECT_THAT(run.standardError,
                    HasSubstr(kind + ": pick another name for the file to write.\n"));
        if (present) {
            EXPECT_EQ(contents(file), before);
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
        }
        EXPECT_FALSE(fs::exists(project.value_or(package) / "renders"));
    }

    // The output that leads to the row's file, spelt so; for --layers, its
    // folder.
    static std::string outFor(const Command& command, const Spelling& spelling, const Kept& row) {
        return spelt(spelling.out, row.package,
                     command.namesAFolder ? fs::path(row.file).parent_path().string() : row.file);
    }

    const fs::path unshare = "/usr/bin/unshare";

    // The lock lies in a caches folder of the test's own; only its name is
    // asked here.
    fs::path lock = folder / "cache/kelto/locks" / ProjectLock::lockFile(package).filename();
    std::string capture = smallPNG(108, 240);
    std::string picture = smallPNG(16, 16);
};

// No command writes over a file that a package needs, by any spelling that
// leads there: the project's file, its activity log, an export's manifest
// and the lock, which Kelto keeps for itself; the package's .gitignore and
// the editor's demo files; every picture the project draws, for each of its
// locales and looks, there or not yet; a file there already in captures,
// assets or fonts; and a file named as a folder of the package or of its
// export. So of another package as well, known by its project.json
// whatever its name or the case of it, and, where its project does not
// load, every file it holds. Each is refused before anything is drawn with
// a sentence that says to pick another name, and the package stays as it
// was.
TEST_F(KeptFileTest, NoCommandWritesOverAFileAPackageNeeds) {
    for (const Command& command : commands) {
        for (const Kept& each : kept) {
            if (command.namesAFolder && !isLayerFile(each.file)) {
                continue;
            }
            // Each spelling leads to one place whatever lies there. Under the
            // address sanitizer, where every run of the program costs seconds,
            // they are walked for a file of each package's own, of another
            // package's and of the project's pictures, and every other file
            // is named as it is.
            bool everySpelling = each.everySpelling;
#ifdef __SANITIZE_ADDRESS__
            everySpelling = each.file == "project.json" || each.file == "captures/en-US/home.png";
#endif
            for (const Spelling& spelling : spellings) {
                if (spelling.out == "mine" && !each.present) {
                    continue;
                }
                if (!everySpelling && &spelling != &spellings.front()) {
                    continue;
                }
                makePackages();
                const fs::path file = folder / each.package / each.file;
                const std::string out = outFor(command, spelling, each);
                if (out == "mine") {
                    fs::create_symlink(command.namesAFolder ? file.parent_path() : file,
                                       folder / "mine");
                }
                expectRefused(command, each.package + "/" + each.file + ", " + spelling.name, file,
                              out, spelt(spelling.workingFolder, each.package, each.file),
                              namingPackage(each.kind, folder / each.package));
            }
        }
        if (command.namesAFolder) {
            continue;
        }
        for (const auto& [name, out] : std::vector<std::pair<std::string, std::string>>{
                 {"as named", lock.string()},
                 {"through a link to its folder", "locks/" + lock.filename().string()},
                 {"through a link of the user's to the file", "mine"}}) {
            makePackages();
            if (out == "mine") {
                fs::create_symlink(lock, folder / "mine");
            }
            expectRefused(
                command, "the lock, " + name, lock, out, "",
                "in the folder of the locks by which Kelto's programs take turns" + keeps);
        }
    }
}

// Another package bind-mounted under a plain name is a package still: its
// project.json tells it, and its files are kept as by their own names. Run
// in a mount namespace of its own, where the system lets the test make one.
TEST_F(KeptFileTest, AnotherPackageBindMountedUnderAPlainNameKeepsItsFiles) {
    if (!canMount()) {
        GTEST_SKIP() << "no mount namespace can be made here";
    }
    for (const Command& command : commands) {
        for (const Kept& each : kept) {
            if (each.package == "Shop.kelto" || !each.everySpelling ||
                (command.namesAFolder && !isLayerFile(each.file))) {
                continue;
            }
#ifdef __SANITIZE_ADDRESS__
            if (each.file != "project.json") {
                continue;
            }
#endif
            makePackages();
            const fs::path file = folder / each.package / each.file;
            expectRefused(command, each.package + "/" + each.file + ", " + bindMount.name, file,
                          outFor(command, bindMount, each), "",
                          namingPackage(each.kind, folder / "mounted"), folder / each.package);
        }
    }
}

// A picture another package shows outside its folder is kept from an
// output named through that package however the command's own package
// lies: through a link of the package's, climbing out of its folder, by the
// absolute path the project names. Refused as the package's own command
// refuses it.
TEST_F(KeptFileTest, APictureAnotherPackageShowsIsKeptWhenNamedThroughIt) {
    struct Row {
        std::string name;
        std::string out;   // relative to the test's folder, but for ABS
        std::string file;  // where it leads, relative to the test's folder
    };
    const std::vector<Row> rows = {
        {"its screenshot through its link", "Album/shots/en-US/home.png",
         "shared/shots/en-US/home.png"},
        {"a screenshot not yet there through its link", "Album/shots/de-DE/home.png",
         "shared/shots/de-DE/home.png"},
        {"its background climbing out of its folder", "Album/../shared/00-background.png",
         "shared/00-background.png"},
        {"its logo by the absolute path it shows", "ABS/Album/art/logo.png", "shared/art/logo.png"},
    };
    const fs::path album = folder / "Album";
    for (const Command& command : commands) {
        for (const Row& row : rows) {
            if (command.namesAFolder && !isLayerFile(row.file)) {
                continue;
            }
            std::string out =
                row.out.starts_with("ABS/") ? (folder / row.out.substr(4)).string() : row.out;
            if (command.namesAFolder) {
                out = fs::path(out).parent_path().string();
            }
            for (const bool own : {false, true}) {
                makePackages();
                expectRefused(command, row.name + (own ? ", with -p Album" : ""), folder / row.file,
                              out, "",
                              own ? "a picture the project shows" : namingPackage(theirs, album),
                              std::nullopt, own ? std::optional(album) : std::nullopt);
            }
        }
    }
}

// What an output may replace: in a package, an earlier render or export, a
// file of a name Kelto keeps that lies elsewhere in the package, and, in
// captures and assets, a name not yet there; in a repository whose
// project.json is another tool's (a web app's, an Nx app's, a .NET app's),
// any file, beside the package or in it; a picture a package shows from
// outside every package, named by a path outside every package. Each is
// written, and written again.
TEST_F(KeptFileTest, AnEarlierRenderOrExportAndANewNameAreWritten) {
    struct Written {
        std::string project;  // the package's folder, relative to the test's folder
        std::string file;     // relative to the test's folder
        // Once there, a file in captures or assets is the user's.
        bool again = true;
    };
    const std::vector<Written> written = {
        {"Shop.kelto", "Shop.kelto/renders/earlier.png"},
        {"Shop.kelto", "Shop.kelto/renders/project.json"},
        {"Shop.kelto", "Shop.kelto/exports/android/play.phone/en-US/01-one.png"},
        {"Shop.kelto", "Shop.kelto/captures/en-US/new.png", false},
        {"Shop.kelto", "Shop.kelto/assets/new/00-background.png", false},
        {"Shop.kelto", "Shop.kelto/renders/layers/layers.json"},
        {"node-app/store/App.kelto", "node-app/docs/shot.png"},
        {"node-app/store/App.kelto", "node-app/assets/00-background.png"},
        {"node-app/store/App.kelto", "node-app/store/shot.png"},
        {"node-app/store/App.kelto", "node-app/store/App.kelto/docs/shot.png"},
        {"nx-repo/apps/web/App.kelto", "nx-repo/apps/web/src/assets/00-background.png"},
        {"nx-repo/apps/web/App.kelto", "nx-repo/apps/web/shot.png"},
        {"nx-repo/apps/web/App.kelto", "nx-repo/apps/web/App.kelto/docs/shot.png"},
        {"dotnet-app/App.kelto", "dotnet-app/docs/shot.png"},
        {"dotnet-app/App.kelto", "dotnet-app/shot.png"},
        {"dotnet-app/App.kelto", "dotnet-app/App.kelto/docs/shot.png"},
        {"Shop.kelto", "shared/00-background.png"},
    };
    for (const Command& command : commands) {
        for (const Written& each : written) {
            if (command.namesAFolder && !isLayerFile(each.file)) {
                continue;
            }
#ifdef __SANITIZE_ADDRESS__
            // Where every run of the program costs seconds, the repositories'
            // rows are written by render alone: the rule is the same for each.
            if (each.project != "Shop.kelto" && command.name != "render") {
                continue;
            }
#endif
            SCOPED_TRACE(command.name + " over " + each.file);
            makePackages();
            const fs::path file = folder / each.file;
            if (each.file.starts_with("Shop.kelto/renders/") ||
                each.file.starts_with("Shop.kelto/exports/")) {
                writeText(file, "earlier");
            }
            const std::string out =
                command.namesAFolder ? fs::path(each.file).parent_path().string() : each.file;
            // Written again: the first write must leave nothing that makes
            // the place another package's.
            for (int time = 1; time <= (each.again ? 2 : 1); ++time) {
                SCOPED_TRACE(time == 1 ? "first" : "again");
                const ProgramRun run =
                    this->run(command, out, "", std::nullopt, folder / each.project);

                EXPECT_EQ(run.exitCode, 0) << run.standardError;
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
                EXPECT_NE(contents(file), "earlier");
            }
        }
    }
}

}  // namespace
}  // namespace kelto::links
