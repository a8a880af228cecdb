#pragma once

#include <QString>
#include <functional>

#include "KeltoKit/Model/Fill.hpp"

#include "KeltoApp/Inspector/Rows/RowForm.hpp"
#include "KeltoApp/UIKit/ColorTarget.hpp"

class QLabel;
class QPushButton;

namespace kelto::app {

class ColorWell;
class DoubleSlider;
class ProjectModel;
class SegmentedControl;

// The rows that edit the one fill the fill chooser has chosen: a colour, a
// gradient's ends and angle, a glow's ends, centre and size, or a picture's
// file, fit, dim and blur. Every move of a control reports a whole new fill
// of the same kind through `onChange`, every value a slider passes while it
// is dragged included; the editor never changes the kind, writes nothing
// and registers no undo step.
//
// Only a gradient's first and last colours are edited; a picked colour is
// opaque. A value from a file outside a slider's range shows the slider at
// its end and stays stored until the slider is moved.
class FillEditor final : public RowForm {
    Q_OBJECT

public:
    using ChangeAction = std::function<void(const Fill&)>;

    // `model` (may be null: no "Replace…") imports a replacement picture;
    // it must outlive the editor. The wells edit `colors.field` plus
    // ".color", ".first" or ".last" of `colors.owner`, so that the colour
    // dialog keeps its well while the editor is rebuilt.
    FillEditor(ProjectModel* model, ColorTarget colors, ChangeAction onChange,
               QWidget* parent = nullptr);

    // Shows the fill; updates the rows in place.
    void setFill(const Fill& fill);
    const Fill& fill() const { return fill_; }

    // The angle's label: whole degrees toward zero ("45°", "-12°"), "—" for
    // an angle with no whole-number form.
    static QString angleText(double angle);

    ColorWell& colorWell() const { return *color_; }
    ColorWell& fromWell() const { return *from_; }
    ColorWell& toWell() const { return *to_; }
    ColorWell& centerWell() const { return *center_; }
    ColorWell& edgeWell() const { return *edge_; }
    DoubleSlider& angleSlider() const { return *angle_; }
    QLabel& angleLabel() const { return *angleLabel_; }
    DoubleSlider& acrossSlider() const { return *across_; }
    DoubleSlider& downSlider() const { return *down_; }
    DoubleSlider& sizeSlider() const { return *size_; }
    QLabel& imageName() const { return *imageName_; }
    // Null without a model.
    QPushButton* replaceButton() const { return replace_; }
    SegmentedControl& fitControl() const { return *fit_; }
    DoubleSlider& dimSlider() const { return *dim_; }
    DoubleSlider& blurSlider() const { return *blur_; }

private:
    ColorWell* addWell(const QString& label, const QString& field);
    DoubleSlider* addSlider(const QString& label, double minimum, double maximum);
    void buildImageRows();
    void showRows();
    void report(const Fill& fill);
    // The fill with the picked colour in place of the first or last stop.
    void replaceStop(const QColor& picked, bool first);
    void replaceImage();

    ProjectModel* model_;
    ColorTarget colors_;
    ChangeAction onChange_;
    Fill fill_;

    ColorWell* color_ = nullptr;
    ColorWell* from_ = nullptr;
    ColorWell* to_ = nullptr;
    DoubleSlider* angle_ = nullptr;
    QWidget* angleRow_ = nullptr;
    QLabel* angleLabel_ = nullptr;
    ColorWell* center_ = nullptr;
    ColorWell* edge_ = nullptr;
    DoubleSlider* across_ = nullptr;
    DoubleSlider* down_ = nullptr;
    DoubleSlider* size_ = nullptr;
    QWidget* imageRow_ = nullptr;
    QLabel* imageName_ = nullptr;
    QPushButton* replace_ = nullptr;
    SegmentedControl* fit_ = nullptr;
    DoubleSlider* dim_ = nullptr;
    DoubleSlider* blur_ = nullptr;
};

}  // namespace kelto::app
