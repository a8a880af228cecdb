/*
 * Lays out the project-wide settings as form sections and ties each control to a field of the
 * project or its theme. Changes go one way and display the other: a control's callback commits an
 * edit to the model, and the bridge's change signal brings the panel back to refresh(), which
 * reads the whole project again. The builder methods create the controls and store pointers to
 * them in members, so they must all have run before the first refresh(). Headline settings share
 * one path, headlineStyle(), which keeps empty styles out of the theme.
 */
#include "KeltoApp/Inspector/ProjectPanel.hpp"

#include <QLineEdit>
#include <QVBoxLayout>

#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Render/Fill/FillSampling.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Inspector/LookChoices.hpp"
#include "KeltoApp/Inspector/ProjectLooksSection.hpp"
#include "KeltoApp/Inspector/ProjectStoresSection.hpp"
#include "KeltoApp/Inspector/Rows/FillControl.hpp"
#include "KeltoApp/Inspector/Rows/FontEntries.hpp"
#include "KeltoApp/UIKit/ColorRow.hpp"
#include "KeltoApp/UIKit/FormLineEdit.hpp"
#include "KeltoApp/UIKit/FormScroll.hpp"
#include "KeltoApp/UIKit/FormSection.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"
#include "KeltoApp/UIKit/PopupPicker.hpp"

namespace kelto::app {
namespace {

// The owner of the theme's colour wells for the window's colour dialog: no
// element uid or board id starts with "#", so a dialog open over a theme
// colour finds that colour's row again after every rebuild.
const QString themeColorOwner = QStringLiteral("#theme");
// The headline colour has an owner of its own, so a dialog open on it is told apart from one on
// the theme's colour rows.
const QString headlineColorOwner = QStringLiteral("#theme.headline");
// The key of the headline's entry in the theme's map of text styles.
constexpr std::string_view headlineRole = "headline";

// The length is passed along because a string_view need not end in a null character.
QString panelQtText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// "semibold" -> "Semibold".
QString headlineWeightLabel(std::string_view name) {
    // Needs a name of at least one character, since the first one is replaced in place.
    QString label = panelQtText(name);
    label[0] = label[0].toUpper();
    return label;
}

// The font pickers use an empty value for "no family chosen here", which the theme stores as an
// absent family and not as an empty string.
std::optional<std::string> familyOrNone(const QString& value) {
    return value.isEmpty() ? std::nullopt : std::optional(value.toStdString());
}

}  // namespace

ProjectPanel::ProjectPanel(ModelBridge& bridge, Runtime& runtime,
                           std::vector<std::string> installed, QWidget* parent)
    : QWidget(parent),
      bridge_(bridge),
      model_(bridge.model()),
      runtime_(runtime),
      installed_(std::move(installed)),
      form_(new FormScroll) {
    setObjectName(QStringLiteral("projectPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form_);

    // This section and the stores section add themselves to the form, or are handed it to do so,
    // while the others are added by hand. The order of these statements is therefore the order on
    // screen.
    looks_ = new ProjectLooksSection(model_, *form_, this);
    form_->addSection(buildAppSection());
    auto* light =
        buildBackgroundSection(tr("Light slides"), &Theme::background, QStringLiteral("background"),
                               "Change Background", lightFill_);
    lightText_ = color(*light, tr("Text"), &Theme::foreground, QStringLiteral("foreground"));
    secondaryText_ = color(*light, tr("Secondary text"), &Theme::muted, QStringLiteral("muted"));
    form_->addSection(light);
    auto* dark = buildBackgroundSection(tr("Dark slides"), &Theme::invertedBackground,
                                        QStringLiteral("invertedBackground"),
                                        "Change Dark Background", darkFill_);
    darkText_ =
        color(*dark, tr("Text"), &Theme::invertedForeground, QStringLiteral("invertedForeground"));
    form_->addSection(dark);
    form_->addSection(buildTypeSection());
    stores_ = new ProjectStoresSection(model_, *form_, this);

    // Only these four fields affect what the panel shows. Other changes of the model are ignored,
    // which spares a full refresh for each of them.
    connect(&bridge_, &ModelBridge::fieldChanged, this, [this](Field field) {
        switch (field) {
            case Field::project:
            case Field::variantID:
            case Field::looksRevision:
            case Field::projectFonts:
                refresh();
                break;
            default:
                break;
        }
    });
    // The signal reports later changes only, so the first values are filled in here, once every
    // control exists.
    refresh();
}

FormSection* ProjectPanel::buildAppSection() {
    auto* section = new FormSection(tr("App"));
    appName_ = new FormLineEdit;
    appName_->setAccessibleName(tr("Name"));
    section->addRow(tr("Name"), appName_);
    // The name is stored as typed: untrimmed, and empty when the field is.
    connect(appName_, &QLineEdit::textEdited, this, [this](const QString& text) {
        model_.edit("Rename App", std::string("appName"),
                    [name = text.toStdString()](Project& project) { project.appName = name; });
    });
    return section;
}

// One builder serves both backgrounds: `fill` selects the theme's field and `control` is the
// panel's member that receives the new control. refresh() later reaches the control through that
// member.
FormSection* ProjectPanel::buildBackgroundSection(const QString& header, Fill Theme::*fill,
                                                  const QString& fieldName,
                                                  const std::string& label, FillControl*& control) {
    auto* section = new FormSection(header);
    control = new FillControl(
        model_, runtime_, ColorTarget{fieldName, themeColorOwner},
        // A theme background always has a fill of its own: there is no base.
        [](const std::string&) {},
        [this, fill, label](const Fill& chosen) {
            // The outer callback holds its own copies of the field pointer and label because it is
            // called long after this method has returned.
            model_.edit(label, label, [&](Project& project) { project.theme.*fill = chosen; });
        });
    section->addRow(control);
    return section;
}

ColorRow* ProjectPanel::color(FormSection& section, const QString& title, RGBColor Theme::*field,
                              const QString& fieldName) {
    // The title gives both the undo label and the key: "Accent" becomes "Change Accent".
    const std::string label = "Change " + title.toStdString();
    auto* row = new ColorRow(
        ColorTarget{fieldName, themeColorOwner},
        [this, field, label](const std::optional<RGBColor>& picked) {
            // Theme colours are always set: there is no reset.
            if (!picked) {
                return;
            }
            model_.edit(label, label, [&](Project& project) { project.theme.*field = *picked; });
        });
    // Only the title is set here. refresh() supplies the colour later and keeps the rest of the
    // row's values.
    row->setValues({.title = title});
    section.addRow(row->label(), row);
    return row;
}

FormSection* ProjectPanel::buildTypeSection() {
    type_ = new FormSection(tr("Type"));
    accent_ = color(*type_, tr("Accent"), &Theme::accent, QStringLiteral("accent"));

    font_ = new PopupPicker;
    type_->addRow(tr("Font"), font_);
    connect(font_, &PopupPicker::chosen, this, [this](const QString& family) {
        model_.edit("Change Font", std::string("Change Font"),
                    [&](Project& project) { project.theme.fontFamily = familyOrNone(family); });
    });

    weight_ = new PopupPicker;
    // Each choice shows the capitalised name but carries the plain one as its value. The handler
    // below and refreshType() both rely on that plain name.
    for (const auto& [weight, name] : EnumNames<FontWeight>::values) {
        weight_->addChoice(headlineWeightLabel(name), panelQtText(name));
    }
    type_->addRow(tr("Headline weight"), weight_);
    connect(weight_, &PopupPicker::chosen, this, [this](const QString& value) {
        // Turns the chosen name back into its weight by searching the same table that filled the
        // picker. A value that matches no name makes no edit.
        for (const auto& [weight, name] : EnumNames<FontWeight>::values) {
            if (value == panelQtText(name)) {
                const FontWeight chosen = weight;
                model_.edit("Change Weight", std::string("Change Weight"),
                            [chosen](Project& project) { project.theme.headlineWeight = chosen; });
            }
        }
    });

    headlineFont_ = new PopupPicker;
    type_->addRow(tr("Headline font"), headlineFont_);
    connect(headlineFont_, &PopupPicker::chosen, this, [this](const QString& family) {
        // Goes through headlineStyle() so that choosing "Same as Text" clears the family and, if
        // nothing else is set for the headline, removes its whole entry.
        headlineStyle("Change Headline Font",
                      [&](TextStyle& style) { style.fontFamily = familyOrNone(family); });
    });

    // These controls supply their own label with each change, so different kinds of headline
    // change can stay separate undo steps.
    headlineControls_ = new TextStyleControls(
        headlineColorOwner,
        [this](const std::string& label, const TextStyleControls::Change& change) {
            headlineStyle(label, change);
        },
        installed_);
    type_->addRow(headlineControls_);

    accentWords_ = new PopupPicker;
    const QString accentHelp =
        tr("How words wrapped in ** stand out: in the accent color, on a solid accent block, "
           "over a marker stroke, or every headline line on its own sticker");
    accentWords_->setToolTip(accentHelp);
    // A local list is enough because this picker is filled once. The font pickers are refilled at
    // every refresh and keep their entries in members.
    std::vector<PickerEntry> accentEntries;
    fillPicker(*accentWords_, accentEntries, LookChoices::accentStyleEntries(),
               [](const QString&) {});
    type_->addRow(tr("Accent words"), accentWords_);
    connect(accentWords_, &PopupPicker::chosen, this, [this](const QString& value) {
        std::optional<EmphasisStyle> chosen = LookChoices::accentStyleNamed(value);
        // "Color" is what an absent style means: it removes the field.
        if (chosen == EmphasisStyle::color) {
            chosen.reset();
        }
        model_.edit("Change Accent Style", std::string("Change Accent Style"),
                    [&](Project& project) { project.theme.emphasisStyle = chosen; });
    });
    return type_;
}

// A theme without any text styles and one that only lacks the headline entry both give an empty
// style, so callers need not tell them apart. The result is a copy; changing it does not touch the
// theme.
TextStyle ProjectPanel::headline(const Theme& theme) {
    if (!theme.textStyles) {
        return {};
    }
    const auto found = theme.textStyles->find(std::string(headlineRole));
    return found == theme.textStyles->end() ? TextStyle{} : found->second;
}

void ProjectPanel::headlineStyle(const std::string& label,
                                 const TextStyleControls::Change& change) {
    model_.edit(label, label, [&](Project& project) {
        // The edit works on a copy of the map, or on a new one if the theme has none, and writes
        // it back whole at the end.
        std::map<std::string, TextStyle> styles =
            project.theme.textStyles.value_or(std::map<std::string, TextStyle>{});
        TextStyle style = headline(project.theme);
        change(style);
        // Suppose the headline's family is its only setting and it is cleared: the style is empty
        // and its entry is erased. If that was the only entry, the map is stored as absent; if
        // another role has a style, the map stays with that one.
        if (style.isEmpty()) {
            styles.erase(std::string(headlineRole));
        } else {
            styles[std::string(headlineRole)] = style;
        }
        project.theme.textStyles = styles.empty() ? std::nullopt : std::optional(std::move(styles));
    });
}

// Writes the model's state into every section, whichever field changed. Looks and stores refresh
// themselves; the type section has its own step.
void ProjectPanel::refresh() {
    const Project& project = model_.project();
    const Theme& theme = project.theme;
    looks_->refresh();

    const QString appName = QString::fromStdString(project.appName);
    appName_->showText(appName);
    // The bases stay empty because a theme background has nothing to inherit from. The suggested
    // colour is the average of the fill, resolved against the project's root first.
    const auto backgroundValues = [&](const Fill& fill) {
        return FillControl::Values{
            .fill = fill,
            .bases = {},
            .selectedBase = {},
            .suggestion = FillSampling::averageColor(fill.resolved(model_.canonicalRoot()))};
    };
    lightFill_->setValues(backgroundValues(theme.background));
    darkFill_->setValues(backgroundValues(theme.invertedBackground));
    for (const auto& [row, shown] :
         {std::pair{lightText_, theme.foreground}, std::pair{secondaryText_, theme.muted},
          std::pair{darkText_, theme.invertedForeground}, std::pair{accent_, theme.accent}}) {
        // Starts from the row's present values and replaces only the shown colour, so the title
        // set when the row was built survives.
        ColorRow::Values values = row->values();
        values.shown = shown;
        row->setValues(values);
    }
    refreshType(theme);
    stores_->refresh();
}

// An absent family is shown as the empty value, the reverse of familyOrNone(). Each font picker
// gets its entries before its value, so the selection is made in the new list.
void ProjectPanel::refreshType(const Theme& theme) {
    const std::vector<std::string>& fonts = model_.projectFonts();
    const std::string family = theme.fontFamily.value_or("");
    fillPicker(*font_, fontEntries_, fontEntries(tr("System (Inter)"), fonts, installed_, family),
               [](const QString&) {});
    font_->setModelValue(QString::fromStdString(family));

    weight_->setModelValue(panelQtText(enumName(theme.headlineWeight)));

    // The headline's own family is looked up separately from the theme's; when absent, its picker
    // stands at the empty value.
    const TextStyle style = headline(theme);
    const std::string headlineFamily = style.fontFamily.value_or("");
    fillPicker(*headlineFont_, headlineFontEntries_,
               fontEntries(tr("Same as Text"), fonts, installed_, headlineFamily),
               [](const QString&) {});
    headlineFont_->setModelValue(QString::fromStdString(headlineFamily));
    // The controls' own font choice is switched off because the headline font has a picker above
    // them. The theme's text colour is what they show as the default.
    headlineControls_->setValues(
        {.style = style, .fonts = fonts, .showFont = false, .defaultColor = theme.foreground});

    // An absent style reads as "color", matching the handler that stores "color" as absent, so
    // choosing it and refreshing shows the same entry again.
    accentWords_->setModelValue(
        LookChoices::accentStyleValue(theme.emphasisStyle.value_or(EmphasisStyle::color)));
}

}  // namespace kelto::app
