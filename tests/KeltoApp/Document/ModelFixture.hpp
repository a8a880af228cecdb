/*
 * Opens a project model on a fixture package, with the runtime, UI hooks, file watchers and undo
 * sink replaced by fakes that a test can drive or inspect. The constructor only prepares the
 * package and SetUp opens the model, so a derived fixture can override SetUp to pass other
 * options.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/DocumentSupport/FakeFileWatchers.hpp"
#include "KeltoApp/DocumentSupport/FakeRuntime.hpp"
#include "KeltoApp/DocumentSupport/FakeUiHooks.hpp"
#include "KeltoApp/DocumentSupport/FakeUndoSink.hpp"
#include "KeltoApp/DocumentSupport/FixturePackage.hpp"
#include "KeltoApp/DocumentSupport/RecordingObserver.hpp"

namespace kelto::testing {

// One window's model on a fixture package, with fakes for every seam.
class ModelFixture : public ::testing::Test {
protected:
    explicit ModelFixture(const Project& project = FixturePackage::sampleProject())
        : package(project) {}

    void SetUp() override { openModel(); }

    void openModel(app::ProjectModel::Options options = {}) {
        // Watchers chosen by the caller are kept.
        if (options.fileWatchers == nullptr) {
            options.fileWatchers = &watchers;
        }
        model = app::ProjectModel::open(package.root(), runtime, ui, options);
        model->setUndoSink(&undo);
        model->addObserver(observer);
    }

    // Sets the headline of one slide in English, as typing does.
    void typeHeadline(const std::string& slide, const std::string& words,
                      const std::string& label = "Edit Headline") {
        model->editBoard(slide, label, "inline-headline",
                         [&](Slide& board) { board.headline.values["en-US"] = words; });
    }

    static std::string headline(const Project& project, const std::string& slide) {
        // A missing slide or English text throws here and fails the test, so it can't pass for an
        // empty headline.
        return project.slide(slide).value().headline.values.at("en-US");
    }
    std::string shownHeadline(const std::string& slide) const {
        return headline(model->project(), slide);
    }

    FakeRuntime runtime;
    FakeUiHooks ui;
    FakeFileWatchers watchers;
    FakeUndoSink undo;
    RecordingObserver observer;
    FixturePackage package;
    // Declared last and so destroyed first, while the fakes and the package it was opened with
    // still exist.
    std::unique_ptr<app::ProjectModel> model;
};

}  // namespace kelto::testing
