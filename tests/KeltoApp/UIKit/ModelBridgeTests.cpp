/*
 * Checks that a change in the project model comes out of the bridge as a Qt signal naming the
 * field, once per real change, and that the model can outlive its bridge.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/DocumentSupport/FakeRuntime.hpp"
#include "KeltoApp/DocumentSupport/FakeUiHooks.hpp"
#include "KeltoApp/DocumentSupport/FixturePackage.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

// Lets the spy's recorded argument be read back as a Field; the macro has to stand outside every
// namespace.
Q_DECLARE_METATYPE(kelto::app::Field)

namespace kelto::app {
namespace {

TEST(ModelBridge, SignalsEachFieldTheModelAnnouncesWhileItLives) {
    testing::FixturePackage package;
    testing::FakeRuntime runtime;
    testing::FakeUiHooks hooks;
    const std::unique_ptr<ProjectModel> model = ProjectModel::open(package.root(), runtime, hooks);
    // Held by pointer so that the test can end the bridge before the model.
    auto bridge = std::make_unique<ModelBridge>(*model);
    QSignalSpy spy(bridge.get(), &ModelBridge::fieldChanged);

    model->setSelection("notes");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<Field>(), Field::selection);
    model->setSelection("notes");  // no change, no signal
    EXPECT_EQ(spy.count(), 1);

    bridge.reset();
    model->setSelection("share");  // the model no longer calls the bridge
}

}  // namespace
}  // namespace kelto::app
