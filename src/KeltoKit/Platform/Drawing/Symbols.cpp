#include "KeltoKit/Platform/Drawing/Symbols.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "KeltoKit/Platform/Drawing/SymbolsEmbedded.hpp"
#include "KeltoKit/Platform/SVG/VectorImage.hpp"

namespace kelto {
namespace {

const EmbeddedSymbol* find(std::string_view name) {
    static const auto index = [] {
        std::unordered_map<std::string_view, const EmbeddedSymbol*> byName;
        for (const EmbeddedSymbol& symbol : embeddedSymbols()) {
            byName.emplace(symbol.name, &symbol);
        }
        return byName;
    }();
    const auto found = index.find(name);
    return found == index.end() ? nullptr : found->second;
}

// Where the whole icon goes so that its ink box, scaled uniformly to fit the
// rect, sits in the rect's centre; absent when nothing can be drawn.
std::optional<Rect> placement(const VectorImage& icon, const Rect& rect) {
    const auto ink = icon.inkBounds();
    if (!ink) {
        return std::nullopt;
    }
    const double scale = std::min(rect.width() / ink->width(), rect.height() / ink->height());
    if (!std::isfinite(scale) || !(scale > 0) || !std::isfinite(rect.midX()) ||
        !std::isfinite(rect.midY())) {
        return std::nullopt;
    }
    const double inkX = rect.midX() - ink->width() * scale / 2;
    const double inkY = rect.midY() - ink->height() * scale / 2;
    return Rect(inkX - ink->minX() * scale, inkY - ink->minY() * scale, icon.size().width * scale,
                icon.size().height * scale);
}

}  // namespace

bool Symbols::exists(std::string_view name) {
    return find(name) != nullptr;
}

std::vector<std::string_view> Symbols::names() {
    std::vector<std::string_view> result;
    for (const EmbeddedSymbol& symbol : embeddedSymbols()) {
        result.push_back(symbol.name);
    }
    return result;
}

void Symbols::draw(Canvas& canvas, std::string_view name, const Rect& rect, const Color& colour) {
    const EmbeddedSymbol* symbol = find(name);
    if (symbol == nullptr) {
        return;
    }
    // A document of its own per call: librsvg handles are not shared between
    // threads.
    const auto icon =
        VectorImage::svg(std::vector<std::uint8_t>(symbol->svg, symbol->svg + symbol->size));
    if (!icon) {
        return;
    }
    const auto target = placement(*icon, rect.standardized());
    if (!target) {
        return;
    }
    // The icons paint in currentColor, which librsvg draws black: the tint
    // turns every colour of the icon into the one asked for.
    canvas.tint([&] { icon->draw(canvas, *target); }, colour);
}

}  // namespace kelto
