#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "KeltoKit/Platform/Text/FontConfig.hpp"
#include "KeltoKit/Platform/Text/Typesetter.hpp"

namespace kelto {

// A BCP 47 tag as the typesetter sets it. Pango and fontconfig know Chinese
// by region ("zh-cn", "zh-tw", "zh-hk") rather than by script subtag, and
// the region-variant Han fonts cover the same characters for every
// language, so nothing but the family list makes fontconfig prefer the
// face of the text's region.
struct PangoLanguage {
    std::string tag;        // Pango's spelling; empty: no language
    std::string hanFamily;  // tried after the run's family; empty: none

    // Absent subtags, and a tag that is not made of letters, digits and
    // separators, give no language.
    static PangoLanguage of(std::string_view locale);

    bool operator==(const PangoLanguage&) const = default;
};

// The typesetter: lines broken and shaped by Pango (HarfBuzz underneath),
// fonts found through fontconfig, glyphs drawn with PangoCairo. Every thread
// typesets with its own font map on the newest generation of `fonts`.
class PangoTypesetter final : public Typesetter {
public:
    explicit PangoTypesetter(std::shared_ptr<FontConfig> fonts);

    // Over the machine's fonts (FontConfig::shared), made on first use.
    static const PangoTypesetter& shared();

    const std::shared_ptr<FontConfig>& fonts() const { return fonts_; }

    TextFrame layout(const AttributedText& text, double width) const override;
    void drawLine(Canvas& canvas, const TextFrame& frame, std::size_t index, Point origin,
                  double slant) const override;
    Path linePath(const TextFrame& frame, std::size_t index, Point origin,
                  double slant) const override;
    std::vector<LineRange> visualRanges(const TextFrame& frame, std::size_t index,
                                        std::size_t begin, std::size_t end) const override;
    std::optional<FontInfo> findFont(const std::string& family, int weight, bool italic,
                                     double size) const override;
    std::string systemFamily() const override;
    void addFontFiles(const std::vector<std::filesystem::path>& files) const override;

    // The glyphs of the frame that no font has, which draw as boxes holding
    // the character's code.
    std::size_t missingGlyphCount(const TextFrame& frame) const;

private:
    std::shared_ptr<FontConfig> fonts_;
};

}  // namespace kelto
