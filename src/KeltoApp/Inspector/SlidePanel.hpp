#pragma once

#include <QWidget>
#include <array>
#include <string>
#include <vector>

#include "KeltoKit/Model/Slide.hpp"

#include "KeltoApp/Inspector/Rows/PickerEntries.hpp"

class QLabel;
class QPushButton;
class QToolButton;

namespace kelto::app {

class BackgroundSection;
class ColorRow;
class FormScroll;
class FormSection;
class ModelBridge;
class MotionSection;
class PopupPicker;
class Runtime;
class SecondaryLabel;
class SegmentedControl;

// The Slide tab while a slide or creative is selected and none of its
// elements: which look is shown, the board's layout and spread, a
// creative's motion, its texts and accent, and its background, as sections
// of one scrolling form.
//
// The panel edits one board, named by its id for as long as it lives: the
// inspector makes a new panel for another board, so the sections' view
// state starts afresh. It refreshes itself in place on every change of the
// model it shows, so that a row keeps its focus while another is edited;
// a board that has gone leaves it as it was until the inspector replaces it.
class SlidePanel final : public QWidget {
    Q_OBJECT

public:
    // The bridge's model and the runtime must outlive the panel.
    SlidePanel(ModelBridge& bridge, Runtime& runtime, std::string boardID,
               QWidget* parent = nullptr);

    const std::string& boardID() const { return boardID_; }

    // One built-in text's row: the text as it reads, which opens its editor,
    // or the button that adds it back.
    struct TextRow {
        QPushButton* edit = nullptr;
        QLabel* text = nullptr;
        QToolButton* add = nullptr;
    };

    FormScroll& form() const { return *form_; }
    FormSection& lookSection() const { return *lookSection_; }
    PopupPicker& lookPicker() const { return *lookPicker_; }
    FormSection& layoutSection() const { return *layoutSection_; }
    SegmentedControl& layoutPicker() const { return *layoutPicker_; }
    SecondaryLabel& canvasNote() const { return *canvasNote_; }
    QWidget& spreadRow() const { return *spreadRow_; }
    QLabel& spreadText() const { return *spreadText_; }
    QPushButton& joinNextButton() const { return *joinNext_; }
    QPushButton& leaveButton() const { return *leave_; }
    QWidget& overrideRow() const { return *overrideRow_; }
    SecondaryLabel& overrideNote() const { return *overrideNote_; }
    QPushButton& resetPositionsButton() const { return *resetPositions_; }
    MotionSection& motionSection() const { return *motion_; }
    FormSection& textSection() const { return *textSection_; }
    PopupPicker& accentStylePicker() const { return *accentStyle_; }
    ColorRow& accentRow() const { return *accent_; }
    const TextRow& textRow(std::size_t index) const { return textRows_.at(index); }
    BackgroundSection& backgroundSection() const { return *background_; }

private:
    void buildLookSection();
    void buildLayoutSection();
    void buildTextSection();
    void refresh();
    void refreshLayout(const Slide& board);
    void refreshSpreadRow(const Slide& board);
    void refreshText(const Slide& board);
    void chooseLayout(int index);
    void chooseAccentStyle(const QString& value);
    void openText(std::size_t index);

    ModelBridge& bridge_;
    std::string boardID_;
    bool creative_ = false;
    FormScroll* form_;
    FormSection* lookSection_ = nullptr;
    PopupPicker* lookPicker_ = nullptr;
    std::vector<PickerEntry> listedLooks_;
    FormSection* layoutSection_ = nullptr;
    SegmentedControl* layoutPicker_ = nullptr;
    SecondaryLabel* canvasNote_ = nullptr;
    QWidget* spreadRow_ = nullptr;
    QLabel* spreadSymbol_ = nullptr;
    QLabel* spreadText_ = nullptr;
    QPushButton* joinNext_ = nullptr;
    QPushButton* leave_ = nullptr;
    QWidget* overrideRow_ = nullptr;
    SecondaryLabel* overrideNote_ = nullptr;
    QPushButton* resetPositions_ = nullptr;
    MotionSection* motion_ = nullptr;
    FormSection* textSection_ = nullptr;
    PopupPicker* accentStyle_ = nullptr;
    std::vector<PickerEntry> listedAccentStyles_;
    ColorRow* accent_ = nullptr;
    std::array<TextRow, 3> textRows_{};
    BackgroundSection* background_ = nullptr;
};

}  // namespace kelto::app
