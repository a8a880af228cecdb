#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace kelto {

// One row of the symbol table with its SVG file's bytes, as the build embeds
// them (the source is generated from resources/symbols/symbols.tsv).
struct EmbeddedSymbol {
    std::string_view name;
    std::string_view file;
    const unsigned char* svg;
    std::size_t size;
};

// The table's rows in its order.
std::span<const EmbeddedSymbol> embeddedSymbols();

}  // namespace kelto
