// Reading and writing the texts the views edit in place.
#include <algorithm>

#include "KeltoKit/Render/Layout/ElementLayout.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {

namespace {

// Reads and writes a text in the current locale, either a built-in field of a board or the text of
// a free element. Reading tries the built-in field, then the free element, and prefers the
// locale's own string. Writing branches on isBuiltInText, and an empty string removes the locale's
// entry instead of storing an empty one.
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
    // Works on a copy, so an absent text and one with other locales take the same path: erasing
    // "de" from a text that has only "de" makes it absent, while one that also has "en" stays.
    LocalizedText changed = text.value_or(LocalizedText());
    setString(changed, locale, value);
    text = changed.values.empty() ? std::nullopt : std::optional(std::move(changed));
}

}  // namespace

bool ProjectModel::isBuiltInText(const ElementLayout& layout) {
    return layout.owner.kind == ElementOwner::Kind::slide &&
           std::ranges::find(Slide::textFields, layout.id) != Slide::textFields.end();
}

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
    // Empty both for a free element and for a built-in text the board lacks.
    if (!text) {
        if (const SlideElement* element = findFreeElement(*project_, layout)) {
            text = element->text;
        }
    }
    if (!text) {
        return std::nullopt;
    }
    // Only a locale without an entry of its own is left to resolve.
    if (const auto exact = text->values.find(locale_); exact != text->values.end()) {
        return exact->second;
    }
    return text->resolve(locale_);
}

void ProjectModel::setText(const ElementLayout& layout, const std::string& text) {
    if (!isBuiltInText(layout)) {
        updateElement(layout, ElementEdits::text(locale_, text));
        return;
    }
    const std::string& locale = locale_;
    editBoard(layout.owner.id, "Edit " + layout.label, "inline-" + layout.id, [&](Slide& board) {
        if (layout.id == "headline") {
            // The headline is not optional: losing its last string leaves it present without
            // values, whereas the eyebrow becomes absent.
            setString(board.headline, locale, text);
        } else if (layout.id == "eyebrow") {
            setOptionalString(board.eyebrow, locale, text);
        } else {
            setOptionalString(board.subhead, locale, text);
        }
    });
}

}  // namespace kelto::app
