#pragma once

#include <memory>
#include <string>
#include <vector>

#include "KeltoApp/Inspector/ProjectPanel.hpp"
#include "KeltoApp/Support/EditorFixture.hpp"

namespace kelto::testing {

// The Project tab on the fixture's model, built as the inspector builds it
// whenever the tab is shown, with a fixed list of installed families.
class ProjectPanelFixture : public EditorFixture {
protected:
    static inline const std::vector<std::string> machineFonts = {"Inter", "Noto Sans", "Roboto"};

    explicit ProjectPanelFixture(const Project& project = EditorDesign::project())
        : EditorFixture(project) {}

    app::ProjectPanel& panel() {
        if (!panel_) {
            panel_ = std::make_unique<app::ProjectPanel>(*bridge, runtime, machineFonts);
        }
        return *panel_;
    }

    // The project as project.json holds it once every edit is written.
    nlohmann::json writtenJSON() {
        EXPECT_TRUE(model->flush());
        return nlohmann::json::parse(package.bytes());
    }

    std::string toastText() const { return model->toast() ? model->toast()->text : ""; }

private:
    std::unique_ptr<app::ProjectPanel> panel_;
};

}  // namespace kelto::testing
