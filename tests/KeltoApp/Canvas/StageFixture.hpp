#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "KeltoApp/Canvas/EditorCanvas.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/DocumentSupport/FakeFileWatchers.hpp"
#include "KeltoApp/DocumentSupport/FakeRuntime.hpp"
#include "KeltoApp/DocumentSupport/FakeUiHooks.hpp"
#include "KeltoApp/DocumentSupport/FixturePackage.hpp"
#include "KeltoApp/Support/EditorFixture.hpp"
#include "KeltoApp/Support/FakeRenderer.hpp"
#include "KeltoApp/UIKit/Anim.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"
#include "KeltoApp/UIKit/UndoStackSink.hpp"

namespace kelto::testing {

// The editor design with an iPad target beside the iPhone, so that a board
// can change its shape.
inline Project stageProject() {
    Project project = EditorDesign::project();
    project.targets.push_back("ios.ipad-13");
    return project;
}

// A window's model on the editor design whose renders the test completes.
// Every layout spans its spread's slides, its headline sits at (200, 400)
// and it gains the free elements of `extras` ("badge", whose frame starts at
// `badgeX`, and others at (600, 900)); each element's content key ends in
// its entry of `revision`, so that a test moves an element or changes its
// content without touching the engine; `frames`, `rotations`, `labels` and
// `devices` (the ids laid out as devices without a screenshot) change any
// element. `touch` changes the project, so that the render key
// changes.
class StageFixture : public ::testing::Test {
protected:
    explicit StageFixture(const Project& project = stageProject()) : package(project) {
        app::Anim::setInstant(true);
        model = app::ProjectModel::open(
            package.root(), runtime, ui,
            {.renderService = &renderer.service(), .fileWatchers = &watchers});
        model->setUndoSink(&undo);
        bridge = std::make_unique<app::ModelBridge>(*model);
        // Runs on the test's thread: the fake service sorts requests out at
        // once.
        renderer.functions().shapeLayouts([this](ComposedSlide& layout) {
            if (const auto spread = model->project().spreadContaining(layout.slideID)) {
                layout.slideIDs = spread->slides;
            }
            for (const std::string& id : extras) {
                layout.elements.push_back(ElementLayout{
                    .id = id,
                    .owner = ElementOwner::slide(layout.slideID),
                    .frame = id == "badge" ? Rect{badgeX, 0, 100, 50} : Rect{600, 900, 100, 50},
                    .contentKey = layout.slideID + "/" + id});
            }
            for (ElementLayout& element : layout.elements) {
                if (element.id == "headline") {
                    element.frame = Rect{200, 400, 100, 50};
                }
                if (const auto frame = frames.find(element.id); frame != frames.end()) {
                    element.frame = frame->second;
                }
                if (const auto turn = rotations.find(element.id); turn != rotations.end()) {
                    element.rotation = turn->second;
                }
                if (const auto label = labels.find(element.id); label != labels.end()) {
                    element.label = label->second;
                }
                if (devices.contains(element.id)) {
                    element.kind = ElementLayout::Kind::device;
                    element.content = ElementLayout::DeviceContent{};
                }
                element.contentKey += revision[element.id];
            }
        });
    }
    ~StageFixture() override {
        renderer.functions().shapeLayouts({});
        bridge.reset();
        model->setUndoSink(nullptr);
        app::Anim::setInstant(false);
    }

    Slide slide(const std::string& id) const { return model->project().board(id).value(); }
    app::RenderKey key(const std::string& id, double scale = 0.5) const {
        return model->renderKey(slide(id), std::nullopt, std::nullopt, scale);
    }
    std::string uid(const std::string& slideID, const std::string& element) const {
        return "slide:" + slideID + "/" + element;
    }
    // An edit of the slide's eyebrow: a new render key for it.
    void touch(const std::string& id) {
        model->editBoard(id, "Edit", std::nullopt, [count = ++edits](Slide& slide) {
            slide.eyebrow = LocalizedText({{"en-US", std::to_string(count)}});
        });
    }
    // The same as an outside change by the agent.
    void agentTouch(const std::string& id) {
        Project changed = model->project();
        changed.modifyBoard(id, [count = ++edits](Slide& slide) {
            slide.eyebrow = LocalizedText({{"en-US", "agent " + std::to_string(count)}});
        });
        model->show(changed);
    }
    // The layer renders asked for after the first `count` calls.
    std::vector<std::string> layersAfter(std::size_t count) {
        std::vector<std::string> layers;
        for (const std::string& call : renderer.functions().callsAfter(count)) {
            if (call.starts_with("layer ")) {
                layers.push_back(call);
            }
        }
        return layers;
    }
    std::size_t calls() { return renderer.functions().calls().size(); }

    // A shown canvas of the board with its renders done; 1320 × 2868 board
    // pixels are shown at half size.
    std::unique_ptr<app::EditorCanvas> makeCanvas(const std::string& id, int slices = 1,
                                                  QSizeF size = QSizeF(660, 1434)) {
        auto made = std::make_unique<app::EditorCanvas>(*bridge, runtime, renderer.service());
        made->setCanvasSize(QSizeF(size.width() * slices, size.height()));
        made->setRenderScale(0.5);
        made->setSlide(id, slices);
        made->show();
        renderer.completeAll();
        return made;
    }

    FakeRuntime runtime;
    FakeUiHooks ui;
    app::UndoStackSink undo;
    FakeRenderer renderer{runtime};
    FixturePackage package;
    // Report only what a test hands them, such as the agent's activity log.
    FakeFileWatchers watchers;
    std::unique_ptr<app::ProjectModel> model;
    std::unique_ptr<app::ModelBridge> bridge;
    std::vector<std::string> extras = {"badge"};
    double badgeX = 0;
    std::map<std::string, std::string> revision;
    std::map<std::string, Rect> frames;
    std::map<std::string, double> rotations;
    std::map<std::string, std::string> labels;
    std::set<std::string> devices;
    int edits = 0;
};

}  // namespace kelto::testing
