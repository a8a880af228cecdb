#include "kelto/VariantImportCommand.hpp"

#include <algorithm>
#include <memory>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Store/LookRules.hpp"

#include "kelto/CommandLine.hpp"
#include "kelto/CommandOutput.hpp"
#include "kelto/ProjectOption.hpp"

namespace kelto::cli {
namespace {

struct VariantImportCommand {
    ProjectOption projectOption;
    std::string id;
    std::string from;
    std::optional<std::string> name;

    void run() const;
};

void VariantImportCommand::run() const {
    // The look's own arguments are checked before either package is read.
    if (const std::optional<std::string> refused = LookRules::idRefusal(id)) {
        throw ValidationError(*refused);
    }
    if (const std::optional<std::string> refused =
            name ? LookRules::nameRefusal(*name) : std::nullopt) {
        throw ValidationError("--name is invalid: " + *refused);
    }
    const FileProjectStore store = projectOption.store();
    // The store standardises its root, relative to the current folder.
    const Project other = FileProjectStore(from).load();
    const ImportedLook imported = importLook(store, other, id, name, from);
    std::string ids;
    for (const std::string& each : imported.lookIDs) {
        ids += (ids.empty() ? "" : ", ") + each;
    }
    printResult("Saved variant " + id + " (" + std::to_string(patchByteCount(imported.look.patch)) +
                " bytes of changes). Variants: " + ids);
}

}  // namespace

ImportedLook importLook(const FileProjectStore& store, const Project& other, const std::string& id,
                        const std::optional<std::string>& name, const std::string& from,
                        const PatchMaker& makePatch) {
    return store.modify([&](Project& base) {
        const Variant look{id, name, makePatch(other, base)};
        // Held to the rules of every look before the proof, so that what
        // the proof applies is one the package may store.
        const Project shown = LookRules::showing(base, look);
        Project expected = other;
        expected.variants.clear();
        expected.repairSpreads();
        // The proof that only the patch is needed to give the design back.
        if (!(shown == expected)) {
            throw ValidationError("The patch doesn't reproduce " + from + "; not saved.");
        }
        const auto stored = std::ranges::find(base.variants, id, &Variant::id);
        if (stored != base.variants.end()) {
            *stored = look;
        } else {
            base.variants.push_back(look);
        }
        ImportedLook imported{look, {}};
        for (const Variant& each : base.variants) {
            imported.lookIDs.push_back(each.id);
        }
        return imported;
    });
}

std::size_t patchByteCount(const JSONValue& patch) {
    // The canonical writer leaves "/" alone; in compact JSON one can only
    // stand inside a text, where the usual encoders write it as "\/".
    const std::string text = encodeCanonicalJSON(patch, JSONLayout::compact);
    return text.size() + static_cast<std::size_t>(std::ranges::count(text, '/'));
}

void addVariantImportCommand(CLI::App& root) {
    auto command = std::make_shared<VariantImportCommand>();
    CLI::App& variantImport = addCommand(
        root, "variant-import",
        "Store another package's look as a variant of this project: only what differs is kept.");
    command->projectOption.addTo(variantImport);
    variantImport.add_option("--id", command->id, "Variant id.")->required();
    variantImport
        .add_option("--from", command->from,
                    "The .kelto package whose project.json is the variant's look.")
        ->required();
    variantImport.add_option("--name", command->name, "Display name.");
    variantImport.callback([command] { command->run(); });
}

}  // namespace kelto::cli
