#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Model/Issue.hpp"
#include "KeltoKit/Model/Motion.hpp"

#include "KeltoMCP/Kit/KeltoTool.hpp"

// The tool with which the agent looks at store art: a creative rendered full
// size into renders/ and returned as a preview with its safe area marked. A
// creative in motion is shown as one moment or as a filmstrip of the loop.
namespace kelto::mcp {

// render_creative: one creative of the base or a look, in one locale.
KeltoTool renderCreativeTool();

namespace RenderCreativeTool {

// The most frames a filmstrip may ask for. Every frame is a full render, and
// the count comes from the agent: a large one would hold the server for
// hours and fill its memory, while a few dozen already show any loop.
inline constexpr std::int64_t filmstripFrameLimit = 64;

// Where one scene of a motion falls in the loop and what it names, for the
// report.
struct SceneSpan {
    double from = 0;  // seconds
    double to = 0;
    std::optional<std::vector<std::string>> show;     // as written
    std::optional<std::vector<std::string>> texts;    // the keys, sorted
    std::optional<std::vector<std::string>> screens;  // the keys, sorted

    bool operator==(const SceneSpan&) const = default;
};

// The motion's scenes in order, each starting where the one before ended
// and the first at 0. None when it has no scenes.
std::vector<SceneSpan> sceneSpans(const Motion& motion);

// The issues with each repeat dropped: a repeat has the code and the element
// (or, without an element, the message) of an earlier one. Frames of a loop
// report the same finding again and again; the first of each is kept in its
// place.
std::vector<Issue> withoutRepeats(const std::vector<Issue>& issues);

}  // namespace RenderCreativeTool

}  // namespace kelto::mcp
