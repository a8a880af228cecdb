#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "KeltoKit/Model/Project.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/DocumentSupport/FakeRuntime.hpp"
#include "KeltoApp/DocumentSupport/FakeUiHooks.hpp"
#include "KeltoApp/DocumentSupport/FixturePackage.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"
#include "KeltoApp/UIKit/UndoStackSink.hpp"

namespace kelto::testing {

// The design every editor view test starts from, one of each kind of board a
// view has to show: a slide of each archetype, the last two of them joined in
// a spread, a creative in motion on a canvas with a safe area, one look and
// two languages.
struct EditorDesign {
    static constexpr const char* hero = "hero";
    static constexpr const char* deviceTop = "device-top";
    static constexpr const char* textOnly = "text-only";
    static constexpr const char* spread = "pair";  // deviceTop and textOnly
    static constexpr const char* creative = "header-art";
    static constexpr const char* canvas = "ios.header";
    static constexpr const char* look = "bold";

    static Project project();
};

// One window's model on a package of the editor design, with the seams a
// widget test drives: virtual time, scripted dialogs, and the window's real
// undo stack, so that a test reads the labels and the number of the steps
// its clicks left.
class EditorFixture : public ::testing::Test {
protected:
    explicit EditorFixture(const Project& project = EditorDesign::project());
    ~EditorFixture() override;

    // The labels of the undo steps, oldest first.
    std::vector<std::string> undoLabels();
    int undoSteps() { return undo.stack().count(); }
    // Shows `window` as the active one, with the Edit menu's Undo and Redo
    // keys acting on the window's undo stack, as the project window has them.
    void showWithHistoryKeys(QWidget& window);

    FakeRuntime runtime;
    FakeUiHooks ui;
    app::UndoStackSink undo;
    FixturePackage package;
    std::unique_ptr<app::ProjectModel> model;
    // The model's announcements as Qt signals, as the project window has them.
    std::unique_ptr<app::ModelBridge> bridge;
};

}  // namespace kelto::testing
