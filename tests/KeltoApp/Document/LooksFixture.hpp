#pragma once

#include <functional>
#include <optional>
#include <string>

#include "KeltoKit/Render/Layout/ElementLayout.hpp"

#include "ModelFixture.hpp"

namespace kelto::testing {

// A look of `base` made by changing a copy of it.
inline Variant lookFrom(const Project& base, std::string id, std::optional<std::string> name,
                        const std::function<void(Project&)>& change) {
    Project look = base;
    change(look);
    return Variant{.id = std::move(id), .name = std::move(name), .patch = look.patch(base)};
}

inline void setEnglishHeadline(Project& project, const std::string& slide,
                               const std::string& words) {
    project.modifyBoard(slide, [&](Slide& board) { board.headline.values["en-US"] = words; });
}

// The sample project with a store-art creative "hero" and two looks: "bold"
// (named "Bold") gives the intro its own headline, "quiet" (no name) the
// notes slide.
inline Project projectWithLooks() {
    Project base = FixturePackage::sampleProject();
    base.creatives = {
        Creative{.canvas = "ios.header", .slide = Slide{.id = "hero", .headline = "Hero words"}}};
    base.variants = {
        lookFrom(base, "bold", "Bold",
                 [](Project& look) { setEnglishHeadline(look, "intro", "Bold intro"); }),
        lookFrom(base, "quiet", std::nullopt,
                 [](Project& look) { setEnglishHeadline(look, "notes", "Quiet notes"); }),
    };
    return base;
}

// A built-in text of a slide or creative, as the canvas lays it out.
inline ElementLayout boardText(const std::string& board, const std::string& field) {
    ElementLayout layout;
    layout.owner = ElementOwner::slide(board);
    layout.id = field;
    layout.kind = ElementLayout::Kind::text;
    layout.label = "Headline";
    return layout;
}

// A model on a package with looks.
class LooksFixture : public ModelFixture {
protected:
    explicit LooksFixture(const Project& project = projectWithLooks()) : ModelFixture(project) {}

    std::string toastText() const { return model->toast() ? model->toast()->text : ""; }
    std::optional<LookTextScope> scopeOf(const std::string& board, const std::string& field) const {
        return model->textScope(boardText(board, field));
    }
};

}  // namespace kelto::testing
