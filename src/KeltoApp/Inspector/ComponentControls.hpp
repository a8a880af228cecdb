#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Model/ComponentSpec.hpp"

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace kelto::app {

class DoubleSlider;
class FormLineEdit;
class FormSection;
class ProjectModel;
class SegmentedControl;
class SymbolGrid;

// The section that edits a ready-made component: its card style and the
// content of its kind. It changes nothing itself: every edit goes to
// `update` with an undo label, a coalescing key and a change that the owner
// runs on the component as the project holds it at that moment.
class ComponentControls final : public QWidget {
    Q_OBJECT

public:
    using Change = std::function<void(ComponentSpec&)>;
    using Update = std::function<void(const std::string& label,
                                      const std::optional<std::string>& key, const Change& change)>;

    // What the symbol picker offers, "No icon" aside.
    static const std::vector<std::string>& symbols();

    // The model gives the edited locale and picks the app icon; it must
    // outlive the section. The kind of `spec` is the section's for good.
    ComponentControls(ProjectModel& model, const ComponentSpec& spec, Update update,
                      QWidget* parent = nullptr);

    // Shows the component. A field the user types in takes an undo or an
    // outside edit too, keeping its caret where it can.
    void setSpec(const ComponentSpec& spec);
    const ComponentSpec& spec() const { return spec_; }

    FormSection& section() const { return *section_; }
    SegmentedControl& stylePicker() const { return *style_; }
    // The title and subtitle fields shown for the kind; null when absent.
    QWidget* titleField() const { return title_; }
    QWidget* subtitleField() const { return subtitle_; }
    DoubleSlider* starsSlider() const { return stars_; }
    QLabel* starsText() const { return starsText_; }
    QCheckBox* showScoreToggle() const { return showScore_; }
    SymbolGrid* symbolPicker() const { return symbolPicker_; }
    // One line field per checklist item, with its remove button.
    const std::vector<FormLineEdit*>& itemFields() const { return itemFields_; }
    const std::vector<QToolButton*>& removeItemButtons() const { return removeItems_; }
    QToolButton* addItemButton() const { return addItem_; }
    QPushButton* useAppIconButton() const { return useAppIcon_; }
    QLabel* appIconName() const { return appIconName_; }
    QPushButton* removeAppIconButton() const { return removeAppIcon_; }

private:
    QWidget* textField(const QString& label, std::optional<LocalizedText> ComponentSpec::*text,
                       bool multiline);
    void addStars(const QString& label, bool optional);
    void addChecklist();
    void addAppIcon();
    void refreshChecklist();
    void run(const std::string& label, const std::optional<std::string>& key, const Change& change);

    ProjectModel& model_;
    Update update_;
    ComponentSpec spec_;
    FormSection* section_;
    SegmentedControl* style_;
    QWidget* title_ = nullptr;
    QWidget* subtitle_ = nullptr;
    DoubleSlider* stars_ = nullptr;
    QLabel* starsText_ = nullptr;
    QCheckBox* showScore_ = nullptr;
    SymbolGrid* symbolPicker_ = nullptr;
    QWidget* checklist_ = nullptr;
    std::vector<QWidget*> itemRows_;
    std::vector<FormLineEdit*> itemFields_;
    std::vector<QToolButton*> removeItems_;
    QToolButton* addItem_ = nullptr;
    QPushButton* useAppIcon_ = nullptr;
    QLabel* appIconName_ = nullptr;
    QPushButton* removeAppIcon_ = nullptr;
    // Refreshes a field from the component: each knows where its text lives.
    std::vector<std::function<void()>> fieldRefreshers_;
};

}  // namespace kelto::app
