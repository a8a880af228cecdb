#pragma once

#include <QObject>
#include <map>
#include <string>
#include <vector>

class QCheckBox;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace kelto::app {

class AddField;
class FormScroll;
class FormSection;
class ProjectModel;

// The project's "Stores" (one switch per screenshot target) and "Languages"
// (its locales, each removable while there are two or more, and a field that
// adds one). Every change is one undo step without a coalescing key, and
// afterwards the window's edited target and locale still name entries the
// project has.
class ProjectStoresSection final : public QObject {
    Q_OBJECT

public:
    // Appends both sections to `form`.
    ProjectStoresSection(ProjectModel& model, FormScroll& form, QObject* parent = nullptr);

    // Shows the model's project.
    void refresh();

    // What the switch of the target does when turned on or off.
    void setTargetOn(const std::string& targetID, bool on);
    void removeLocale(const std::string& code);
    // Adds the trimmed code; true when the project now has it as a new
    // entry. A refused code shows the model's toast.
    bool addLocale(const std::string& code);

    FormSection& storesSection() const { return *stores_; }
    FormSection& languagesSection() const { return *languages_; }
    // Null for an id the table does not list.
    QCheckBox* storeSwitch(const std::string& targetID) const;
    // The rows of the locales, in order, as the codes they show.
    const std::vector<std::string>& shownLocales() const { return shownLocales_; }
    // The remove button of the row `index`; null when the row has none.
    QToolButton* removeButton(std::size_t index) const;
    AddField& addLanguageField() const { return *addLanguage_; }

private:
    void rebuildLocaleRows(const std::vector<std::string>& locales);
    void keepEditedTargetValid();

    ProjectModel& model_;
    FormSection* stores_;
    FormSection* languages_;
    std::map<std::string, QCheckBox*> switches_;
    QWidget* localeList_;
    QVBoxLayout* localeRows_;
    std::vector<std::string> shownLocales_;
    std::vector<QToolButton*> removeButtons_;
    AddField* addLanguage_;
};

}  // namespace kelto::app
