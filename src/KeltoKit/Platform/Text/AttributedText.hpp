#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Drawing/Canvas.hpp"

namespace kelto {

// Where the lines of a paragraph sit in their column. Absolute: right means
// the right edge, also for right-to-left text.
enum class TextAlignment { left, center, right };

// One stretch of text with one look. Lengths are in pixels.
struct TextRun {
    std::size_t begin = 0;  // byte offsets into the text
    std::size_t end = 0;
    std::string family;  // a family the typesetter found; empty means the system font
    double size = 0;
    int weight = 400;     // OpenType weight class: 400 regular … 900 black
    bool italic = false;  // use the family's italic face (never a synthetic one)
    Color color;
    double kern = 0;        // extra space after each character
    double lineHeight = 0;  // the fixed height of every line of the run's paragraph
    TextAlignment alignment = TextAlignment::left;
    bool emphasis = false;     // the run was written between "**" (or the whole text is a block)
    double capHeight = 0;      // of the run's font at its size
    double strokePercent = 0;  // > 0: fill, then stroke with this percent of the size

    bool operator==(const TextRun&) const = default;
};

// UTF-8 text with its runs, which cover it in order without gaps. A paragraph
// ends after each "\n"; all runs of one paragraph share its line height and
// alignment.
struct AttributedText {
    std::string text;
    std::vector<TextRun> runs;
    // The BCP 47 tag of the text's language ("ja", "zh-Hant-TW"), which
    // picks regional glyph forms and the fonts for characters the runs'
    // families lack; empty when unknown.
    std::string language{};

    // The run holding the byte at `index`; null past the last run.
    const TextRun* runAt(std::size_t index) const {
        for (const TextRun& run : runs) {
            if (index >= run.begin && index < run.end) {
                return &run;
            }
        }
        return nullptr;
    }

    bool operator==(const AttributedText&) const = default;
};

}  // namespace kelto
