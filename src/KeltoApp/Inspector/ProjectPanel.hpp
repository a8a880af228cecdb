#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "KeltoKit/Model/Theme.hpp"

#include "KeltoApp/Inspector/Rows/InstalledFamilies.hpp"
#include "KeltoApp/Inspector/Rows/PickerEntries.hpp"
#include "KeltoApp/Inspector/Rows/TextStyleControls.hpp"
#include "KeltoApp/UIKit/FormLineEdit.hpp"

namespace kelto::app {

class ColorRow;
class FillControl;
class FormScroll;
class FormSection;
class ModelBridge;
class PopupPicker;
class ProjectLooksSection;
class ProjectModel;
class ProjectStoresSection;
class Runtime;

// The inspector's Project tab: what belongs to the whole project rather than
// one slide, in seven sections: "Looks", "App", "Light slides", "Dark
// slides", "Type", "Stores" and "Languages". It reads the shown project at
// every change of the model and writes each change through the model's edit
// commit, so each one is published, undoable, saved and rendered again.
//
// The fields it holds for itself (a language or look being typed, a look
// waiting for confirmation) start empty with every new panel: the inspector
// builds one each time the tab is shown.
class ProjectPanel final : public QWidget {
    Q_OBJECT

public:
    // The model (through its bridge) and the runtime must outlive the
    // panel. `installed` is the "Installed" part of the font pickers.
    ProjectPanel(ModelBridge& bridge, Runtime& runtime,
                 std::vector<std::string> installed = installedFamilies(),
                 QWidget* parent = nullptr);

    // The theme's style of the headline role; empty when it has none.
    static TextStyle headline(const Theme& theme);
    // Changes the headline style as one edit under `label` (also its
    // coalescing key); a style left empty goes from the theme, and so does
    // a map of styles left empty.
    void headlineStyle(const std::string& label, const TextStyleControls::Change& change);

    // Shows the model's project.
    void refresh();

    FormScroll& form() const { return *form_; }
    ProjectLooksSection& looksSection() const { return *looks_; }
    ProjectStoresSection& storesSection() const { return *stores_; }
    FormSection& typeSection() const { return *type_; }
    QLineEdit& appNameField() const { return *appName_; }
    FillControl& lightBackground() const { return *lightFill_; }
    FillControl& darkBackground() const { return *darkFill_; }
    ColorRow& lightTextRow() const { return *lightText_; }
    ColorRow& secondaryTextRow() const { return *secondaryText_; }
    ColorRow& darkTextRow() const { return *darkText_; }
    ColorRow& accentRow() const { return *accent_; }
    PopupPicker& fontPicker() const { return *font_; }
    PopupPicker& headlineWeightPicker() const { return *weight_; }
    PopupPicker& headlineFontPicker() const { return *headlineFont_; }
    TextStyleControls& headlineControls() const { return *headlineControls_; }
    PopupPicker& accentWordsPicker() const { return *accentWords_; }

private:
    FormSection* buildAppSection();
    // `fieldName` names the fill's colour wells for the colour dialog.
    FormSection* buildBackgroundSection(const QString& header, Fill Theme::*fill,
                                        const QString& fieldName, const std::string& label,
                                        FillControl*& control);
    FormSection* buildTypeSection();
    // A colour row for one colour of the theme, changed under "Change " and
    // the title, which is also the coalescing key.
    ColorRow* color(FormSection& section, const QString& title, RGBColor Theme::*field,
                    const QString& fieldName);
    void refreshType(const Theme& theme);

    ModelBridge& bridge_;
    ProjectModel& model_;
    Runtime& runtime_;
    std::vector<std::string> installed_;
    std::vector<PickerEntry> fontEntries_;
    std::vector<PickerEntry> headlineFontEntries_;

    FormScroll* form_;
    ProjectLooksSection* looks_ = nullptr;
    ProjectStoresSection* stores_ = nullptr;
    FormSection* type_ = nullptr;
    FormLineEdit* appName_ = nullptr;
    FillControl* lightFill_ = nullptr;
    FillControl* darkFill_ = nullptr;
    ColorRow* lightText_ = nullptr;
    ColorRow* secondaryText_ = nullptr;
    ColorRow* darkText_ = nullptr;
    ColorRow* accent_ = nullptr;
    PopupPicker* font_ = nullptr;
    PopupPicker* weight_ = nullptr;
    PopupPicker* headlineFont_ = nullptr;
    TextStyleControls* headlineControls_ = nullptr;
    PopupPicker* accentWords_ = nullptr;
};

}  // namespace kelto::app
