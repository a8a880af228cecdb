#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "KeltoKit/Model/SlideElement.hpp"
#include "KeltoKit/Render/Layout/ElementLayout.hpp"

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace kelto::app {

class ColorRow;
class DoubleSlider;
class FormScroll;
class FormSection;
class ModelBridge;
class PopupPicker;
class SegmentedControl;

// The element panel's "Appearance" and "Position" sections: colour,
// opacity, stores, shadow, blend and blur; size, rotation, centring,
// stacking, spanning a spread and the way back to automatic placement.
// Both sections go into the panel's form; rows are shown by kind and
// refreshed in place, so a slider being dragged stays under the pointer.
class AppearancePosition final : public QObject {
    Q_OBJECT

public:
    using ElementSource = std::function<std::optional<ElementLayout>()>;

    AppearancePosition(ModelBridge& bridge, std::string boardID, ElementSource element,
                       FormScroll& form, QObject* parent = nullptr);

    void refresh();

    // The new placement that centres the element on its slide (one of a
    // spread's side by side) or on a creative's canvas.
    static Placement centered(const Placement& current, const Rect& frame, double width,
                              double height, bool horizontally);

    FormSection& appearance() const { return *appearance_; }
    ColorRow& colorRow() const { return *color_; }
    DoubleSlider& opacitySlider() const { return *opacity_; }
    SegmentedControl& storesPicker() const { return *stores_; }
    QCheckBox& shadowToggle() const { return *shadow_; }
    ColorRow& shadowColorRow() const { return *shadowColor_; }
    PopupPicker& blendPicker() const { return *blend_; }
    DoubleSlider& blurSlider() const { return *blur_; }

    FormSection& position() const { return *position_; }
    QLabel& automaticLabel() const { return *automatic_; }
    QPushButton& resetPositionButton() const { return *resetPosition_; }
    DoubleSlider& sizeSlider() const { return *size_; }
    DoubleSlider& rotationSlider() const { return *rotation_; }
    QLabel& rotationText() const { return *rotationText_; }
    QToolButton& centerHorizontallyButton() const { return *centerX_; }
    QToolButton& centerVerticallyButton() const { return *centerY_; }
    QToolButton& sendBackwardButton() const { return *backward_; }
    QToolButton& bringForwardButton() const { return *forward_; }
    QCheckBox& spanToggle() const { return *span_; }

private:
    void buildAppearance();
    void buildPosition();
    void refreshAppearance(const ElementLayout& element, const std::optional<SlideElement>& free);
    void refreshPosition(const ElementLayout& element, const std::optional<SlideElement>& free);
    void edit(const std::string& label, const std::optional<std::string>& key,
              const std::function<void(SlideElement&)>& change);
    void setColor(const std::optional<RGBColor>& color);
    void setShadowColor(const std::optional<RGBColor>& color);
    void resize(double value);
    void center(bool horizontally);

    ModelBridge& bridge_;
    std::string boardID_;
    ElementSource element_;
    QString colorOwner_;
    FormSection* appearance_ = nullptr;
    ColorRow* color_ = nullptr;
    DoubleSlider* opacity_ = nullptr;
    SegmentedControl* stores_ = nullptr;
    QCheckBox* shadow_ = nullptr;
    ColorRow* shadowColor_ = nullptr;
    PopupPicker* blend_ = nullptr;
    DoubleSlider* blur_ = nullptr;
    FormSection* position_ = nullptr;
    QLabel* automatic_ = nullptr;
    QPushButton* resetPosition_ = nullptr;
    DoubleSlider* size_ = nullptr;
    DoubleSlider* rotation_ = nullptr;
    QLabel* rotationText_ = nullptr;
    QToolButton* centerX_ = nullptr;
    QToolButton* centerY_ = nullptr;
    QWidget* stacking_ = nullptr;
    QToolButton* backward_ = nullptr;
    QToolButton* forward_ = nullptr;
    QCheckBox* span_ = nullptr;
};

}  // namespace kelto::app
