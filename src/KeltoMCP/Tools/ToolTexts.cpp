/*
 * Builds the pieces of answer and activity sentences, putting each caller-given text through
 * echoed before it joins the fixed wording.
 */
#include "KeltoMCP/Tools/ToolTexts.hpp"

#include "KeltoKit/Platform/Text/EchoedText.hpp"

namespace kelto::mcp::ToolTexts {

std::string listed(const std::vector<std::string>& texts) {
    std::string text;
    for (std::size_t index = 0; index < texts.size(); ++index) {
        text += index == 0 ? "" : ", ";
        text += echoed(texts[index]);
    }
    return text;
}

std::function<ToolActivity(const Arguments&)> summaryNamingID(std::string before,
                                                              std::string after) {
    // The returned function owns both texts, because it is called later, when this function's
    // parameters are gone.
    return [before = std::move(before), after = std::move(after)](const Arguments& arguments) {
        return ToolActivity{.summary =
                                before + echoed(arguments.stringIfAny("id").value_or("")) + after};
    };
}

}  // namespace kelto::mcp::ToolTexts
