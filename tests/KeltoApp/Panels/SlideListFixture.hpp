/*
 * Builds numbered projects and a live slide list for the panel tests. The view works on the
 * fixture's model through the bridge, and its pictures come from a renderer whose work a test
 * completes by hand. Row helpers turn a row number within a section into a model index.
 * shownSlides reads the order from the list and projectSlides reads it from the project, so that a
 * test can compare the two after a change.
 */
#pragma once

#include <QModelIndex>
#include <memory>
#include <string>
#include <vector>

#include "KeltoApp/Canvas/ImageMemory.hpp"
#include "KeltoApp/Panels/SlideListModel.hpp"
#include "KeltoApp/Panels/SlideListView.hpp"
#include "KeltoApp/Support/EditorFixture.hpp"
#include "KeltoApp/Support/FakeRenderer.hpp"

namespace kelto::testing {

// Slides "s1" … "sN" with the headlines "Slide 1" …, and spreads over the
// given runs of them.
inline Project numberedSlides(int count, const std::vector<std::vector<std::string>>& spreads) {
    // The lists of the editor design are emptied while its other settings stay, so a count of 0
    // still gives a usable project without slides or creatives.
    Project project = EditorDesign::project();
    project.slides.clear();
    project.creatives.clear();
    project.spreads.clear();
    project.variants.clear();
    for (int number = 1; number <= count; ++number) {
        project.slides.push_back(Slide{.id = "s" + std::to_string(number),
                                       .headline = "Slide " + std::to_string(number)});
    }
    // Spread ids count from 0 although slide ids count from 1, so the first run is "spread0" and
    // may begin with "s1".
    for (std::size_t index = 0; index < spreads.size(); ++index) {
        project.spreads.push_back(
            Spread{.id = "spread" + std::to_string(index), .slides = spreads[index]});
    }
    return project;
}

// One window's slide list over the editor fixture, its pictures from a
// rendering service whose renders the test completes.
class SlideListFixture : public EditorFixture {
protected:
    explicit SlideListFixture(const Project& project = EditorDesign::project())
        : EditorFixture(project) {
        view = std::make_unique<app::SlideListView>(*bridge, runtime, renderer.service(), memory);
        view->resize(300, 900);
    }
    // The view was built on the renderer, the memory and the base fixture's bridge, so it goes
    // before them.
    ~SlideListFixture() override { view.reset(); }

    app::SlideListModel& rows() const { return view->rows(); }
    QModelIndex sectionRow(app::SlideListModel::Section section) const {
        return rows().sectionIndex(section);
    }
    QModelIndex slideRow(int row) const {
        return rows().index(row, 0, sectionRow(app::SlideListModel::Section::slides));
    }
    QModelIndex creativeRow(int row) const {
        return rows().index(row, 0, sectionRow(app::SlideListModel::Section::creatives));
    }
    // The ids of the slide rows, in order.
    std::vector<std::string> shownSlides() const {
        std::vector<std::string> ids;
        const QModelIndex section = sectionRow(app::SlideListModel::Section::slides);
        for (int row = 0; row < rows().rowCount(section); ++row) {
            // A row without an id reads as "?", which keeps the list at full length and makes a
            // comparison fail at that place.
            ids.push_back(rows().idOf(rows().index(row, 0, section)).value_or("?"));
        }
        return ids;
    }
    std::vector<std::string> projectSlides() const {
        std::vector<std::string> ids;
        for (const Slide& slide : model->project().slides) {
            ids.push_back(slide.id);
        }
        return ids;
    }

    FakeRenderer renderer{runtime};
    app::ImageMemory memory;
    // The fixture owns the view. A test that puts it into a window must take it out again before
    // the window dies, or it would be deleted twice.
    std::unique_ptr<app::SlideListView> view;
};

}  // namespace kelto::testing
