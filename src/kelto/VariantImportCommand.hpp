#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Model/JSONValue.hpp"
#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/Variant.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

namespace kelto::cli {

// `kelto variant-import`: another package's design stored as a look of this
// project, as the patch from this base to it.
void addVariantImportCommand(CLI::App& root);

// The patch that turns `base` into `other`.
using PatchMaker = std::function<JSONValue(const Project& other, const Project& base)>;

// What an import stored.
struct ImportedLook {
    Variant look;
    std::vector<std::string> lookIDs;  // every look of the project afterwards, in order
};

// Stores the look `id` of `other` in the package under its lock: it
// replaces a look of that id in place, else it is appended. The look is
// held to the rules of every look (LookRules::showing), and its patch must
// give back `other` (without its looks) when applied to the base; otherwise
// the package is left as it was, and for the patch a validation error names
// `from`.
ImportedLook importLook(
    const FileProjectStore& store, const Project& other, const std::string& id,
    const std::optional<std::string>& name, const std::string& from,
    const PatchMaker& makePatch = [](const Project& other, const Project& base) {
        return other.patch(base);
    });

// The size of a patch as a JSON encoder in its default settings writes it:
// compact, with "/" escaped as "\/".
std::size_t patchByteCount(const JSONValue& patch);

}  // namespace kelto::cli
