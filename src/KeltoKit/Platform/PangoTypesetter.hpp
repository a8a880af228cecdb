#pragma once

#include <memory>

#include "KeltoKit/Platform/FontConfig.hpp"
#include "KeltoKit/Platform/Typesetter.hpp"

namespace kelto {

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

private:
    std::shared_ptr<FontConfig> fonts_;
};

}  // namespace kelto
