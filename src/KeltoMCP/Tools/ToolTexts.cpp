#include "KeltoMCP/Tools/ToolTexts.hpp"

namespace kelto::mcp::ToolTexts {

std::string listed(const std::vector<std::string>& texts) {
    std::string text;
    for (std::size_t index = 0; index < texts.size(); ++index) {
        text += index == 0 ? "" : ", ";
        text += texts[index];
    }
    return text;
}

std::vector<std::string> slideIDs(const Project& project) {
    std::vector<std::string> ids;
    ids.reserve(project.slides.size());
    for (const Slide& slide : project.slides) {
        ids.push_back(slide.id);
    }
    return ids;
}

std::vector<std::string> variantIDs(const Project& project) {
    std::vector<std::string> ids;
    ids.reserve(project.variants.size());
    for (const Variant& look : project.variants) {
        ids.push_back(look.id);
    }
    return ids;
}

}  // namespace kelto::mcp::ToolTexts
