#pragma once

#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Render/Layout/ElementLayout.hpp"

#include "KeltoApp/DocumentSupport/ProjectModelProbe.hpp"
#include "ModelFixture.hpp"

namespace kelto::testing {

// The two targets the editing tests place elements on.
inline constexpr const char* iphone = "ios.iphone-6.9";
inline constexpr const char* ipad = "ios.ipad-13";

// A project of bare slides with these ids, in English and German.
inline Project projectWithSlides(const std::vector<std::string>& ids) {
    Project project = FixturePackage::sampleProject();
    project.slides.clear();
    for (const std::string& id : ids) {
        project.slides.push_back(Slide{.id = id, .headline = "The " + id});
    }
    return project;
}

inline std::vector<std::string> slideIDs(const Project& project) {
    std::vector<std::string> ids;
    for (const Slide& slide : project.slides) {
        ids.push_back(slide.id);
    }
    return ids;
}

// An element as a layout shows it; only what the editing operations read.
inline ElementLayout laidOut(const ElementOwner& owner, const std::string& id,
                             ElementLayout::Kind kind = ElementLayout::Kind::text,
                             const std::string& label = "Text") {
    ElementLayout layout;
    layout.owner = owner;
    layout.id = id;
    layout.kind = kind;
    layout.label = label;
    return layout;
}

// A PNG whose left half is `left` and right half `right`.
inline std::filesystem::path writeHalves(const std::filesystem::path& path, Color left, Color right,
                                         int width = 40, int height = 20) {
    Canvas canvas(width, height, CanvasKind::opaque);
    canvas.fill(Rect(0, 0, width / 2.0, height), left);
    canvas.fill(Rect(width / 2.0, 0, width / 2.0, height), right);
    Images::write(std::move(canvas).finish(), path, ImageType::png());
    return path;
}

// A model fixture whose cases each start from a project of their own.
class EditingFixture : public ModelFixture {
protected:
    using ModelFixture::ModelFixture;

    // Shows `project` without an undo step, forgets the steps before and
    // lets any coalescing run of them end.
    void start(const Project& project, const std::optional<std::string>& selection = std::nullopt) {
        model->setProject(project);
        model->setSelection(selection);
        undo.removeAll();
        runtime.advance(5);
    }

    // Records a layout of `board` for its target and the current locale, as
    // the canvas does when it loads one.
    void recordLayout(const std::string& board, const std::vector<ElementLayout>& elements) {
        ComposedSlide composed;
        composed.slideID = board;
        composed.target = model->target(board);
        composed.locale = model->locale();
        composed.slideIDs = {board};
        composed.elements = elements;
        model->record(composed);
    }

    void setCaptures(const std::map<std::string, std::string>& found) {
        app::ProjectModelProbe::setCaptures(*model, found);
    }

    std::vector<std::string> shownSlideIDs() const { return slideIDs(model->project()); }
};

}  // namespace kelto::testing
