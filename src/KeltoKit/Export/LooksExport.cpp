#include "KeltoKit/Export/LooksExport.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <system_error>

#include "KeltoKit/Coding/Encoder.hpp"
#include "KeltoKit/Export/ExportManifest.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"
#include "KeltoKit/Store/FileName.hpp"

namespace kelto {
namespace fs = std::filesystem;

namespace {

struct Design {
    std::optional<std::string> variant;
    std::optional<fs::path> folder;
    Project project;
};

// The names under exports/variants, sorted; none when it can't be listed.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entries(folder, error), end; !error && entries != end;
         entries.increment(error)) {
        names.push_back(entries->path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

// A folder itself, not a link to one: clearing through a link would delete
// what a manifest somewhere else lists, even one inside the package (a link
// to the exports folder would clear the base's export).
bool isRealFolder(const fs::path& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

LooksExport Exporter::exportLooks(const Project& project, const FileProjectStore& store,
                                  const std::optional<std::vector<StoreTarget>>& targets,
                                  const std::optional<std::vector<std::string>>& locales,
                                  ExportLayout layout,
                                  const ExportProgressFunction& progress) const {
    // One burst for every look's export: the caches and the heap kept for
    // the base serve the looks that follow.
    const WorkBurst burst;
    // Every look's folder and project before anything is written, so that a
    // look that can't be exported stops the call with nothing changed.
    // The folders of looks that are gone are cleared from exports/variants
    // even when the project has no looks left: a link there would have
    // another package's exports cleared as if they were this one's.
    const fs::path variants = store.exportsDir() / "variants";
    FileName::checkInside(variants, store.root());
    std::vector<Design> designs;
    designs.push_back({std::nullopt, std::nullopt, project.resolved(std::nullopt)});
    std::set<std::string> lookIDs;
    for (const Variant& look : project.variants) {
        designs.push_back({look.id, folder(look.id, store), project.resolved(look.id)});
        FileName::checkInside(*designs.back().folder, store.root());
        lookIDs.insert(look.id);
    }
    for (const Design& design : designs) {
        checkOutputs(design.project, store, targets, locales, layout, design.folder);
    }

    LooksExport result;
    for (const Design& design : designs) {
        result.looks.push_back(
            {design.variant, exportProject(design.project, store, targets, locales, layout,
                                           design.folder, progress)});
    }

    if (!isRealFolder(variants)) {
        return result;
    }
    for (const std::string& name : namesIn(variants)) {
        if (name.starts_with('.') || lookIDs.contains(name) || !isRealFolder(variants / name)) {
            continue;
        }
        const fs::path gone = variants / name;
        for (const std::string& path : ExportManifest::clear(gone)) {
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
