#pragma once

#include <string>

namespace kelto::testing {

// A wallpaper of the shape desktop wallpapers have, its view box 1920 × 1080
// and its nominal size `width` × `height`: a 16:9 box of some 200 curved
// paths, a blurred bubble drawn 76 times through `use`, and three filters of
// a blur, an offset and a blur, which move what they draw by
// 3 × 6 + 4 + 3 × 2 = 28 units at most.
inline std::string filteredWallpaperSVG(int width, int height) {
    std::string text =
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
        R"(width=")" +
        std::to_string(width) + R"(" height=")" + std::to_string(height) +
        R"(" viewBox="0 0 1920 1080"><defs>)";
    for (int filter = 0; filter < 3; ++filter) {
        text += R"(<filter id="f)" + std::to_string(filter) +
                R"(" x="-0.2" y="-0.2" width="1.4" height="1.4">)"
                R"(<feGaussianBlur in="SourceAlpha" stdDeviation="6"/><feOffset dy="4"/>)"
                R"(<feGaussianBlur stdDeviation="2" result="s"/>)"
                R"(<feMerge><feMergeNode in="s"/><feMergeNode in="SourceGraphic"/></feMerge>)"
                "</filter>";
    }
    text += R"x(<g id="bubble"><circle r="24" fill="#fff" filter="url(#f0)"/>)x"
            R"(<path d="M-10 -4 C-6 -12 6 -12 10 -4" fill="none" stroke="#ccc"/></g>)"
            R"(<linearGradient id="sky"><stop offset="0"/><stop offset="1" stop-color="#08f"/>)"
            "</linearGradient></defs>"
            R"x(<rect width="1920" height="1080" fill="url(#sky)"/>)x";
    for (int path = 0; path < 200; ++path) {
        std::string d =
            "M" + std::to_string((path * 97) % 1900) + " " + std::to_string((path * 53) % 1060);
        for (int curve = 0; curve < 12; ++curve) {
            d += " c" + std::to_string(10 + curve) + " -20 " + std::to_string(30 - curve) + " 20 " +
                 std::to_string(40 + curve) + " " + std::to_string(curve % 5 - 2);
        }
        text += R"(<path fill="#2a6" fill-opacity="0.3" d=")" + d + R"(z"/>)";
    }
    text += R"x(<g filter="url(#f1)"><path d="M0 900 C400 800 800 1000 1200 880 S1800 950 1920 )x"
            R"x(860 L1920 1080 L0 1080z" fill="#135"/></g>)x";
    text += R"x(<g filter="url(#f2)"><path d="M300 200 h300 v160 h-300z" fill="#fff"/>)x"
            R"(<path d="M1200 300 h400 v200 h-400z" fill="#fff"/></g>)";
    for (int use = 0; use < 76; ++use) {
        text += R"(<use xlink:href="#bubble" transform="translate()" +
                std::to_string(40 + use * 24) + " " + std::to_string(100 + (use * 37) % 800) +
                R"x()"/>)x";
    }
    return text + "</svg>";
}

}  // namespace kelto::testing
