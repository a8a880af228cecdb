#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "KeltoKit/Devices/BuiltinSpecs.hpp"
#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Export/ExportManifest.hpp"
#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/Theme.hpp"
#include "KeltoKit/Render/Compose/SlideRenderer.hpp"

// Projects, renderers and read-backs for the tests of exports.
namespace kelto::testing {

inline SlideRenderer builtinRenderer() {
    return SlideRenderer(DeviceCatalog{.frames = BuiltinSpecs::fallbackFrames()});
}

// A slide of text alone: the cheapest full-size render there is.
inline Slide textSlide(std::string id) {
    Slide slide;
    slide.id = std::move(id);
    slide.archetype = Archetype::textOnly;
    slide.headline = LocalizedText("Plan your day");
    return slide;
}

inline Creative creativeOn(std::string canvas, std::string id, std::optional<Motion> motion = {}) {
    Creative creative;
    creative.canvas = std::move(canvas);
    creative.slide = textSlide(std::move(id));
    creative.motion = std::move(motion);
    return creative;
}

// Slides "a" and "b" on the Play phone, in en-US.
inline Project smallProject() {
    Project project;
    project.appName = "Test";
    project.theme = Theme::kelto();
    project.locales = {"en-US"};
    project.targets = {"play.phone"};
    project.slides = {textSlide("a"), textSlide("b")};
    return project;
}

// The paths the folder's manifest lists, in its order.
inline std::vector<std::string> manifestPaths(const std::filesystem::path& folder) {
    std::vector<std::string> paths;
    for (const ExportManifest::Entry& entry :
         ExportManifest::load(folder).value_or(ExportManifest{}).files) {
        paths.push_back(entry.path);
    }
    return paths;
}

}  // namespace kelto::testing
