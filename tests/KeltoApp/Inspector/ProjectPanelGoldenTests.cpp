/*
 * Renders the Project tab in the dark appearance, scrolled to its type section, and compares the
 * picture with a stored golden image.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>

#include "KeltoApp/Inspector/ProjectPanelFixture.hpp"
#include "KeltoApp/Shell/Appearance.hpp"
#include "KeltoApp/Support/AppearanceScope.hpp"
#include "KeltoApp/Support/EditorGolden.hpp"
#include "KeltoApp/UIKit/FormScroll.hpp"
#include "KeltoApp/UIKit/FormSection.hpp"

namespace kelto::app {
namespace {

class ProjectPanelGolden : public testing::ProjectPanelFixture {};

TEST_F(ProjectPanelGolden, TheProjectTabInDarkScrolledToType) {
    // The appearance scope must outlive both the building and the grabbing of the panel, so the
    // drawing sits in a lambda; the comparison runs after the scope has ended.
    const QImage drawn = [&] {
        const testing::AppearanceScope appearance(AppearanceSetting::dark);
        ProjectPanel& shown = panel();
        shown.resize(400, 720);
        shown.show();
        FormScroll& form = shown.form();
        // A scroll bar clamps its value to its range, so the panel is sized and shown before this.
        form.verticalScrollBar()->setValue(shown.typeSection().y());
        return testing::grabbed(shown);
    }();
    EXPECT_TRUE(testing::matchesEditorGolden(drawn, "project-panel-type-dark"));
}

}  // namespace
}  // namespace kelto::app
