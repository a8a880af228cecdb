#pragma once

#include <QObject>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Model/Variant.hpp"

#include "KeltoApp/Inspector/Rows/PickerEntries.hpp"
#include "KeltoApp/UIKit/FormLineEdit.hpp"

class QPushButton;
class QToolButton;

namespace kelto::app {

class AddField;
class SecondaryLabel;
class FormScroll;
class FormSection;
class PopupPicker;
class ProjectModel;

// The project's "Looks": which look the window shows, the shown look's name,
// what it changes, making it the base, a new look from what is on screen,
// and the comparison of all looks. It only calls the model's look
// operations; the model reports their failures.
class ProjectLooksSection final : public QObject {
    Q_OBJECT

public:
    // The look whose promotion waits for the user's answer.
    struct Promotion {
        std::string id;
        std::string name;

        bool operator==(const Promotion&) const = default;
    };

    // Appends the section to `form`. The model's dialogs ask before a look
    // is deleted or made the base.
    ProjectLooksSection(ProjectModel& model, FormScroll& form, QObject* parent = nullptr);

    // Shows the model's looks.
    void refresh();

    // Makes a look named `name` from what is shown; true when the base then
    // has it.
    bool addLook(const std::string& name);
    // Asks, then deletes the shown look: a deleted look cannot be undone.
    void deleteShownLook();
    // Asks, then makes the shown look the base.
    void promoteShownLook();
    void compareLooks();

    // Set only while the promotion alert is up.
    const std::optional<Promotion>& confirmPromote() const { return confirmPromote_; }

    FormSection& section() const { return *section_; }
    PopupPicker& lookPicker() const { return *picker_; }
    QLineEdit& nameField() const { return *name_; }
    QToolButton& deleteButton() const { return *delete_; }
    SecondaryLabel& summaryLabel() const { return *summary_; }
    QPushButton& makeBaseButton() const { return *makeBase_; }
    AddField& newLookField() const { return *newLook_; }
    QPushButton& compareButton() const { return *compare_; }

private:
    // The looks of the base, whichever is shown.
    const std::vector<Variant>& baseLooks() const;
    // The shown look when the base still holds it.
    std::optional<Promotion> shownLook() const;

    ProjectModel& model_;
    std::optional<Promotion> confirmPromote_;
    std::vector<PickerEntry> lookEntries_;

    FormSection* section_;
    PopupPicker* picker_;
    QWidget* nameRow_;
    FormLineEdit* name_;
    QToolButton* delete_;
    SecondaryLabel* summary_;
    QPushButton* makeBase_;
    AddField* newLook_;
    QPushButton* compare_;
};

}  // namespace kelto::app
