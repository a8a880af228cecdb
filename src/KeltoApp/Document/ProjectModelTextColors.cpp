// The explicit colour of a text, wherever the text keeps it.
#include "KeltoKit/Render/Layout/ElementLayout.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {

// Reads and writes the colour a text has of its own, kept in one of two places: a built-in text
// has an entry in its board's textColors under the text's id, a free element has its own color.
// Reader and writer branch on the same isBuiltInText test, so they agree on the place. No entry
// means no explicit colour, and an issue's suggestion goes through the same writer as any other
// change.
std::optional<RGBColor> ProjectModel::textColor(const ElementLayout& layout) const {
    if (isBuiltInText(layout)) {
        const std::optional<Slide> board = project_->board(layout.owner.id);
        if (!board) {
            return std::nullopt;
        }
        const auto color = board->textColors.find(layout.id);
        return color == board->textColors.end() ? std::nullopt : std::optional(color->second);
    }
    const SlideElement* element = findFreeElement(*project_, layout);
    return element == nullptr ? std::nullopt : element->color;
}

void ProjectModel::setTextColor(const ElementLayout& layout, const std::optional<RGBColor>& color,
                                const std::optional<std::string>& coalesce) {
    if (!isBuiltInText(layout)) {
        updateElement(layout, ElementEdits::textColor(color, coalesce));
        return;
    }
    // The text's id goes into the key, so the headline with "tint" gives "headline.tint" and never
    // shares a key with the eyebrow.
    const std::optional<std::string> key =
        coalesce ? std::optional(layout.id + "." + *coalesce) : std::nullopt;
    editBoard(layout.owner.id, "Change " + layout.label + " Color", key, [&](Slide& board) {
        if (color) {
            board.textColors[layout.id] = *color;
        } else {
            board.textColors.erase(layout.id);
        }
    });
}

// Each application is a step of its own, so that a suggestion tried and
// rejected undoes alone.
void ProjectModel::applySuggestedColor(const Issue& issue) {
    if (!issue.element || !issue.suggestedColor) {
        return;
    }
    const std::optional<RGBColor> color = RGBColor::fromHex(*issue.suggestedColor);
    const std::optional<ComposedSlide> composed = selectionLayout();
    // An unreadable hex string or a selection without a layout also ends as null here, so one
    // check covers every failure.
    const ElementLayout* element = color && composed ? composed->element(*issue.element) : nullptr;
    if (element == nullptr) {
        return;
    }
    setTextColor(*element, color);
    setSelectedElement(*issue.element);
}

}  // namespace kelto::app
