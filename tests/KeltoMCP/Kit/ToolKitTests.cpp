/*
 * Checks the layer between a tool call and the model: reading arguments, refusing bad ones, and
 * building schemas, content, notes and issues. Argument tests wrap a JSON object with arguments(),
 * call one accessor, and compare either the value read or the exact message that failure()
 * catches. Those messages are compared in full, so a change of wording in the kit shows up here.
 * The later tests compare built JSON and text literally, and the last resolves project paths
 * against a working folder and a home folder. Each test builds its own values, so their order does
 * not matter.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KeltoKit/Model/Slide.hpp"
#include "KeltoKit/Platform/Base64.hpp"
#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

#include "KeltoMCP/Kit/Arguments.hpp"
#include "KeltoMCP/Kit/Content.hpp"
#include "KeltoMCP/Kit/IgnoredNote.hpp"
#include "KeltoMCP/Kit/KeltoTool.hpp"
#include "KeltoMCP/Kit/Schema.hpp"
#include "KeltoMCP/Kit/SchemaIssues.hpp"
#include "KeltoMCP/Kit/ToolContext.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

using mcp::Arguments;
using nlohmann::json;
using testing::IsolatedHome;
using testing::TemporaryFolder;

// The braces passed in become a JSON object only when each element is a pair starting with a
// string; anything else becomes a list, and get would then throw. The fixed tool name is the one
// the expected messages carry.
Arguments arguments(const json& values) {
    return Arguments{.values = values.get<json::object_t>(), .tool = "slide_upsert"};
}

// Runs the body and turns its refusal into text that can be compared. Only KeltoError is caught:
// any other exception, such as one from the JSON library, passes through and fails the test by
// itself.
std::string failure(const std::function<void()>& body) {
    try {
        body();
    } catch (const KeltoError& error) {
        // This does not end the function, so a wrong kind is reported along with whatever the
        // message comparison finds.
        EXPECT_EQ(error.kind(), KeltoError::Kind::invalid);
        return error.what();
    }
    // Stands in for a message when the body returns normally, so a comparison with an expected
    // refusal fails and shows why.
    return "(no error)";
}

TEST(Arguments, RequiredTextIsANonEmptyString) {
    const Arguments args = arguments({{"empty", ""}, {"number", 3}, {"name", "hero"}});
    EXPECT_EQ(args.requireString("name"), "hero");
    // Empty text, a value of another kind and an absent key share one message. The caller is told
    // the argument is required, not which of the three went wrong.
    for (const char* key : {"empty", "number", "missing"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(failure([&] { args.requireString(key); }),
                  "slide_upsert: " + std::string(key) + " is required.");
    }
    // The plain accessor keeps empty text as a value; only requireString refuses it.
    EXPECT_EQ(args.string("empty"), "");
}

TEST(Arguments, OptionalAccessorsReadOnlyTheirOwnKind) {
    // The shape of the braces decides the kind: "list" has three plain elements and becomes a
    // list, while the value of "object" is one key and value pair and becomes an object.
    const Arguments args = arguments({
        {"list", {"a", 1, "b"}},
        {"single", "a"},
        {"two", 2.0},
        {"twoPointSeven", 2.7},
        {"minusThreePointNine", -3.9},
        {"huge", 1e300},
        {"pastSigned", 9223372036854775808ull},
        {"lowest", INT64_MIN},
        {"integral", 2},
        {"yes", true},
        {"none", nullptr},
        {"object", {{"k", 1}}},
    });
    // Fractions are cut toward zero, so -3.9 reads as -3, where rounding down would give -4.
    // Numbers too large are held at the end of the range: 9223372036854775808 is one more than
    // INT64_MAX and reads as INT64_MAX.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> integers = {
        {"two", 2},          {"twoPointSeven", 2},      {"minusThreePointNine", -3},
        {"huge", INT64_MAX}, {"pastSigned", INT64_MAX}, {"lowest", INT64_MIN},
        {"integral", 2},     {"none", std::nullopt},    {"missing", std::nullopt},
    };
    for (const auto& [key, expected] : integers) {
        SCOPED_TRACE(key);
        EXPECT_EQ(args.integer(key), expected);
    }
    EXPECT_EQ(args.string("single"), "a");
    // An explicit null counts as not given, the same as a missing key, and is not refused as a
    // value of another kind.
    EXPECT_EQ(args.string("none"), std::nullopt);
    EXPECT_EQ(args.number("integral"), 2.0);
    EXPECT_EQ(args.number("none"), std::nullopt);
    EXPECT_EQ(args.boolean("yes"), true);
    EXPECT_EQ(args.boolean("none"), std::nullopt);
    EXPECT_EQ(args.boolean("missing"), std::nullopt);
    EXPECT_EQ(args.object("object"), (json{{"k", 1}}.get<json::object_t>()));
    // Unlike the scalar accessors, object() answers nothing for a value of another kind instead of
    // throwing.
    EXPECT_EQ(args.object("list"), std::nullopt);
    // rawJSON hands back the value whatever its items are, so the mixed list comes through whole,
    // the number 1 included.
    EXPECT_EQ(args.rawJSON("list"), json({"a", 1, "b"}));
    EXPECT_EQ(args.rawJSON("missing"), std::nullopt);
}

// A value of another kind is refused naming the argument and what it is:
// read as absent, the call would answer as if the tool's default had been
// asked for.
TEST(Arguments, AnOptionalScalarOfAnotherKindIsRefused) {
    using Read = std::function<void(const Arguments&)>;
    const Read string = [](const Arguments& args) { args.string("v"); };
    const Read integer = [](const Arguments& args) { args.integer("v"); };
    const Read number = [](const Arguments& args) { args.number("v"); };
    const Read boolean = [](const Arguments& args) { args.boolean("v"); };
    struct Case {
        // Held by reference, so the functions above must outlive the table of cases.
        const Read& read;
        json value;
        std::string detail;
    };
    // Nothing is converted between kinds: the text "0" is no number, and neither 1 nor "true" is a
    // boolean. {"a"} and {2.5} make lists of one item, while {{"k", "a"}} makes an object.
    const std::vector<Case> cases = {
        {string, 7, "the number 7, not a string."},
        {string, true, "true, not a string."},
        {string, {"a"}, "a list, not a string."},
        {string, {{"k", "a"}}, "an object, not a string."},
        {integer, "0", "the text 0, not a number."},
        {integer, false, "false, not a number."},
        {number, "2.5", "the text 2.5, not a number."},
        {number, {2.5}, "a list, not a number."},
        {boolean, "true", "the text true, not a boolean (true or false)."},
        {boolean, 1, "the number 1, not a boolean (true or false)."},
        {boolean, "yes", "the text yes, not a boolean (true or false)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump() + " " + c.detail);
        EXPECT_EQ(failure([&] {
                      c.read(arguments({{"v", c.value}}));
                  }),
                  "slide_upsert: v is invalid: " + c.detail);
    }
}

// What a call is about is told before it runs and never fails: another kind
// reads as nothing there.
TEST(Arguments, TheActivityReadsOnlyWhatItCanShow) {
    const Arguments args =
        arguments({{"slide", 7}, {"locale", "de-DE"}, {"all", true}, {"words", "yes"}});
    // string() would throw for this 7; the lenient reader gives nothing instead.
    EXPECT_EQ(args.stringIfAny("slide"), std::nullopt);
    EXPECT_EQ(args.stringIfAny("locale"), "de-DE");
    EXPECT_TRUE(args.isTrue("all"));
    // Only the boolean true counts; the text yes reads as false without a refusal.
    EXPECT_FALSE(args.isTrue("words"));
    EXPECT_FALSE(args.isTrue("missing"));
}

// Every list of strings is read by one rule: an item that is no string is
// refused naming where it stands and what it is, never passed over as if the
// list had been applied.
TEST(Arguments, AListOfStringsHoldsNothingElse) {
    using Strings = std::vector<std::string>;
    struct Case {
        json list;
        std::optional<Strings> read;
        std::string refusal;  // empty: read
    };
    const std::string invalid = "slide_upsert: ids is invalid: ";
    // Items are counted from zero, so in {"a", 1, "b"} the 1 is named ids[1]. An empty list reads
    // as an empty vector, but null reads as no value, which keeps "none of them" apart from "not
    // given". In rows with a refusal the middle column is not compared.
    const std::vector<Case> cases = {
        {{"a", "b"}, Strings{"a", "b"}, ""},
        {json::array(), Strings{}, ""},
        {nullptr, std::nullopt, ""},
        {"a", {}, invalid + "a list of strings is needed."},
        {{{"k", 1}}, {}, invalid + "a list of strings is needed."},
        {{"a", 1, "b"}, {}, invalid + "ids[1] is the number 1, not a string."},
        {{"fr-FR", 5}, {}, invalid + "ids[1] is the number 5, not a string."},
        {{1.5, "b"}, {}, invalid + "ids[0] is the number 1.5, not a string."},
        {{"a", nullptr}, {}, invalid + "ids[1] is null, not a string."},
        {{"a", false}, {}, invalid + "ids[1] is false, not a string."},
        {{"a", json::array({"b"})}, {}, invalid + "ids[1] is a list, not a string."},
        {{"a", json::object()}, {}, invalid + "ids[1] is an object, not a string."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list.dump());
        const Arguments args = arguments({{"ids", c.list}});
        if (c.refusal.empty()) {
            EXPECT_EQ(args.checkedStrings("ids"), c.read);
        } else {
            EXPECT_EQ(failure([&] { args.checkedStrings("ids"); }), c.refusal);
        }
    }
    // An absent key reads like null, not like an empty list.
    EXPECT_EQ(arguments(json::object()).checkedStrings("ids"), std::nullopt);
}

// A number past the 64-bit range is the nearest end of it, which each tool's
// range then takes in (a slide put last, a preview kept whole): read as
// absent, the call would answer as if the default had been asked for. A plain
// cast of any of these would be undefined.
TEST(Arguments, AnIntegerPastTheRangeIsTheNearestEndOfIt) {
    struct Case {
        json value;
        std::int64_t read;
    };
    // These cover the different ways a large number is stored. 18446744073709551615 still fits an
    // unsigned 64-bit integer, but one more does not, and the parser keeps it as a double. 0x1p63
    // is 2^63, one past INT64_MAX; INT64_MAX itself rounds to that double, so a "greater than"
    // test against it would miss this value. -0x1p63 is exactly INT64_MIN and is in range.
    const std::vector<Case> cases = {
        {json::parse("1e19"), INT64_MAX},
        {json::parse("18446744073709551616"), INT64_MAX},
        {json::parse("18446744073709551615"), INT64_MAX},
        {json::parse("9223372036854775808"), INT64_MAX},
        {json::parse("-1e19"), INT64_MIN},
        {json::parse("1e300"), INT64_MAX},
        {0x1p63, INT64_MAX},
        {-0x1p63, INT64_MIN},
        {HUGE_VAL, INT64_MAX},
        {-HUGE_VAL, INT64_MIN},
    };
    for (const Case& c : cases) {
        // The JSON library writes infinities as null, so the trace for the last two rows says
        // null.
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(arguments({{"index", c.value}}).integer("index"), c.read);
    }
    // NaN has no nearest end of the range, so it is refused where the infinities above are held to
    // an end.
    Arguments notANumber{.tool = "slide_upsert"};
    notANumber.values["index"] = std::nan("");
    EXPECT_EQ(failure([&] { notANumber.integer("index"); }),
              "slide_upsert: index is invalid: NaN, not a number.");
}

// Where a declared argument is an object whose schema declares its members
// and takes no others, a member it does not declare is refused at its place,
// lists of such objects included; an object that declares none takes any.
TEST(Arguments, AClosedObjectArgumentRefusesAMemberItDoesNotDeclare) {
    // Schema::object closes an object by setting additionalProperties to false. "patch" is written
    // by hand without members or that setting, so it stays open.
    const json schema = mcp::Schema::object({
        {"frame", mcp::Schema::object(
                      {{"width", {{"type", "number"}}},
                       {"corner", mcp::Schema::object({{"radius", {{"type", "number"}}}})}})},
        {"stops",
         {{"type", "array"},
          {"items", mcp::Schema::object({{"color", mcp::Schema::string("Colour.")}})}}},
        {"patch", {{"type", "object"}}},
    });
    struct Case {
        json values;
        std::string refusal;  // empty: held
    };
    // A refusal names the object holding the stray member: frame.corner for a nested one, stops[1]
    // for the second item of a list. A near miss such as widht gets a suggestion, while smooth
    // resembles nothing and gets the list of members instead. A stray name at the top level has
    // its own wording, as there is no enclosing argument to name.
    const std::vector<Case> cases = {
        {{{"frame", {{"width", 2}, {"corner", {{"radius", 1}}}}},
          {"stops", {{{"color", "#FFF"}}}},
          {"patch", {{"anything", {{"at", "all"}}}}}},
         ""},
        {{{"frame", {{"widht", 2}}}},
         "slide_upsert: frame is invalid: widht is not one of its members; did you mean width?"},
        {{{"frame", {{"corner", {{"radius", 1}, {"smooth", true}}}}}},
         "slide_upsert: frame.corner is invalid: smooth is not one of its members, which are "
         "radius."},
        {{{"stops", {{{"color", "#FFF"}}, {{"colour", "#000"}}}}},
         "slide_upsert: stops[1] is invalid: colour is not one of its members; did you mean "
         "color?"},
        {{{"frames", {{"width", 2}}}},
         "frames is not an argument of slide_upsert; did you mean frame?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.dump());
        if (c.refusal.empty()) {
            EXPECT_NO_THROW(arguments(c.values).check(schema));
        } else {
            EXPECT_EQ(failure([&] { arguments(c.values).check(schema); }), c.refusal);
        }
    }
}

TEST(Arguments, DecodeReadsARecordWithPathsFromTheArgument) {
    // "slide" and "good" differ only in archetype, so the refusal below can come from nothing
    // else, and "good" shows that the field may be left out.
    const Arguments args = arguments({
        {"none", nullptr},
        {"slide", {{"id", "hero"}, {"archetype", 3}, {"headline", "Plan **less**"}}},
        {"good", {{"id", "hero"}, {"headline", "Plan **less**"}}},
    });
    EXPECT_EQ(args.decode<Slide>("none"), std::nullopt);
    EXPECT_EQ(args.decode<Slide>("missing"), std::nullopt);
    EXPECT_EQ(args.decode<Slide>("good")->id, "hero");
    // The path after "at" starts inside the argument, whose own name stands earlier in the
    // message.
    EXPECT_EQ(failure([&] { args.decode<Slide>("slide"); }),
              "slide_upsert: slide is invalid: expected String at .archetype");
}

TEST(IgnoredNote, CountsTheIgnoredFieldsAfterASentence) {
    // With nothing ignored the note is empty; otherwise it begins with a space, so it can be
    // appended to a finished sentence without a check by the caller.
    EXPECT_EQ(mcp::ignoredNote(0), "");
    EXPECT_EQ(mcp::ignoredNote(1), " 1 field was ignored (schema.unknown): fix it first.");
    EXPECT_EQ(mcp::ignoredNote(3), " 3 fields were ignored (schema.unknown): fix them first.");
    // id is a known field, while textAlign and angel are not, which gives the count of 2.
    const std::vector<SchemaCheck::Finding> findings =
        SchemaCheck::slide({{"id", "a"}, {"textAlign", "left"}, {"angel", 3}});
    EXPECT_EQ(mcp::ignoredNote(findings),
              " 2 fields were ignored (schema.unknown): fix them first.");
}

TEST(SchemaIssues, EachFindingIsAWarningTiedToTheSlideGiven) {
    const std::vector<SchemaCheck::Finding> findings =
        SchemaCheck::slide({{"id", "a"}, {"textAlign", "left"}, {"angel", 3}});
    ASSERT_EQ(findings.size(), 2u);
    // Runs once without a slide and once with one, as the id must reach each issue in the second
    // case and stay unset in the first.
    for (const std::optional<std::string>& slide :
         {std::optional<std::string>(), std::optional<std::string>("a")}) {
        const std::vector<Issue> issues = mcp::schemaIssues(findings, slide);
        // Must end the test on a mismatch, because the loop uses the same index for both lists.
        ASSERT_EQ(issues.size(), 2u);
        for (std::size_t index = 0; index < issues.size(); ++index) {
            EXPECT_EQ(issues[index], findings[index].issue(slide));
            EXPECT_EQ(issues[index].code, "schema.unknown");
            EXPECT_EQ(issues[index].severity, Issue::Severity::warning);
            EXPECT_EQ(issues[index].slide, slide);
        }
    }
    EXPECT_TRUE(mcp::schemaIssues({}).empty());
}

TEST(Content, JSONIsSortedUnescapedAndHasNoFinalLineBreak) {
    // Keys are given out of order at both levels, so the expected text shows sorting inside nested
    // objects too, and the slashes of the address stay unescaped.
    const json report = {{"zeta", 1},
                         {"alpha", {{"url", "https://x.test/a/b"}, {"b", 2}, {"a", 1}}}};
    EXPECT_EQ(mcp::Content::json(report).text,
              "{\n  \"alpha\": {\n    \"a\": 1,\n    \"b\": 2,\n    \"url\": "
              "\"https://x.test/a/b\"\n  },\n  \"zeta\": 1\n}");
    EXPECT_EQ(mcp::Content::json(json::array()).text, "[]");
    EXPECT_EQ(failure([] { mcp::Content::json(json("\xff")); }).empty(), false);
}

TEST(Content, ImagesAreBase64OfTheirBytes) {
    // One, two and three bytes cover both paddings and none. The last case needs its explicit
    // length, or the string would end before the zero byte; its bits split into 63, 63, 56 and 0,
    // which are the characters //4A.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {std::string("\xff\xfe\0", 3), "//4A"}};
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(Base64::encode(bytes), text);
    }
    // Longer than one chunk of the encoder, and no line breaks anywhere.
    const std::string long_(3 * (1u << 20) + 2, 'a');
    const std::string encoded = Base64::encode(long_);
    // Each started group of three bytes gives four characters: 3145730 bytes make 1048577 groups
    // and 4194308 characters. Two bytes are left for the last group, so it ends in a single
    // padding sign.
    EXPECT_EQ(encoded.size(), (long_.size() + 2) / 3 * 4);
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    EXPECT_EQ(encoded.substr(encoded.size() - 4), "YWE=");
    // The content holds the encoded text, not the raw bytes, so protocolJSON must not encode it
    // again.
    EXPECT_EQ(mcp::Content::image("foo", "image/jpeg"), (mcp::ImageContent{"Zm9v", "image/jpeg"}));
    EXPECT_EQ(mcp::protocolJSON(mcp::Content::image("foo", "image/jpeg")),
              (json{{"type", "image"}, {"data", "Zm9v"}, {"mimeType", "image/jpeg"}}));
}

TEST(Schema, BuildersMakeTheirObjects) {
    EXPECT_EQ(mcp::Schema::project(),
              (json{{"type", "string"},
                    {"description",
                     "Absolute path to the .kelto package, e.g. "
                     "/path/to/repo/store/MyApp.kelto. Relative paths resolve against the "
                     "server's working directory."}}));
    EXPECT_EQ(mcp::Schema::target(),
              (json{{"type", "string"},
                    {"description", "Target id. Default: the project's first target."}}));
    EXPECT_EQ(mcp::Schema::locale(),
              (json{{"type", "string"},
                    {"description", "Locale. Default: the project's first locale."}}));
    // An empty list of choices is still written as an empty enum, not dropped.
    EXPECT_EQ(mcp::Schema::string("Kind.", std::vector<std::string>{}),
              (json{{"type", "string"}, {"description", "Kind."}, {"enum", json::array()}}));
    EXPECT_EQ(mcp::Schema::strings("Ids."),
              (json{{"type", "array"}, {"items", {{"type", "string"}}}, {"description", "Ids."}}));
    // No required names are passed here, and the object then has no "required" member at all.
    EXPECT_EQ(mcp::Schema::object({{"project", mcp::Schema::project()}}),
              (json{{"type", "object"},
                    {"properties", {{"project", mcp::Schema::project()}}},
                    {"additionalProperties", false}}));
    // Required names keep the order given, b before a, although JSON object members are sorted by
    // key.
    EXPECT_EQ(mcp::Schema::object({{"b", mcp::Schema::variant()}, {"a", mcp::Schema::variant()}},
                                  {"b", "a"})["required"],
              json({"b", "a"}));
}

TEST(KeltoTool, DefinitionCarriesOnlyTheAnnotationsThatAreSet) {
    mcp::KeltoTool tool{.name = "project_get",
                        .description = "Reads the project.",
                        .inputSchema = mcp::Schema::object({})};
    // With no annotations set, the member is left out altogether, not written as an empty object.
    EXPECT_EQ(tool.definition(), (json{{"name", "project_get"},
                                       {"description", "Reads the project."},
                                       {"inputSchema", mcp::Schema::object({})}}));
    tool.annotations = mcp::ToolAnnotations::readOnly();
    EXPECT_EQ(tool.definition()["annotations"], (json{{"readOnlyHint", true}}));
    // A hint set to false must still be written: testing its value instead of whether it is set
    // would drop it.
    tool.annotations = {.title = "Get", .destructiveHint = false};
    EXPECT_EQ(tool.definition()["annotations"],
              (json{{"title", "Get"}, {"destructiveHint", false}}));
}

TEST(ToolContext, StoreResolvesTheProjectPath) {
    IsolatedHome home;
    TemporaryFolder folder;
    const std::filesystem::path working = folder / "work";
    const mcp::ToolContext context(DeviceCatalog{}, working);
    // Dots are resolved and a trailing slash is dropped; the latter matters because filesystem
    // paths with and without one compare unequal. Empty text means the working folder itself. A
    // tilde with an unknown user name stays as it is and counts as a relative path.
    const std::vector<std::pair<std::string, std::filesystem::path>> cases = {
        {"pkg", working / "pkg"},
        {"../pkg", folder / "pkg"},
        {"./a/../pkg/", working / "pkg"},
        {"", working},
        {"~/pkg", home.path() / "home/pkg"},
        {"~", home.path() / "home"},
        {"~nosuchuser-kelto/pkg", working / "~nosuchuser-kelto/pkg"},
        {"~root/pkg", std::filesystem::path(FileSystem::expandingTilde("~root")) / "pkg"},
        {"/abs/pkg", "/abs/pkg"},
        {"/abs/../pkg", "/pkg"},
    };
    for (const auto& [project, root] : cases) {
        SCOPED_TRACE(project);
        EXPECT_EQ(context.store(project).root(), root);
    }
    // Guards the ~root case above, whose expected path comes from this same function: were the
    // name returned unexpanded, that case would not test expansion.
    EXPECT_NE(FileSystem::expandingTilde("~root"), "~root");

    // The system would end the name at a NUL: "W/evil\0.kelto" would be made
    // as "W/evil", and "~root\0x" taken for the home of root.
    for (const std::string& path : {std::string("W/evil\0.kelto", 13),
                                    std::string("~root\0x/pkg", 11), std::string("\0", 1)}) {
        // The length identifies the case (13, 11 or 1), since the text itself holds a NUL.
        SCOPED_TRACE(path.size());
        EXPECT_THAT(failure([&] { context.store(path); }),
                    ::testing::HasSubstr("holds a NUL character, which no file name can hold"));
    }
}

}  // namespace
}  // namespace kelto
