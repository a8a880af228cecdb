#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KeltoApp/Canvas/ImageMemory.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/DocumentSupport/FakeRuntime.hpp"
#include "KeltoApp/DocumentSupport/FakeUiHooks.hpp"
#include "KeltoApp/DocumentSupport/FixturePackage.hpp"
#include "KeltoApp/Support/FakeRenderer.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto::testing {

// The sample's three slides, "notes" and "share" joined in the spread
// "pair", so that those two share their content's fingerprint.
inline Project canvasProject() {
    Project project = FixturePackage::sampleProject();
    project.spreads.push_back(Spread{.id = "pair", .slides = {"notes", "share"}});
    return project;
}

// One window's model on a fixture package, its bridge, a rendering service
// whose renders the test completes, and an image memory of the test's own.
class CanvasFixture : public ::testing::Test {
protected:
    CanvasFixture() : package(canvasProject()) {
        model = app::ProjectModel::open(package.root(), runtime, ui,
                                        {.renderService = &renderer.service()});
        bridge = std::make_unique<app::ModelBridge>(*model);
    }

    Slide slide(const std::string& id) const { return model->project().slide(id).value(); }

    FakeRuntime runtime;
    FakeUiHooks ui;
    FakeRenderer renderer{runtime};
    FixturePackage package;
    app::ImageMemory memory;
    std::unique_ptr<app::ProjectModel> model;
    std::unique_ptr<app::ModelBridge> bridge;
};

}  // namespace kelto::testing
