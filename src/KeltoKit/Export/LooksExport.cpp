#include "KeltoKit/Export/LooksExport.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include "KeltoKit/Coding/Encoder.hpp"
#include "KeltoKit/Export/ExportManifest.hpp"
#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/Files/PackageFolder.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"

namespace kelto {
namespace fs = std::filesystem;

namespace {

struct Design {
    std::optional<std::string> variant;
    std::optional<fs::path> folder;
    Project project;
};

// exports/variants, reached from the package's folder; nothing when it is
// missing. A link there, or at exports, is refused: clearing through it
// would delete what a manifest somewhere else lists, even one inside the
// package (a link to the exports folder would clear the base's export).
std::optional<PackageFolder> variantsFolder(const FileProjectStore& store) {
    const std::optional<PackageFolder> package = PackageFolder::openIfPresent(store.root());
    if (!package) {
        return std::nullopt;
    }
    const fs::path root = FileSystem::standardized(store.root());
    return package->existingFolder((store.exportsDir() / "variants").lexically_relative(root));
}

}  // namespace

LooksExport Exporter::exportLooks(const Project& project, const FileProjectStore& store,
                                  const std::optional<std::vector<StoreTarget>>& targets,
                                  const std::optional<std::vector<std::string>>& locales,
                                  ExportLayout layout,
                                  const ExportProgressFunction& progress) const {
    // One burst for every look's export, so that the heap stays set for
    // work from one look to the next; what the caches hold of a look (its
    // backgrounds, above all) is settled before the next, which shares
    // little of it.
    const WorkBurst burst;
    // Every look's folder and project before anything is written, so that a
    // look that can't be exported stops the call with nothing changed.
    // The folders of looks that are gone are cleared from exports/variants
    // even when the project has no looks left: a link there would have
    // another package's exports cleared as if they were this one's.
    const fs::path variants = store.exportsDir() / "variants";
    // A link there is refused before anything is written.
    variantsFolder(store);
    std::vector<Design> designs;
    designs.push_back({std::nullopt, std::nullopt, project.resolved(std::nullopt)});
    std::set<std::string> lookIDs;
    for (const Variant& look : project.variants) {
        designs.push_back({look.id, folder(look.id, store), project.resolved(look.id)});
        lookIDs.insert(look.id);
    }
    for (const Design& design : designs) {
        checkOutputs(design.project, store, targets, locales, layout, design.folder);
    }

    LooksExport result;
    for (const Design& design : designs) {
        if (!result.looks.empty()) {
            WorkBurst::settle();
        }
        result.looks.push_back(
            {design.variant, exportProject(design.project, store, targets, locales, layout,
                                           design.folder, progress)});
    }

    // Looked for again: whatever stands there now is what is cleared.
    const std::optional<PackageFolder> lookFolders = variantsFolder(store);
    if (!lookFolders) {
        return result;
    }
    for (const std::string& name : lookFolders->names()) {
        if (name.starts_with('.') || lookIDs.contains(name) ||
            lookFolders->kind(name) != PackageFolder::Kind::folder) {
            continue;
        }
        const fs::path gone = variants / name;
        for (const std::string& path : ExportManifest::clear(*lookFolders, name)) {
            result.removed.push_back(gone.string() + "/" + path);
        }
    }
    return result;
}

LooksExport::Look JSONCoding<LooksExport::Look>::decode(const Decoder& decoder) {
    return {decoder.optional<std::string>("variant"), decoder.required<ExportSummary>("summary")};
}

nlohmann::json JSONCoding<LooksExport::Look>::encode(const LooksExport::Look& look) {
    ObjectEncoder encoder;
    encoder.optional("variant", look.variant);
    encoder.field("summary", look.summary);
    return std::move(encoder).json();
}

LooksExport JSONCoding<LooksExport>::decode(const Decoder& decoder) {
    return {decoder.required<std::vector<LooksExport::Look>>("looks"),
            decoder.required<std::vector<std::string>>("removed")};
}

nlohmann::json JSONCoding<LooksExport>::encode(const LooksExport& looks) {
    ObjectEncoder encoder;
    encoder.field("looks", looks.looks);
    encoder.field("removed", looks.removed);
    return std::move(encoder).json();
}

}  // namespace kelto
