#pragma once

#include <optional>
#include <string>

#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/Files/PackageFolder.hpp"

#include "KeltoMCP/Kit/Arguments.hpp"
#include "KeltoMCP/Kit/Content.hpp"
#include "KeltoMCP/Kit/KeltoTool.hpp"

// The tools with which the agent looks at its work, and the rules every
// rendering tool shares.
namespace kelto::mcp {

// render_slide: one slide of the base or a look, written full size into
// renders/ and returned as a preview with its report.
KeltoTool renderSlideTool();
// render_overview: the whole set side by side, for one look or all of them,
// with the story outline and the issues; writes nothing.
KeltoTool renderOverviewTool();

// The screenshot target an agent named, else the project's first target,
// else the 6.9-inch iPhone. Canvases are not screenshot targets: an id of
// one is refused like any unknown id, with the known screenshot ids listed.
StoreTarget resolveTarget(const std::optional<std::string>& id, const Project& project);

// The image scaled so that its longer side is at most `limit` pixels (never
// enlarged; 0 or less gives 1 × 1): a preview before anything is drawn on it.
Image previewImage(const Image& image, std::int64_t limit);

// The image an agent sees: `previewImage` as a JPEG.
ImageContent previewItem(const Image& image, std::int64_t limit);

// The "preview_size" argument of a rendering tool, with its default.
nlohmann::json previewSizeProperty(int defaultSize);

// The locale a tool works in: the argument, else the project's first, else
// "en-US".
std::string chosenLocale(const Arguments& arguments, const Project& project);

// Writes the picture as a PNG at `relative` beneath the package's folder,
// reached through it: a link the package holds on the way or at the file
// is refused, naming it, never followed.
void writeRender(const Image& image, const PackageFolder& package,
                 const std::filesystem::path& relative);

}  // namespace kelto::mcp
