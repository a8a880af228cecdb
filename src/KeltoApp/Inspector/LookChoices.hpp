#pragma once

#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Model/Placement.hpp"
#include "KeltoKit/Model/RGBColor.hpp"
#include "KeltoKit/Model/Slide.hpp"
#include "KeltoKit/Model/TextStyle.hpp"
#include "KeltoKit/Render/Layout/ElementLayout.hpp"

#include "KeltoApp/Inspector/Rows/PickerEntries.hpp"

namespace kelto::app {
class ProjectModel;
}

// The choices the slide panel and the project panel offer in common: the
// look picker, the accent styles, the edits of a board's layout and accent,
// the built-in texts a board can get back, and the look text chip's actions.
// Nothing here keeps state; every action goes through the document model.
namespace kelto::app::LookChoices {

// ---- Look picker ----

// The value of "Base" in the look picker; a look's value is its id.
inline const QString baseValue;

// "Base", then every look of the base project in stored order, named by its
// name or, without one, its id. While a look is shown the list still comes
// from the base, so that a look the shown one lacks is never left out.
std::vector<PickerEntry> lookEntries(const ProjectModel& model);
// The value the picker shows: the shown look's id, or baseValue.
QString shownLook(const ProjectModel& model);
// Shows the chosen look (the model saves first and stops when it cannot).
void chooseLook(ProjectModel& model, const QString& value);

// ---- Accent styles ----

struct AccentStyle {
    EmphasisStyle style;
    QString label;  // "Color", "Block", "Marker", "Sticker"
};
std::vector<AccentStyle> accentStyles();
// One entry per style in declaration order, valued by the style's raw name.
std::vector<PickerEntry> accentStyleEntries();
// The style an entry's value names; none for any other value.
std::optional<EmphasisStyle> accentStyleNamed(const QString& value);
QString accentStyleValue(EmphasisStyle style);

// ---- Edits of the selected board ----

// One edit a slide panel control makes to its board, with its undo label and
// the coalescing word the model prefixes with the board's id.
struct SlideChange {
    std::string label;
    std::optional<std::string> key;
    std::function<void(Slide&)> change;
};

SlideChange layoutChange(Archetype archetype);
// None: the project's style applies again.
SlideChange accentStyleChange(std::optional<EmphasisStyle> style);
// A colour merges with the next picks of the same board; none resets.
SlideChange accentChange(std::optional<RGBColor> color);
// Runs the change on the slide or creative `boardID` as one undo step; a
// change that leaves the project equal, or a board that has gone, makes none.
void apply(ProjectModel& model, const std::string& boardID, const SlideChange& change);

// The archetypes in declaration order, with their names on a slide ("Hero",
// "Device Top", "Text") or a creative ("Text Left", "Device Left",
// "Centered").
struct LayoutChoice {
    Archetype archetype;
    QString label;
};
std::vector<LayoutChoice> layoutChoices(bool creative);

// ---- Built-in texts ----

struct BuiltInText {
    std::string field;  // "eyebrow", "headline", "subhead"
    QString label;      // "Eyebrow", "Headline", "Subhead"
};
const std::array<BuiltInText, 3>& builtInTexts();
// "Add eyebrow" and the like.
QString addTextTitle(const BuiltInText& text);
// Brings the text back with a starter text and asks the canvas to edit it.
void addText(ProjectModel& model, const BuiltInText& text);

// ---- Look text chip ----

struct ChipAction {
    QString title;  // "Change in This Look Only", "Use the Base Text"
    std::function<void(ProjectModel&, const ElementLayout&)> run;
};
// The chip's menu, in order.
std::vector<ChipAction> textChipActions();
// The shown look keeps its own copy of the text from the next save on.
void makeTextLookOnly(ProjectModel& model, const ElementLayout& text);
// The shown look takes the base's text again, as one undo step.
void useBaseText(ProjectModel& model, const ElementLayout& text);

}  // namespace kelto::app::LookChoices
