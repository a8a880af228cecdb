/*
 * Supplies picker entries and turns picks into edits of the model. An edit is first only
 * described, as a SlideChange with a label, an optional key and a function on a Slide; it touches
 * the project when apply() hands it to the model. Accent styles travel through pickers as raw
 * names, which accentStyleValue() and accentStyleNamed() translate both ways by the same EnumNames
 * table.
 */
#include "KeltoApp/Inspector/LookChoices.hpp"

#include <QObject>

#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app::LookChoices {
namespace {

const std::string lookChoicesAccentKey = "accent";

QString lookChoicesText(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

std::vector<PickerEntry> lookEntries(const ProjectModel& model) {
    const Project& base = model.variantID() ? model.baseProject() : model.project();
    std::vector<PickerEntry> entries{PickerEntry::choice(QObject::tr("Base"), baseValue)};
    for (const Variant& look : base.variants) {
        // A look with the id "v2" and a missing or empty name is listed as "v2", so no entry goes
        // untitled for want of a name.
        const std::string& title = look.name && !look.name->empty() ? *look.name : look.id;
        entries.push_back(PickerEntry::choice(lookChoicesText(title), lookChoicesText(look.id)));
    }
    return entries;
}

QString shownLook(const ProjectModel& model) {
    return model.variantID() ? lookChoicesText(*model.variantID()) : baseValue;
}

// The reverse of shownLook(): baseValue becomes no variant, and any other value is passed on as a
// look's id.
void chooseLook(ProjectModel& model, const QString& value) {
    model.showVariant(value == baseValue ? std::nullopt : std::optional(value.toStdString()));
}

// Built on each call, so the labels are translated by whatever translator is installed at that
// moment.
std::vector<AccentStyle> accentStyles() {
    return {{EmphasisStyle::color, QObject::tr("Color")},
            {EmphasisStyle::highlight, QObject::tr("Block")},
            {EmphasisStyle::marker, QObject::tr("Marker")},
            {EmphasisStyle::sticker, QObject::tr("Sticker")}};
}

std::vector<PickerEntry> accentStyleEntries() {
    std::vector<PickerEntry> entries;
    for (const AccentStyle& accent : accentStyles()) {
        entries.push_back(PickerEntry::choice(accent.label, accentStyleValue(accent.style)));
    }
    return entries;
}

std::optional<EmphasisStyle> accentStyleNamed(const QString& value) {
    for (const auto& [style, name] : EnumNames<EmphasisStyle>::values) {
        // The length is passed along, so the name need not end in a null character. The comparison
        // is exact, including case.
        if (value == QLatin1String(name.data(), qsizetype(name.size()))) {
            return style;
        }
    }
    return std::nullopt;
}

QString accentStyleValue(EmphasisStyle style) {
    for (const auto& [each, name] : EnumNames<EmphasisStyle>::values) {
        if (each == style) {
            return QString::fromLatin1(name.data(), qsizetype(name.size()));
        }
    }
    // A style the table lacks gives a null string.
    return {};
}

SlideChange layoutChange(Archetype archetype) {
    // Captured by value, because the function runs only in apply(), after this call has returned.
    return {"Change Layout", std::nullopt,
            [archetype](Slide& slide) { slide.archetype = archetype; }};
}

SlideChange accentStyleChange(std::optional<EmphasisStyle> style) {
    return {"Change Accent Style", std::nullopt,
            [style](Slide& slide) { slide.emphasisStyle = style; }};
}

SlideChange accentChange(std::optional<RGBColor> color) {
    if (!color) {
        // Carries no key, unlike the picks below, which share one; a reset is thus not marked for
        // merging with the colours picked before it.
        return {"Reset Accent", std::nullopt, [](Slide& slide) { slide.accent.reset(); }};
    }
    return {"Change Accent", lookChoicesAccentKey, [color](Slide& slide) { slide.accent = color; }};
}

void apply(ProjectModel& model, const std::string& boardID, const SlideChange& change) {
    model.editBoard(boardID, change.label, change.key, change.change);
}

// Both lists hold the same archetypes in the same order and differ only in labels: index 1 is
// deviceTop either way, shown as "Device Left" or "Device Top".
std::vector<LayoutChoice> layoutChoices(bool creative) {
    if (creative) {
        return {{Archetype::hero, QObject::tr("Text Left")},
                {Archetype::deviceTop, QObject::tr("Device Left")},
                {Archetype::textOnly, QObject::tr("Centered")}};
    }
    return {{Archetype::hero, QObject::tr("Hero")},
            {Archetype::deviceTop, QObject::tr("Device Top")},
            {Archetype::textOnly, QObject::tr("Text")}};
}

const std::array<BuiltInText, 3>& builtInTexts() {
    // Labels are paired with Slide::textFields by position, so a reordering there must be followed
    // here. The array is made on the first call, and the returned reference stays valid
    // afterwards.
    static const std::array<BuiltInText, 3> texts = {
        BuiltInText{std::string(Slide::textFields[0]), QObject::tr("Eyebrow")},
        BuiltInText{std::string(Slide::textFields[1]), QObject::tr("Headline")},
        BuiltInText{std::string(Slide::textFields[2]), QObject::tr("Subhead")}};
    return texts;
}

QString addTextTitle(const BuiltInText& text) {
    // The label is lowered to sit inside the phrase: "Headline" gives "Add headline". The
    // placeholder lets a translation put the word elsewhere.
    return QObject::tr("Add %1").arg(text.label.toLower());
}

void addText(ProjectModel& model, const BuiltInText& text) {
    model.addBuiltInText(text.field);
}

std::vector<ChipAction> textChipActions() {
    // The two functions defined below fit ChipAction::run as they are, so a menu can call run with
    // the model and the text's layout.
    return {{QObject::tr("Change in This Look Only"), &makeTextLookOnly},
            {QObject::tr("Use the Base Text"), &useBaseText}};
}

void makeTextLookOnly(ProjectModel& model, const ElementLayout& text) {
    model.makeTextLookOnly(text);
}

void useBaseText(ProjectModel& model, const ElementLayout& text) {
    model.useBaseText(text);
}

}  // namespace kelto::app::LookChoices
