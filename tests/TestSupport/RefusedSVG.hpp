#pragma once

#include <filesystem>
#include <string>

#include "TestSupport/FileContents.hpp"

// A small SVG the engine refuses to draw: six levels of ten nested uses draw
// a million rectangles from a kilobyte, far past the element limit.
namespace kelto::testing {

// The sentence the engine gives for the file written by `writeRefusedSVG`.
inline std::string refusedSVGSentence(const std::filesystem::path& file) {
    return "The SVG " + file.string() +
           " is too complex to draw: it draws more than 100000 elements, counting text, path "
           "data and filter effects by their work.";
}

// `size` holds the root's size attributes; without any the drawing has no
// size.
inline void writeRefusedSVG(const std::filesystem::path& file,
                            const std::string& size = R"(width="100" height="100")") {
    std::string content = R"(<defs><rect id="l0" width="1" height="1" fill="#f00"/>)";
    for (int level = 1; level <= 6; ++level) {
        content += "<g id=\"l" + std::to_string(level) + "\">";
        for (int use = 0; use < 10; ++use) {
            content += "<use href=\"#l" + std::to_string(level - 1) + "\"/>";
        }
        content += "</g>";
    }
    writeText(file, R"(<svg xmlns="http://www.w3.org/2000/svg" )" + size + ">" + content +
                        R"(</defs><use href="#l6"/></svg>)");
}

}  // namespace kelto::testing
