#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "KeltoKit/Model/Slide.hpp"

namespace kelto::app {

class FillControl;
class FormSection;
class ProjectModel;
class Runtime;
class SecondaryLabel;
class SegmentedControl;

// The background of one board: the slide's own (the theme's light or dark
// background, or a fill of its own) or, for a slide in a spread, the fill
// the spread lays across all its slides. It decides which of the two the
// fill chooser edits and which model operation takes the result.
//
// Until the user picks a scope, the scope follows the data: a spread with a
// background of its own opens on it. A pick holds until another board is
// shown.
class BackgroundSection final : public QWidget {
    Q_OBJECT

public:
    // The model and the runtime must outlive the section. `boardID` names
    // the board for the colour dialog.
    BackgroundSection(ProjectModel& model, Runtime& runtime, const std::string& boardID,
                      QWidget* parent = nullptr);

    // Shows the board as the project holds it now; another board than the
    // one shown forgets the scope the user picked.
    void setSlide(const Slide& slide);

    // Whether the spread's chooser is the one shown.
    bool showsWholeSpread() const;
    const std::optional<bool>& spreadScope() const { return spreadScope_; }

    FormSection& section() const { return *section_; }
    SegmentedControl& scopePicker() const { return *scope_; }
    FillControl& spreadChooser() const { return *spreadChooser_; }
    FillControl& slideChooser() const { return *slideChooser_; }
    SecondaryLabel& coverNote() const { return *coverNote_; }

private:
    void refresh();
    void chooseScope(int index);

    ProjectModel& model_;
    Slide slide_;
    std::optional<bool> spreadScope_;
    FormSection* section_;
    SegmentedControl* scope_;
    FillControl* spreadChooser_;
    FillControl* slideChooser_;
    SecondaryLabel* coverNote_;
};

}  // namespace kelto::app
