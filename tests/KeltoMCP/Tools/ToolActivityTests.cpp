/*
 * Checks the log entry that tools derive from a call's arguments. Each table row gives a tool's
 * name, arguments and the expected ToolActivity; the loop finds the tool in the ToolRegistry and
 * calls its activity without running it. No package or device is needed, and missing or mistyped
 * arguments must still give a summary.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeltoMCP/Server/ToolRegistry.hpp"

namespace kelto {
namespace {

using mcp::ToolActivity;
using nlohmann::json;

// What the activity log records of a call, from its arguments alone.
TEST(ToolActivity, EachToolSaysWhatTheCallIsAbout) {
    // The activity is compared as a whole, so a slide or locale left out of a row must also be
    // unset in the result.
    struct Case {
        std::string tool;
        json arguments;
        ToolActivity activity;
    };
    // The parts of project_update are named in an order of their own: "devices, name", although
    // app_name sorts before targets in the JSON object. An empty theme object counts as a change,
    // a null or a string doesn't. Without a usable name some summaries keep the gap, as the two
    // spaces in "Made  the base", while others have a wording for it, such as "Booted a device";
    // the spaces are part of the comparison.
    const std::vector<Case> cases = {
        {"project_create", {{"app_name", "X"}}, {.summary = "Created the project"}},
        {"project_get", json::object(), {.summary = "Read the project"}},
        {"project_update", {{"project", "p"}}, {.summary = "Changed project settings"}},
        {"project_update",
         {{"targets", {"play.phone"}}, {"app_name", "X"}},
         {.summary = "Changed the devices, name"}},
        {"project_update",
         {{"theme", json::object()}, {"locales", {"de-DE"}}},
         {.summary = "Changed the languages, style"}},
        // Only a value the call can apply asks for a change: null, an empty
        // list and what the call refuses ask for none. The call's end names
        // what it really changed.
        {"project_update", {{"app_name", 3}}, {.summary = "Changed project settings"}},
        {"project_update", {{"app_name", ""}}, {.summary = "Changed project settings"}},
        {"project_update", {{"locales", {1, 2}}}, {.summary = "Changed project settings"}},
        {"project_update",
         {{"theme", nullptr}, {"locales", json::array()}, {"app_name", "X"}, {"targets", 1}},
         {.summary = "Changed the name"}},
        {"project_update", {{"theme", "dark"}}, {.summary = "Changed project settings"}},
        {"slide_upsert",
         {{"slide", {{"id", "today"}}}},
         {.summary = "Edited slide today", .slide = "today"}},
        {"slide_upsert", {{"slide", "today"}}, {.summary = "Edited a slide"}},
        {"slide_upsert", {{"slide", {{"id", 3}}}}, {.summary = "Edited a slide"}},
        {"slide_delete", {{"id", "today"}}, {.summary = "Deleted slide today"}},
        {"slide_delete", json::object(), {.summary = "Deleted slide "}},
        {"slides_reorder", {{"ids", {"a"}}}, {.summary = "Reordered the slides"}},
        {"variant_upsert", {{"id", "bold"}}, {.summary = "Saved variant bold"}},
        {"variant_upsert", {{"id", 1}}, {.summary = "Saved variant "}},
        {"variant_delete", {{"id", "bold"}}, {.summary = "Deleted variant bold"}},
        {"variant_promote", {{"id", "bold"}}, {.summary = "Made bold the base"}},
        {"variant_promote", json::object(), {.summary = "Made  the base"}},
        {"asset_add", {{"name", "logo.svg"}}, {.summary = "Added asset logo.svg"}},
        {"asset_add", {{"name", 3}}, {.summary = "Added asset "}},
        {"devices_list", {{"project", "p"}}, {.summary = "Checked devices"}},
        {"device_boot", {{"name", "Pixel_9"}}, {.summary = "Booted Pixel_9"}},
        {"device_boot", json::object(), {.summary = "Booted a device"}},
        {"capture_screenshot",
         {{"name", "today"}, {"locale", "de-DE"}},
         {.summary = "Captured today", .locale = "de-DE"}},
        // The project's own locale is used then, but it is not what the call
        // named.
        {"capture_screenshot", {{"name", 1}, {"locale", 2}}, {.summary = "Captured a screen"}},
        {"capture_video",
         {{"name", "loop"}, {"locale", "en-US"}},
         {.summary = "Recorded loop", .locale = "en-US"}},
        {"capture_video", json::object(), {.summary = "Recorded the screen"}},
    };
    for (const Case& c : cases) {
        // The arguments are in the trace because several rows share a tool.
        SCOPED_TRACE(c.tool + " " + c.arguments.dump());
        const mcp::KeltoTool* tool = mcp::ToolRegistry::byName(c.tool);
        // The pointer is used on the next line, so an unknown name has to end the test here.
        ASSERT_NE(tool, nullptr);
        // get copies the arguments out as an object and would throw for other JSON, so each row's
        // arguments must be an object, even an empty one.
        EXPECT_EQ(tool->activity(
                      mcp::Arguments{.values = c.arguments.get<json::object_t>(), .tool = c.tool}),
                  c.activity);
    }
}

}  // namespace
}  // namespace kelto
