#include "KeltoMCP/Server/ToolRegistry.hpp"

#include <stdexcept>

#include "KeltoMCP/Tools/AssetTool.hpp"
#include "KeltoMCP/Tools/CreativeTools.hpp"
#include "KeltoMCP/Tools/DeviceTools.hpp"
#include "KeltoMCP/Tools/LintExportTools.hpp"
#include "KeltoMCP/Tools/ProjectTools.hpp"
#include "KeltoMCP/Tools/RenderCreativeTool.hpp"
#include "KeltoMCP/Tools/RenderTools.hpp"
#include "KeltoMCP/Tools/SlideTools.hpp"
#include "KeltoMCP/Tools/SpreadTools.hpp"
#include "KeltoMCP/Tools/VariantTools.hpp"

namespace kelto::mcp {

ToolTable::ToolTable(std::vector<KeltoTool> tools) : tools_(std::move(tools)) {
    for (std::size_t position = 0; position < tools_.size(); ++position) {
        if (!index_.emplace(tools_[position].name, position).second) {
            throw std::logic_error("Two tools are named " + tools_[position].name + ".");
        }
    }
}

const KeltoTool* ToolTable::byName(std::string_view name) const {
    const auto found = index_.find(name);
    return found == index_.end() ? nullptr : &tools_[found->second];
}

const ToolTable& ToolRegistry::shared() {
    // The order is the order of the tools/list reply; each tool group adds
    // its tools here in its place, one a line (clang-format would pack a
    // list this long into columns).
    // clang-format off
    static const ToolTable table({
        projectCreateTool(),
        projectGetTool(),
        projectUpdateTool(),
        slideUpsertTool(),
        slideDeleteTool(),
        slidesReorderTool(),
        renderSlideTool(),
        renderOverviewTool(),
        spreadUpsertTool(),
        spreadDeleteTool(),
        renderSpreadTool(),
        creativeUpsertTool(),
        creativeDeleteTool(),
        renderCreativeTool(),
        assetAddTool(),
        devicesListTool(),
        deviceBootTool(),
        captureScreenshotTool(),
        captureVideoTool(),
        lintTool(),
        exportTool(),
        variantUpsertTool(),
        variantDeleteTool(),
        variantPromoteTool(),
    });
    // clang-format on
    return table;
}

}  // namespace kelto::mcp
