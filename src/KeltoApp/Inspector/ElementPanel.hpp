#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Model/SlideElement.hpp"
#include "KeltoKit/Render/Layout/ElementLayout.hpp"

#include "KeltoApp/Inspector/Rows/PickerEntries.hpp"
#include "KeltoApp/Inspector/SecondaryLabel.hpp"
#include "KeltoApp/UIKit/FormLineEdit.hpp"
#include "KeltoApp/UIKit/FormTextEdit.hpp"

class QLabel;
class QPushButton;
class QToolButton;

namespace kelto::app {

class AppearancePosition;
class ColorRow;
class ComponentControls;
class DeviceControls;
class DoubleSlider;
class FillControl;
class FormScroll;
class FormSection;
class ModelBridge;
class PopupPicker;
class Runtime;
class SegmentedControl;
class SymbolGrid;
class TextContentEditor;
class TextStyleControls;

// The Slide tab while one element of the board is selected: a header with
// the way back, the element's name and its delete button, then the
// element's content controls by kind, its appearance and its position.
//
// The panel edits one element, named by its layout uid for as long as it
// lives; its kind is fixed, so its rows are built once and refreshed in
// place, and a field with the focus keeps its caret while the canvas
// renders. An element that has gone leaves the panel as it was until the
// inspector replaces it; every edit then changes nothing.
class ElementPanel final : public QWidget {
    Q_OBJECT

public:
    // The bridge's model and the runtime must outlive the panel.
    ElementPanel(ModelBridge& bridge, Runtime& runtime, std::string boardID, std::string uid,
                 QWidget* parent = nullptr);
    ~ElementPanel() override;

    const std::string& uid() const { return uid_; }
    // The element as the board's recorded layout has it now.
    std::optional<ElementLayout> element() const;

    QToolButton& backButton() const { return *back_; }
    QLabel& titleLabel() const { return *title_; }
    QLabel& spreadBadge() const { return *badge_; }
    QToolButton& deleteButton() const { return *delete_; }
    FormScroll& form() const { return *form_; }
    // The content section; null for a kind that shows none.
    FormSection* contentSection() const { return content_; }

    // Texts.
    TextContentEditor* textEditor() const { return textEditor_; }
    PopupPicker* rolePicker() const { return role_; }
    SegmentedControl* alignPicker() const { return align_; }
    ColorRow* stickerRow() const { return sticker_; }
    FormSection* typeSection() const { return typeSection_; }
    TextStyleControls* typeControls() const { return type_; }
    // Devices.
    DeviceControls* deviceControls() const { return device_; }
    // Images.
    PopupPicker* maskPicker() const { return mask_; }
    QLabel* imageName() const { return imageName_; }
    QPushButton* replaceButton() const { return replace_; }
    // Symbols.
    SymbolGrid* iconGrid() const { return iconGrid_; }
    QLineEdit* symbolField() const { return symbolField_; }
    // Components.
    ComponentControls* componentControls() const { return component_; }
    // Shapes.
    SegmentedControl* shapePicker() const { return shape_; }
    QPlainTextEdit* pathField() const { return path_; }
    FillControl* fillControl() const { return fill_; }
    ColorRow* outlineRow() const { return outline_; }
    DoubleSlider* cornersSlider() const { return corners_; }
    DoubleSlider* heightSlider() const { return height_; }

    AppearancePosition& appearancePosition() const { return *appearance_; }

    // The content icons the grid offers, and the shape kinds in the order of
    // the shape picker.
    static const std::vector<std::string>& iconSymbols();
    static const std::vector<ShapeKind>& shapeKinds();

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildHeader(const ElementLayout& element);
    // The spread badge in the magenta of the palette of the moment.
    void applyBadgeColor();
    void buildContent(const ElementLayout& element);
    void buildText();
    void buildDevice();
    void buildImage();
    void buildIcon();
    void buildShape();
    void refresh();
    void refreshText(const ElementLayout& element, const std::optional<SlideElement>& free);
    void refreshShape(const SlideElement& free);
    void edit(const std::string& label, const std::optional<std::string>& key,
              const std::function<void(SlideElement&)>& change);
    bool isBuiltIn() const;
    // The free element behind the shown one; none for a built-in text or
    // once the element left the layout.
    std::optional<SlideElement> freeElement() const;

    ModelBridge& bridge_;
    Runtime& runtime_;
    std::string boardID_;
    std::string uid_;
    ElementLayout::Kind kind_ = ElementLayout::Kind::text;
    QToolButton* back_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* badge_ = nullptr;
    QToolButton* delete_ = nullptr;
    FormScroll* form_ = nullptr;
    FormSection* content_ = nullptr;
    TextContentEditor* textEditor_ = nullptr;
    PopupPicker* role_ = nullptr;
    std::vector<PickerEntry> listedRoles_;
    SegmentedControl* align_ = nullptr;
    ColorRow* sticker_ = nullptr;
    FormSection* typeSection_ = nullptr;
    TextStyleControls* type_ = nullptr;
    DeviceControls* device_ = nullptr;
    PopupPicker* mask_ = nullptr;
    SecondaryLabel* imageName_ = nullptr;
    QPushButton* replace_ = nullptr;
    SymbolGrid* iconGrid_ = nullptr;
    FormLineEdit* symbolField_ = nullptr;
    ComponentControls* component_ = nullptr;
    SegmentedControl* shape_ = nullptr;
    FormTextEdit* path_ = nullptr;
    FillControl* fill_ = nullptr;
    ColorRow* outline_ = nullptr;
    DoubleSlider* corners_ = nullptr;
    DoubleSlider* height_ = nullptr;
    AppearancePosition* appearance_ = nullptr;
};

}  // namespace kelto::app
