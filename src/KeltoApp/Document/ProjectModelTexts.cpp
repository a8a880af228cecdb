// Reading and writing the texts the views edit in place.
#include <algorithm>

#include "KeltoKit/Render/Layout/ElementLayout.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {

namespace {

bool isBuiltInText(const ElementLayout& layout) {
    return layout.owner.kind == ElementOwner::Kind::slide &&
           std::ranges::find(Slide::textFields, layout.id) != Slide::textFields.end();
}

// The free element behind a layout: on its slide or creative, or on its spread.
const SlideElement* freeElement(const Project& project, const ElementLayout& layout) {
    const std::vector<SlideElement>* elements = nullptr;
    if (layout.owner.kind == ElementOwner::Kind::spread) {
        const auto spread = std::ranges::find(project.spreads, layout.owner.id, &Spread::id);
        elements = spread == project.spreads.end() ? nullptr : &spread->elements;
    } else if (const auto slide = std::ranges::find(project.slides, layout.owner.id, &Slide::id);
               slide != project.slides.end()) {
        elements = &slide->elements;
    } else if (const auto creative =
                   std::ranges::find(project.creatives, layout.owner.id, &Creative::id);
               creative != project.creatives.end()) {
        elements = &creative->slide.elements;
    }
    if (elements == nullptr) {
        return nullptr;
    }
    const auto element = std::ranges::find(*elements, layout.id, &SlideElement::id);
    return element == elements->end() ? nullptr : &*element;
}

void setString(LocalizedText& text, const std::string& locale, const std::string& value) {
    if (value.empty()) {
        text.values.erase(locale);
    } else {
        text.values[locale] = value;
    }
}

// An optional text keeps no empty shell: without strings it is absent.
void setOptionalString(std::optional<LocalizedText>& text, const std::string& locale,
                       const std::string& value) {
    LocalizedText changed = text.value_or(LocalizedText());
    setString(changed, locale, value);
    text = changed.values.empty() ? std::nullopt : std::optional(std::move(changed));
}

}  // namespace

std::optional<LocalizedText> ProjectModel::builtInText(const ElementLayout& layout) const {
    if (layout.owner.kind != ElementOwner::Kind::slide) {
        return std::nullopt;
    }
    const std::optional<Slide> board = project_->board(layout.owner.id);
    if (!board) {
        return std::nullopt;
    }
    if (layout.id == "headline") {
        return board->headline;
    }
    if (layout.id == "eyebrow") {
        return board->eyebrow;
    }
    if (layout.id == "subhead") {
        return board->subhead;
    }
    return std::nullopt;
}

std::optional<std::string> ProjectModel::text(const ElementLayout& layout) const {
    std::optional<LocalizedText> text = builtInText(layout);
    if (!text) {
        if (const SlideElement* element = freeElement(*project_, layout)) {
            text = element->text;
        }
    }
    if (!text) {
        return std::nullopt;
    }
    if (const auto exact = text->values.find(locale_); exact != text->values.end()) {
        return exact->second;
    }
    return text->resolve(locale_);
}

void ProjectModel::setText(const ElementLayout& layout, const std::string& text) {
    if (!isBuiltInText(layout)) {
        return;
    }
    const std::string& locale = locale_;
    editBoard(layout.owner.id, "Edit " + layout.label, "inline-" + layout.id, [&](Slide& board) {
        if (layout.id == "headline") {
            setString(board.headline, locale, text);
        } else if (layout.id == "eyebrow") {
            setOptionalString(board.eyebrow, locale, text);
        } else {
            setOptionalString(board.subhead, locale, text);
        }
    });
}

}  // namespace kelto::app
