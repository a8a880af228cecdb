#pragma once

#include <span>

#include "KeltoKit/Platform/Drawing/SymbolsEmbedded.hpp"

namespace kelto {

// The rows of the editor's own symbol table, resources/symbols/ui-symbols.tsv,
// as the build embeds them: the symbols of controls, apart from the symbols
// that designs name.
std::span<const EmbeddedSymbol> embeddedUiSymbols();

}  // namespace kelto
