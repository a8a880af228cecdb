#include <gtest/gtest.h>

#include "KeltoApp/DocumentSupport/FakeRenderFunctions.hpp"
#include "KeltoApp/DocumentSupport/ProjectModelProbe.hpp"
#include "KeltoApp/Panels/LibraryPopup.hpp"
#include "KeltoApp/Panels/SlideListFixture.hpp"
#include "KeltoApp/Support/EditorGolden.hpp"

namespace kelto::testing {
namespace {

// The editor design with a two-line headline, an eyebrow and a still
// creative of its own beside the one in motion.
Project goldenProject() {
    Project project = EditorDesign::project();
    project.slides[0].eyebrow = LocalizedText("New");
    project.slides[1].headline = "{1.2}Sync\n**everywhere** you work";
    project.targets = {"ios.iphone-6.9", "play.phone"};
    project.creatives.push_back(Creative{.canvas = "ios.search-results",
                                         .slide = Slide{.id = "search-art", .headline = ""}});
    return project;
}

class PanelGoldenTest : public SlideListFixture {
protected:
    PanelGoldenTest() : SlideListFixture(goldenProject()) {}
};

TEST_F(PanelGoldenTest, SlideListWithASpreadAMarkedRowAndCreatives) {
    model->setSelection(std::string(EditorDesign::hero));
    app::ProjectModelProbe::markAgent(*model, std::string(EditorDesign::deviceTop), {});
    view->resize(300, 620);
    view->show();
    // The rows ask for their pictures as they are first painted.
    grabbed(*view);
    renderer.completeAll();
    runtime.advance(1);
    EXPECT_TRUE(matchesEditorGolden(grabbed(*view), "slide-list"));
}

TEST_F(PanelGoldenTest, LibraryOnAGooglePlayTarget) {
    model->setTargetID("play.phone");
    app::LibraryPopup popup(*bridge, runtime, nullptr,
                            [](const app::LibraryPopup::ThumbnailInput&) {
                                return FakeRenderFunctions::solid(372, 208);
                            });
    runtime.settle();
    popup.adjustSize();
    EXPECT_TRUE(matchesEditorGolden(grabbed(popup), "library-google-play"));
}

}  // namespace
}  // namespace kelto::testing
