/*
 * Checks that project files survive reading and writing, and that a faulty one is refused with a
 * single message naming the fault and its place. The fixture tests compare bytes with files on
 * disk; the others start from minimalProject, patch it and decode the result. Reading is strict by
 * default; while a StoredName::StoredReading object is alive, names with control characters other
 * than NUL are let through and can be recorded. The table rows address the tree by position, so
 * they and minimalProject have to change together.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/StoredName.hpp"

#include "TestSupport/FillShapes.hpp"
#include "TestSupport/TestPaths.hpp"

// The fixtures are written by hand, except loose.golden.json, which is what
// the engine writes for loose.json. After a deliberate change to the written
// form, regenerate it with
//   KELTO_UPDATE_GOLDENS=1 build/tests/ModelTests --gtest_filter='ProjectFile.*'
// and review the difference before committing it.
namespace kelto {
namespace {

using JSON = nlohmann::json;

const std::filesystem::path fixtures = testing::testSourceFolder() / "fixtures";

// Opens in binary mode so that line ends reach the byte comparisons unchanged. A file that cannot
// be opened marks the test as failed without stopping it, and the caller gets an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << path;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(ProjectFile, FullProjectRoundTripsByteForByte) {
    const std::string text = readFile(fixtures / "full.json");
    const auto project = decodeJSON<Project>(text);

    // This holds only while full.json is itself in canonical form: other spacing or key order
    // would read the same but be written differently.
    EXPECT_EQ(encodeCanonicalJSON(project), text);
    EXPECT_EQ(decodeJSON<Project>(encodeCanonicalJSON(project)), project);
    EXPECT_EQ(encodeCanonicalJSON(decodeJSON<Project>(encodeCanonicalJSON(project))), text);

    // A few values that show the file reached the records and not only the
    // writer.
    EXPECT_EQ(project.schemaVersion, Project::currentSchemaVersion);
    EXPECT_EQ(project.slides.size(), 4u);
    EXPECT_EQ(project.slides[0].elements.size(), 7u);
    // resolve hands back the stored text with its markup: neither "{0.8}" nor the asterisks are
    // interpreted at this level.
    EXPECT_EQ(project.slides[0].headline.resolve("fr-FR"), "{0.8}Votre journée,\n**organisée** 🎉");
    EXPECT_EQ(project.slides[0].overrides.at("play.phone").placements,
              (std::map<std::string, Placement>{}));
    EXPECT_EQ(project.spreads.at(0).slides, (std::vector<std::string>{"plan", "share"}));
    // A patch may be null but not absent: a variant without the key is refused, as the table of
    // invalid files shows.
    EXPECT_TRUE(project.variants.at(1).patch.isNull());
    EXPECT_TRUE(project.creative("universal")->slide.headline.values.empty());
    EXPECT_EQ(project.creative("header")->motion->tracks->at("device").size(), 6u);
}

TEST(ProjectFile, LooseProjectIsWrittenInItsCanonicalForm) {
    const auto project = decodeJSON<Project>(readFile(fixtures / "loose.json"));
    const std::string written = encodeCanonicalJSON(project);
    const std::filesystem::path golden = fixtures / "loose.golden.json";
    // The variable only has to exist, so an empty value or 0 also rewrites the file. The temporary
    // stream is closed at the end of its statement, before the file is read again below; in such a
    // run the comparison sets the new text against itself.
    if (std::getenv("KELTO_UPDATE_GOLDENS") != nullptr) {
        std::ofstream(golden, std::ios::binary | std::ios::trunc) << written;
    }
    EXPECT_EQ(written, readFile(golden));
    EXPECT_EQ(decodeJSON<Project>(written), project);

    // Reading keeps numbers as they are, except where a fill limits them.
    EXPECT_EQ(project.slides[0].device->rotation, 180);
    const auto& background = std::get<ImageFill>(project.slides[0].background->value);
    EXPECT_EQ(background.dim, 1);
    EXPECT_EQ(background.blur, 0);
    EXPECT_EQ(std::get<Fill::Radial>(project.slides[1].background->value).radius, 0.01);
}

// The smallest project that has every record the negative table patches.
JSON minimalProject() {
    // Parses anew on each call, so a patch made for one row cannot reach the next. Slide 0 carries
    // the device and a text, an image and a shape element in that order; pointers such as
    // "/slides/0/elements/1/image" rely on it.
    return JSON::parse(R"({
      "schemaVersion": 5, "appName": "Jobbly", "locales": ["en-US"],
      "targets": ["ios.iphone-6.9"],
      "theme": {"background": "#FFFFFF", "invertedBackground": "#000000",
                "foreground": "#000000", "invertedForeground": "#FFFFFF",
                "accent": "#C8216A", "muted": "#777777", "headlineWeight": "bold"},
      "slides": [
        {"id": "a", "headline": "A",
         "device": {"screenshot": "a.png", "crop": {"x": 0, "y": 0, "width": 1, "height": 1}},
         "elements": [{"id": "t", "kind": "text"}, {"id": "i", "kind": "image"},
                      {"id": "s", "kind": "shape"}]},
        {"id": "b", "headline": "B"},
        {"id": "c", "headline": "C"}],
      "spreads": [{"id": "spread-1", "slides": ["b", "c"]}],
      "creatives": [{"canvas": "ios.header", "id": "header",
                     "motion": {"fps": 30, "tracks": {"device": [{"t": 0}, {"t": 1}]}}}]
    })");
}

JSON& at(JSON& tree, const std::string& pointer) {
    // On a tree that can be changed, operator[] with a JSON pointer creates a missing key instead
    // of failing. That lets rows add fields such as "/slides/0/archetype", but a misspelt last key
    // is also added silently.
    return tree[JSON::json_pointer(pointer)];
}

void erase(JSON& tree, const std::string& object, const std::string& key) {
    // Removing a key that is not there is no error; a misspelt one leaves the tree valid and shows
    // up as a row that "decoded".
    at(tree, object).erase(key);
}

TEST(ProjectFile, MinimalProjectReadsAndWritesBack) {
    const JSON tree = minimalProject();
    // Shows that the unpatched tree is valid, so a refusal in the tables comes from the row's
    // patch. Decoder works on the parsed tree, decodeJSON on text.
    const auto project = Decoder(tree).decode<Project>();
    EXPECT_EQ(decodeJSON<Project>(encodeCanonicalJSON(project)), project);
}

TEST(ProjectFile, InvalidFilesFailWithOneSummaryAndItsPath) {
    struct Row {
        std::function<void(JSON&)> patch;
        std::string summary;
    };
    // An absent key gives "missing" with the path of the object that should hold it, and a wrong
    // value gives its own path. A null "locales" fails as an absent one does, but in different
    // words. Int takes neither a fraction (5.5, 29.97) nor a whole number outside its range
    // (1e300), and both get the same message.
    const std::vector<Row> rows = {
        {[](JSON& p) { p.erase("theme"); }, "missing theme"},
        {[](JSON& p) { p.erase("locales"); }, "missing locales"},
        {[](JSON& p) { p.erase("slides"); }, "missing slides"},
        {[](JSON& p) { p["locales"] = nullptr; },
         "Expected Array value but found null instead. at .locales"},
        {[](JSON& p) { p["schemaVersion"] = "5"; }, "expected Int at .schemaVersion"},
        {[](JSON& p) { p["schemaVersion"] = 5.5; },
         "Parsed JSON number 5.5 does not fit in Int. at .schemaVersion"},
        {[](JSON& p) { erase(p, "/slides/2", "headline"); }, "missing headline at .slides[2]"},
        {[](JSON& p) { at(p, "/theme/accent") = "#12"; },
         "Invalid color #12. Use #RRGGBB. at .theme.accent"},
        {[](JSON& p) { erase(p, "/slides/0/elements/2", "kind"); },
         "missing kind at .slides[0].elements[2]"},
        {[](JSON& p) { at(p, "/slides/0/archetype") = "deviceTop"; },
         "Cannot initialize Archetype from invalid String value deviceTop (use hero, device-top or "
         "text-only) at .slides[0].archetype"},
        {[](JSON& p) { at(p, "/slides/0/background") = "red"; },
         "Invalid color red. " + testing::fillShapes + " at .slides[0].background"},
        {[](JSON& p) {
             at(p, "/slides/0/headline") = {{"en-US", 5}};
         },
         "expected String at .slides[0].headline.en-US"},
        {[](JSON& p) {
             // Two plain strings in braces form an array, as neither is itself a pair; a string
             // paired with a value, as in the row above, forms an object. The path then ends in
             // the index of the bad entry, 1.
             at(p, "/slides/0/elements/0/platforms") = {"ios", "web"};
         },
         "Cannot initialize Platform from invalid String value web (use ios or android) at "
         ".slides[0].elements[0].platforms[1]"},
        {[](JSON& p) { erase(p, "/slides/0/device/crop", "height"); },
         "missing height at .slides[0].device.crop"},
        {[](JSON& p) { erase(p, "/spreads/0", "slides"); }, "missing slides at .spreads[0]"},
        {[](JSON& p) {
             // Canvas and headline are both wrong here, and the one summary is about canvas. The
             // next row breaks the headline alone to show its own message.
             erase(p, "/creatives/0", "canvas");
             at(p, "/creatives/0/headline") = 5;
         },
         "missing canvas at .creatives[0]"},
        {[](JSON& p) { at(p, "/creatives/0/headline") = 5; },
         "expected Object at .creatives[0].headline"},
        {[](JSON& p) { erase(p, "/creatives/0/motion/tracks/device/1", "t"); },
         "missing t at .creatives[0].motion.tracks.device[1]"},
        {[](JSON& p) {
             erase(p, "/creatives/0/motion/tracks/device/1", "t");
             at(p, "/creatives/0/motion/tracks/device/1/time") = 1;
         },
         "missing t at .creatives[0].motion.tracks.device[1]"},
        {[](JSON& p) { at(p, "/creatives/0/motion/tracks/device/1/ease") = "inOut"; },
         "Cannot initialize Ease from invalid String value inOut (use linear, in, out, in-out or "
         "hold) at "
         ".creatives[0].motion.tracks.device[1].ease"},
        {[](JSON& p) { at(p, "/creatives/0/motion/fps") = 29.97; },
         "Parsed JSON number 29.97 does not fit in Int. at .creatives[0].motion.fps"},
        {[](JSON& p) { at(p, "/creatives/0/motion/fps") = 1e300; },
         "Parsed JSON number 1e+300 does not fit in Int. at .creatives[0].motion.fps"},
        {[](JSON& p) {
             // The outermost braces make this an array with one object; without them it would be
             // the object itself.
             p["variants"] = {{{"id", "dark"}}};
         },
         "missing patch at .variants[0]"},
    };
    for (const Row& row : rows) {
        JSON tree = minimalProject();
        row.patch(tree);
        try {
            decodeJSON<Project>(tree.dump());
            ADD_FAILURE() << row.summary << ": decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.summary(), row.summary);
        }
    }
}

// The system reads a path up to its first NUL: a picture named
// "a\u0000b.png" would be read from "a". Every path a project stores, and an
// element's id, is refused where it is read when it holds a control
// character, naming the field, whether it came from a hand-edited file, a
// tool or a look's patch.
TEST(ProjectFile, PathsAndIdsHoldingControlCharactersAreRefusedWhereTheyAre) {
    struct Row {
        std::function<void(JSON&)> patch;
        std::string summary;
    };
    // The explicit length is needed: built from the literal alone, the string would stop at the
    // NUL and hold just "a". The 7 counts the NUL as one character.
    const std::string nul("a\0b.png", 7);
    const std::string pathAdvice = ", which a file name must not hold: write the path without it.";
    const auto refusal = [&](const std::string& shown, const std::string& code,
                             const std::string& where) {
        return "The path \"" + shown + "\" holds the control character " + code + pathAdvice +
               " at " + where;
    };
    const std::vector<Row> rows = {
        {[&](JSON& p) { at(p, "/slides/0/elements/1/image") = nul; },
         refusal("a\\u{0}b.png", "U+0000", ".slides[0].elements[1].image")},
        {[&](JSON& p) {
             // A \x escape takes in every hex digit that follows it, so the next character has to
             // be something else, here the full stop.
             at(p, "/slides/1/background") = {{"image", "bg\x07.png"}};
         },
         refusal("bg\\u{7}.png", "U+0007", ".slides[1].background.image")},
        {[&](JSON& p) {
             at(p, "/theme/background") = {{"image", "bg\x1B[31m.png"}};
         },
         refusal("bg\\u{1B}[31m.png", "U+001B", ".theme.background.image")},
        {[&](JSON& p) { at(p, "/slides/0/device/screenshot") = nul; },
         refusal("a\\u{0}b.png", "U+0000", ".slides[0].device.screenshot")},
        {[&](JSON& p) {
             // The path ends in the key of the entry with the line break. "play.phone" is one key,
             // though its dot looks like a further step.
             at(p, "/slides/0/device/screenshot") = {{"ios", "ok.png"}, {"play.phone", "a\nb.png"}};
         },
         refusal("a\\u{A}b.png", "U+000A", ".slides[0].device.screenshot.play.phone")},
        {[&](JSON& p) { at(p, "/slides/0/device/frame") = "assets/frames/f\u0085.png"; },
         refusal("assets/frames/f\\u{85}.png", "U+0085", ".slides[0].device.frame")},
        {[&](JSON& p) {
             at(p, "/slides/0/device/platforms") = {{"ios", {{"frame", nul}}}};
         },
         refusal("a\\u{0}b.png", "U+0000", ".slides[0].device.platforms.ios.frame")},
        {[&](JSON& p) {
             at(p, "/slides/0/elements/0/component") = {{"type", "award"}, {"image", nul}};
         },
         refusal("a\\u{0}b.png", "U+0000", ".slides[0].elements[0].component.image")},
        {[&](JSON& p) {
             at(p, "/creatives/0/motion/scenes") = {
                 {{"duration", 1}, {"screens", {{"device", "x\x7F.png"}}}}};
         },
         refusal("x\\u{7F}.png", "U+007F", ".creatives[0].motion.scenes[0].screens.device")},
        {[&](JSON& p) { at(p, "/slides/0/elements/2/id") = std::string("s\0", 2); },
         "The element id \"s\\u{0}\" holds the control character U+0000, which an id must not "
         "hold: use letters, digits, - and _. at .slides[0].elements[2].id"},
    };
    for (const Row& row : rows) {
        JSON tree = minimalProject();
        row.patch(tree);
        try {
            decodeJSON<Project>(tree.dump());
            ADD_FAILURE() << row.summary << ": decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.summary(), row.summary);
        }
    }
    // Text that names no file keeps what it holds: a headline breaks lines.
    JSON tree = minimalProject();
    at(tree, "/slides/0/headline") = "Plan\nyour day";
    EXPECT_EQ(decodeJSON<Project>(tree.dump()).slides[0].headline.resolve("en-US"),
              "Plan\nyour day");
}

// Earlier versions stored imported names as they were, and Linux allows a
// TAB, CR or ESC in a file name: a project on disk holding one still opens
// and draws, each such name kept with its place for lint to name, while new
// text holding one is refused as before. A NUL is refused in both, as the
// system would read the path only up to it.
TEST(ProjectFile, AStoredNameHoldingAControlCharacterOpensButANewOneIsRefused) {
    struct Row {
        std::string pointer;  // where the name is written
        JSON name;
        std::string place;    // the name's place as lint and the refusal give it
        std::string refusal;  // of the same text as new data
    };
    const std::string pathAdvice = ", which a file name must not hold: write the path without it.";
    const auto path = [&](const std::string& shown, const std::string& code) {
        return "The path \"" + shown + "\" holds the control character " + code + pathAdvice;
    };
    const auto id = [](const std::string& shown, const std::string& code) {
        return "The element id \"" + shown + "\" holds the control character " + code +
               ", which an id must not hold: use letters, digits, - and _.";
    };
    // In the overrides row the name is a key, not a value: an element id under placements is
    // checked like one in the element list, and its place shows the character escaped. Places here
    // have no leading dot; the strict check below adds it after " at ".
    const std::vector<Row> rows = {
        {"/slides/0/device/screenshot", "shot\t1.png", "slides[0].device.screenshot",
         path("shot\\u{9}1.png", "U+0009")},
        {"/slides/0/elements/1/image", "logo\r.png", "slides[0].elements[1].image",
         path("logo\\u{D}.png", "U+000D")},
        {"/theme/background",
         {{"image", "bg\x1B[31m.png"}},
         "theme.background.image",
         path("bg\\u{1B}[31m.png", "U+001B")},
        {"/slides/0/device/frame", "assets/frames/f\t.png", "slides[0].device.frame",
         path("assets/frames/f\\u{9}.png", "U+0009")},
        {"/slides/0/elements/2/id", "s\t", "slides[0].elements[2].id", id("s\\u{9}", "U+0009")},
        {"/slides/0/overrides",
         {{"ios.iphone-6.9", {{"placements", {{"i\x1B", {{"x", 0}, {"y", 0}, {"width", 1}}}}}}}},
         "slides[0].overrides.ios.iphone-6.9.placements.i\\u{1B}",
         id("i\\u{1B}", "U+001B")},
        {"/appName", "Jobbly\t2", "appName",
         "The app name \"Jobbly\\u{9}2\" holds the control character U+0009, which a name must "
         "not hold: write the name without it."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pointer);
        JSON tree = minimalProject();
        at(tree, row.pointer) = row.name;
        try {
            decodeJSON<Project>(tree.dump());
            ADD_FAILURE() << "new text decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.summary(), row.refusal + " at ." + row.place);
        }
        std::vector<StoredName::Tolerated> kept;
        // The lambda ends the reading as soon as the decode is done, so the tolerance covers
        // nothing after it. The list is declared outside because the reading fills it through the
        // pointer and the checks need it afterwards.
        const Project project = [&] {
            const StoredName::StoredReading reading(&kept);
            return Decoder(tree).decode<Project>();
        }();
        // This has to be an ASSERT, as kept[0] is read next and the vector could be empty. The
        // count of one also shows that a name is recorded once.
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(Project::path(kept[0].path), row.place);
        EXPECT_EQ(kept[0].refusal, row.refusal);
        // What the project holds is what was stored, and is found again in it.
        const std::vector<StoredName::Tolerated> found = StoredName::namesHoldingControls(project);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(Project::path(found[0].path), row.place);
    }

    const std::string nul("a\0b.png", 7);
    JSON tree = minimalProject();
    // The NUL is named, not the TAB before it that alone would pass.
    at(tree, "/slides/0/device/screenshot") = std::string("a\tb\0c.png", 9);
    // This one lives to the end of the test, so it covers the loop below as well. It is given no
    // list, as only refusals are checked from here on.
    const StoredName::StoredReading reading;
    try {
        Decoder(tree).decode<Project>();
        ADD_FAILURE() << "a NUL was read";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.summary(),
                  path("a\\u{9}b\\u{0}c.png", "U+0000") + " at .slides[0].device.screenshot");
    }
    for (const char* pointer : {"/slides/0/elements/1/image", "/appName"}) {
        // Starting afresh matters: with the earlier NUL still in the tree, the decode would throw
        // for that one and the new pointer would go unchecked.
        tree = minimalProject();
        at(tree, pointer) = nul;
        EXPECT_THROW(Decoder(tree).decode<Project>(), DecodingError) << pointer;
    }
}

TEST(ProjectFile, ListsAreWrittenAsThePartsSay) {
    JSON tree = minimalProject();
    tree["locales"] = JSON::array();
    tree["targets"] = JSON::array();
    tree["slides"] = JSON::array();
    // The three optional lists arrive in three ways: as null, as an absent key and as an empty
    // array. Each is left out when written, while the empty locales, targets and slides stay in
    // the file as [].
    tree["spreads"] = nullptr;
    tree.erase("creatives");
    tree["variants"] = JSON::array();
    const auto project = Decoder(tree).decode<Project>();
    EXPECT_TRUE(project.spreads.empty());
    EXPECT_TRUE(project.creatives.empty());

    const JSON written = parseJSON(encodeCanonicalJSON(project));
    EXPECT_EQ(written.at("locales"), JSON::array());
    EXPECT_EQ(written.at("targets"), JSON::array());
    EXPECT_EQ(written.at("slides"), JSON::array());
    EXPECT_FALSE(written.contains("spreads"));
    EXPECT_FALSE(written.contains("variants"));
    EXPECT_FALSE(written.contains("creatives"));
    EXPECT_EQ(written.at("schemaVersion"), 5);
}

}  // namespace
}  // namespace kelto
