/*
 * Edits one fill through rows for its kind. `setFill` copies the fill into `fill_`, loads the
 * controls of that kind and lets `showRows` hide the others. A control's handler checks that
 * `fill_` has its kind, changes a copy and sends it through `report` to `onChange_`. After
 * construction `fill_` is written only by `setFill`, so the owner must pass an accepted change
 * back, or the next edit starts from the old fill.
 */
#include "KeltoApp/Inspector/Rows/FillEditor.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <cmath>
#include <filesystem>
#include <limits>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Document/Rounding.hpp"
#include "KeltoApp/Inspector/Rows/RowPainting.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ColorWell.hpp"
#include "KeltoApp/UIKit/DoubleSlider.hpp"
#include "KeltoApp/UIKit/SegmentedControl.hpp"

namespace kelto::app {
namespace {

// Fixed so that the slider keeps its length while the text goes from "0°" to "360°".
constexpr int angleLabelWidth = 34;
constexpr int groupSpacing = 8;
constexpr int fractionPlaces = 2;

// A file name on one line, shortened in the middle when it does not fit;
// `text()` keeps the whole name.
class MiddleElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;

    // Zero width lets the layout squeeze the label below its text, which `paintEvent` then
    // shortens; the default hint would hold the row as wide as the name.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Replaces QLabel's painting altogether, so an alignment or frame set on the label has no
    // effect.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(RowPainting::secondary(palette()));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideMiddle, width()));
    }
};

// Null for a solid fill or a picture. The list itself may be empty, so callers check both before
// taking an end.
const std::vector<RGBColor>* stopsOf(const Fill& fill) {
    if (const auto* linear = std::get_if<Fill::Linear>(&fill.value)) {
        return &linear->colors;
    }
    if (const auto* radial = std::get_if<Fill::Radial>(&fill.value)) {
        return &radial->colors;
    }
    return nullptr;
}

std::vector<RGBColor>* stopsOf(Fill& fill) {
    // `as_const` picks the const overload; without it this function would call itself forever.
    // Casting the const away is well defined because the fill passed in is not const.
    return const_cast<std::vector<RGBColor>*>(stopsOf(std::as_const(fill)));
}

QColor firstStop(const Fill& fill) {
    const auto* stops = stopsOf(fill);
    return stops && !stops->empty() ? qColor(stops->front()) : QColor(Qt::black);
}

// With a single stop this equals `firstStop`, so both wells show one colour.
QColor lastStop(const Fill& fill) {
    const auto* stops = stopsOf(fill);
    return stops && !stops->empty() ? qColor(stops->back()) : QColor(Qt::black);
}

}  // namespace

FillEditor::FillEditor(ProjectModel* model, ColorTarget colors, ChangeAction onChange,
                       QWidget* parent)
    : RowForm(parent),
      model_(model),
      colors_(std::move(colors)),
      onChange_(std::move(onChange)),
      fill_{Fill::Solid{RGBColor(0, 0, 0, 1)}} {
    color_ = addWell(tr("Color"), ".color");
    connect(color_, &ColorWell::picked, this, [this](const QColor& picked) {
        const RGBColor chosen = rgbColor(picked);
        const auto* solid = std::get_if<Fill::Solid>(&fill_.value);
        // The editor never changes the kind; a pick echoing the shown colour
        // is no edit.
        if (solid != nullptr && chosen.hex() != solid->color.hex()) {
            report(Fill{Fill::Solid{chosen}});
        }
    });

    // The glow's wells below reuse ".first" and ".last", since a fill is never a gradient and a
    // glow at once.
    from_ = addWell(tr("From"), ".first");
    to_ = addWell(tr("To"), ".last");
    angle_ = RowForm::slider(0, 360);
    angleLabel_ = new QLabel;
    angleLabel_->setFixedWidth(angleLabelWidth);
    angleLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    angleRow_ = new QWidget;
    auto* angleGroup = new QHBoxLayout(angleRow_);
    angleGroup->setContentsMargins(0, 0, 0, 0);
    angleGroup->setSpacing(groupSpacing);
    angleGroup->addWidget(angle_, 1, Qt::AlignVCenter);
    angleGroup->addWidget(angleLabel_, 0, Qt::AlignVCenter);
    addRow(tr("Angle"), angleRow_);
    connect(angle_, &DoubleSlider::doubleValueChanged, this, [this](double value) {
        if (std::holds_alternative<Fill::Linear>(fill_.value)) {
            Fill changed = fill_;
            std::get<Fill::Linear>(changed.value).angle = roundedTo(value, 0);
            report(changed);
        }
    });

    center_ = addWell(tr("Center"), ".first");
    edge_ = addWell(tr("Edge"), ".last");
    // Both kinds keep their ends at the front and back of `colors`, so one handler serves the
    // wells of both.
    for (ColorWell* first : {from_, center_}) {
        connect(first, &ColorWell::picked, this,
                [this](const QColor& picked) { replaceStop(picked, true); });
    }
    for (ColorWell* last : {to_, edge_}) {
        connect(last, &ColorWell::picked, this,
                [this](const QColor& picked) { replaceStop(picked, false); });
    }
    // Builds a slider bound to one field of the glow. The field pointer is captured by value,
    // since the handler outlives this constructor.
    const auto radialSlider = [this](const QString& label, double minimum, double maximum,
                                     double Fill::Radial::*field) {
        DoubleSlider* slider = addSlider(label, minimum, maximum);
        connect(slider, &DoubleSlider::doubleValueChanged, this, [this, field](double value) {
            if (std::holds_alternative<Fill::Radial>(fill_.value)) {
                Fill changed = fill_;
                std::get<Fill::Radial>(changed.value).*field = roundedTo(value, fractionPlaces);
                report(changed);
            }
        });
        return slider;
    };
    across_ = radialSlider(tr("Across"), 0, 1, &Fill::Radial::x);
    down_ = radialSlider(tr("Down"), 0, 1, &Fill::Radial::y);
    // The lower end of 0.1 keeps a drag from giving a zero radius.
    size_ = radialSlider(tr("Size"), 0.1, 1.5, &Fill::Radial::radius);

    buildImageRows();
    // Last, because `showRows` addresses the rows of every kind, the picture's included, and they
    // must exist by then.
    setFill(fill_);
}

ColorWell* FillEditor::addWell(const QString& label, const QString& field) {
    auto* well = new ColorWell(ColorTarget{colors_.field + field, colors_.owner});
    addRow(label, well);
    return well;
}

DoubleSlider* FillEditor::addSlider(const QString& label, double minimum, double maximum) {
    DoubleSlider* slider = RowForm::slider(minimum, maximum);
    addRow(label, slider);
    return slider;
}

void FillEditor::buildImageRows() {
    imageRow_ = new QWidget;
    auto* group = new QHBoxLayout(imageRow_);
    group->setContentsMargins(0, 0, 0, 0);
    imageName_ = new MiddleElidedLabel;
    group->addWidget(imageName_, 1, Qt::AlignVCenter);
    // Without a model `replace_` stays null and the name takes the full row.
    if (model_ != nullptr) {
        replace_ = new QPushButton(tr("Replace…"));
        QFont small = replace_->font();
        small.setPixelSize(11);
        replace_->setFont(small);
        group->addWidget(replace_, 0, Qt::AlignVCenter);
        connect(replace_, &QPushButton::clicked, this, &FillEditor::replaceImage);
    }
    addRow(imageRow_);

    fit_ = new SegmentedControl;
    fit_->addSegment(tr("Fill"));
    fit_->addSegment(tr("Fit"));
    addRow(tr("Fit"), fit_);
    connect(fit_, &SegmentedControl::activated, this, [this](int index) {
        if (std::holds_alternative<Fill::Image>(fill_.value)) {
            Fill changed = fill_;
            // Segment 1 is contain and the rest cover, matching the index that `setFill` selects.
            std::get<Fill::Image>(changed.value).fit =
                index == 1 ? ImageFill::Fit::contain : ImageFill::Fit::cover;
            report(changed);
        }
    });

    const auto imageSlider = [this](const QString& label, double maximum,
                                    double ImageFill::*field) {
        DoubleSlider* slider = addSlider(label, 0, maximum);
        connect(slider, &DoubleSlider::doubleValueChanged, this, [this, field](double value) {
            if (std::holds_alternative<Fill::Image>(fill_.value)) {
                Fill changed = fill_;
                std::get<Fill::Image>(changed.value).*field = roundedTo(value, fractionPlaces);
                report(changed);
            }
        });
        return slider;
    };
    dim_ = imageSlider(tr("Dim"), 0.8, &ImageFill::dim);
    blur_ = imageSlider(tr("Blur"), 1, &ImageFill::blur);
}

// Updates only the controls of the fill's own kind; the hidden ones keep what they last showed.
// The visit runs on `fill_`, not the argument, so the stop helpers and `value` read the same copy.
void FillEditor::setFill(const Fill& fill) {
    fill_ = fill;
    std::visit(
        [this](const auto& value) {
            using Kind = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Kind, Fill::Solid>) {
                color_->setColor(qColor(value.color));
            } else if constexpr (std::is_same_v<Kind, Fill::Linear>) {
                from_->setColor(firstStop(fill_));
                to_->setColor(lastStop(fill_));
                angle_->setDoubleValue(value.angle);
                // The label takes the stored angle, not the slider's: 400 reads "400°" while the
                // slider rests at 360.
                angleLabel_->setText(angleText(value.angle));
            } else if constexpr (std::is_same_v<Kind, Fill::Radial>) {
                center_->setColor(firstStop(fill_));
                edge_->setColor(lastStop(fill_));
                across_->setDoubleValue(value.x);
                down_->setDoubleValue(value.y);
                size_->setDoubleValue(value.radius);
            } else {
                const QString name =
                    QString::fromStdString(std::filesystem::path(value.path).filename().string());
                imageName_->setText(name);
                imageName_->setToolTip(name);
                fit_->setCurrentIndex(value.fit == ImageFill::Fit::contain ? 1 : 0);
                dim_->setDoubleValue(value.dim);
                blur_->setDoubleValue(value.blur);
            }
        },
        fill_.value);
    showRows();
}

void FillEditor::showRows() {
    const bool solid = std::holds_alternative<Fill::Solid>(fill_.value);
    const bool linear = std::holds_alternative<Fill::Linear>(fill_.value);
    const bool radial = std::holds_alternative<Fill::Radial>(fill_.value);
    const bool image = std::holds_alternative<Fill::Image>(fill_.value);
    setRowVisible(color_, solid);
    // Rows are addressed by the widget given to `addRow`, hence `angleRow_` and `imageRow_`
    // instead of the controls inside them.
    for (QWidget* row : {static_cast<QWidget*>(from_), static_cast<QWidget*>(to_), angleRow_}) {
        setRowVisible(row, linear);
    }
    for (QWidget* row : std::initializer_list<QWidget*>{center_, edge_, across_, down_, size_}) {
        setRowVisible(row, radial);
    }
    for (QWidget* row : std::initializer_list<QWidget*>{imageRow_, fit_, dim_, blur_}) {
        setRowVisible(row, image);
    }
}

QString FillEditor::angleText(double angle) {
    // -0.5 truncates to negative zero, which the integer cast below turns into "0°".
    const double whole = std::trunc(angle);
    // 2^63 is exact as a double; anything at or beyond it has no int64 form.
    constexpr double limit = 9223372036854775808.0;
    // Converting a double outside int64 is undefined, so the test precedes the cast. It also
    // catches NaN and infinity; -2^63 passes, being the smallest int64.
    if (!std::isfinite(whole) || whole >= limit || whole < -limit) {
        return QStringLiteral("—");
    }
    return QString::number(static_cast<qint64>(whole)) + QStringLiteral("°");
}

void FillEditor::report(const Fill& fill) {
    if (onChange_) {
        onChange_(fill);
    }
}

// Colours between the ends stay: picking D for the last of A, B, C gives A, B, D. With a single
// stop both ends are that one element.
void FillEditor::replaceStop(const QColor& picked, bool first) {
    std::vector<RGBColor>* stops = stopsOf(fill_);
    if (stops == nullptr || stops->empty()) {
        return;
    }
    const RGBColor chosen = rgbColor(picked);
    const RGBColor& old = first ? stops->front() : stops->back();
    if (chosen.hex() == old.hex()) {
        return;  // the dialog echoing the shown colour
    }
    // The stops are looked up again in the copy; writing through `stops` would alter `fill_`
    // before the owner has accepted the change.
    Fill changed = fill_;
    std::vector<RGBColor>& colors = *stopsOf(changed);
    (first ? colors.front() : colors.back()) = chosen;
    report(changed);
}

void FillEditor::replaceImage() {
    if (model_ == nullptr || !std::holds_alternative<Fill::Image>(fill_.value)) {
        return;
    }
    // Copied before the choice is made, so the `std::get` below works on the picture checked above
    // even if `setFill` replaces `fill_` in the meantime.
    const Fill before = fill_;
    const std::optional<std::string> path = model_->pickImageAsset("Choose an image.");
    if (!path) {
        return;
    }
    Fill changed = before;
    // Fit, dim and blur carry over to the new file.
    std::get<Fill::Image>(changed.value).path = *path;
    report(changed);
}

}  // namespace kelto::app
