#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "KeltoKit/Export/ExportManifest.hpp"
#include "KeltoKit/Export/Exporter.hpp"
#include "KeltoKit/Model/StoreLocale.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Store/FileName.hpp"

// Where every exported file goes. The paths are what users upload from and
// what manifests record, so they never change between versions.
namespace kelto {
namespace fs = std::filesystem;

namespace {

// At least two digits, never cut: 1 → "01", 100 → "100".
std::string number(int index) {
    std::string digits = std::to_string(index);
    if (digits.size() < 2) {
        digits.insert(0, 2 - digits.size(), '0');
    }
    return digits;
}

std::string platformFolder(const StoreTarget& target) {
    return target.platform == Platform::ios ? "ios" : "android";
}

// fastlane's folder for one class of Android device.
std::string androidScreenshotsFolder(const StoreTarget& target) {
    if (target.id == StoreTarget::playTablet7().id) {
        return "sevenInchScreenshots";
    }
    if (target.id == StoreTarget::playTablet10().id) {
        return "tenInchScreenshots";
    }
    return "phoneScreenshots";
}

// fastlane's upload tools find a listing by its folder's name, each only
// under its own store's spelling of the language; a locale the store has no
// language for keeps its name, though an export writes nothing there.
std::string storeFolder(const StoreTarget& target, const std::string& locale) {
    return std::string(StoreLocale::code(target.platform, locale).value_or(locale));
}

std::string creativeFolder(ExportLayout layout, const StoreTarget& canvas,
                           const std::string& locale) {
    if (layout == ExportLayout::fastlane) {
        return "fastlane/creatives/" + storeFolder(canvas, locale) + "/" + canvas.id + "/";
    }
    return platformFolder(canvas) + "/" + canvas.id + "/" + locale + "/";
}

}  // namespace

std::string Exporter::path(ExportLayout layout, const StoreTarget& target,
                           const std::string& locale, int index, const Slide& slide) {
    const std::string n = number(index);
    if (layout == ExportLayout::kelto) {
        return platformFolder(target) + "/" + target.id + "/" + locale + "/" + n + "-" + slide.id +
               ".png";
    }
    const std::string folder = storeFolder(target, locale);
    if (target.platform == Platform::android) {
        return "fastlane/metadata/android/" + folder + "/images/" +
               androidScreenshotsFolder(target) + "/" + n + "_" + slide.id + ".png";
    }
    if (target.family == DeviceFamily::foldable) {
        return "fastlane/iphone-duo/" + folder + "/" + n + "_" + slide.id + ".png";
    }
    // One folder per locale for every other iPhone and iPad: the target's
    // id tells their files apart, the number keeps the order.
    return "fastlane/screenshots/" + folder + "/" + n + "_" + target.id + ".png";
}

std::string Exporter::creativeStillPath(ExportLayout layout, const StoreTarget& canvas,
                                        const std::string& locale, const Creative& creative) {
    return creativeFolder(layout, canvas, locale) + creative.id() + ".png";
}

std::string Exporter::creativeVideoPath(ExportLayout layout, const StoreTarget& canvas,
                                        const std::string& locale, const Creative& creative) {
    return creativeFolder(layout, canvas, locale) + creative.id() + ".mp4";
}

std::optional<std::filesystem::path> Exporter::folder(const std::optional<std::string>& variantID,
                                                      const FileProjectStore& store) {
    if (!variantID) {
        return std::nullopt;
    }
    FileName::check(*variantID, "Variant id");
    return store.exportsDir() / "variants" / *variantID;
}

std::set<fs::path> Exporter::folders(const Project& project, const FileProjectStore& store) {
    std::set<fs::path> made;
    // The folders from the package down to the file; a folder met before
    // came with those above it.
    const auto addWayTo = [&made](const fs::path& file) {
        for (fs::path folder = file.parent_path(); !folder.empty(); folder = folder.parent_path()) {
            if (!made.insert(folder).second) {
                break;
            }
        }
    };
    const auto addExport = [&](const std::vector<std::string>& locales, const fs::path& into) {
        const fs::path exportFolder = into.lexically_relative(store.root());
        addWayTo(exportFolder / ExportManifest::fileName);
        for (const std::string& locale : locales) {
            if (!FileName::isSafeComponent(locale)) {
                continue;
            }
            for (const ExportLayout layout : allExportLayouts) {
                for (const StoreTarget& target : StoreTarget::all()) {
                    addWayTo(exportFolder / path(layout, target, locale, 1, Slide{}));
                }
                for (const StoreTarget& canvas : StoreTarget::canvases()) {
                    addWayTo(exportFolder / creativeStillPath(layout, canvas, locale, Creative{}));
                }
            }
        }
    };
    addExport(project.locales, store.exportsDir());
    for (const Variant& look : project.variants) {
        if (!FileName::isSafeComponent(look.id)) {
            continue;
        }
        // A look whose patch does not apply exports nothing (lint reports
        // it), yet its folder is the look's all the same.
        std::vector<std::string> locales;
        try {
            locales = project.applying(look).locales;
        } catch (const KeltoError&) {
        }
        addExport(locales, *folder(look.id, store));
    }
    return made;
}

}  // namespace kelto
