/*
 * Fills two inspector sections with controls for the element that the element source currently
 * returns. The constructor builds the rows once; refresh then reads the model and decides which
 * rows show and with what values. Changes go the other way: a handler asks the source for the
 * element again at the moment it fires, and passes the change to the project model, mostly through
 * edit. Nothing about the element is kept here between calls except the owner handed to the colour
 * rows. Defaults are stored as absent values, so the handlers that write and the refresh methods
 * that read must agree on what absence means.
 */
#include "KeltoApp/Inspector/AppearancePosition.hpp"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <cmath>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Inspector/Rows/RowForm.hpp"
#include "KeltoApp/Inspector/SecondaryLabel.hpp"
#include "KeltoApp/UIKit/ColorRow.hpp"
#include "KeltoApp/UIKit/DoubleSlider.hpp"
#include "KeltoApp/UIKit/FormScroll.hpp"
#include "KeltoApp/UIKit/FormSection.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"
#include "KeltoApp/UIKit/PopupPicker.hpp"
#include "KeltoApp/UIKit/SegmentedControl.hpp"
#include "KeltoApp/UIKit/SymbolButton.hpp"
#include "KeltoApp/UIKit/Toggle.hpp"

namespace kelto::app {
namespace {

// The picker lists the modes in this order, and its handler searches the same array to turn a
// chosen string back into a mode, so a mode must stand here to be stored.
constexpr BlendMode appearanceBlendModes[] = {
    BlendMode::normal,    BlendMode::multiply,  BlendMode::screen,     BlendMode::overlay,
    BlendMode::darken,    BlendMode::lighten,   BlendMode::colorDodge, BlendMode::colorBurn,
    BlendMode::softLight, BlendMode::hardLight, BlendMode::difference, BlendMode::exclusion};
// Given to a shadow style that gets a colour while it has no opacity of its own.
constexpr double appearanceShadowOpacity = 0.6;
constexpr int appearanceRotationTextWidth = 34;

// "color-dodge" reads "Color Dodge".
QString appearanceBlendLabel(BlendMode mode) {
    const std::string_view raw = enumName(mode);
    QStringList words =
        QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())).split(QLatin1Char('-'));
    for (QString& word : words) {
        // Two hyphens in a row would leave an empty word, which has no first character to raise.
        if (!word.isEmpty()) {
            word[0] = word[0].toUpper();
        }
    }
    return words.join(QLatin1Char(' '));
}

// Rounds to a fraction of one, where steps is the number of steps in a unit: 0.437 with 100 steps
// becomes 44 / 100 = 0.44.
double appearanceRounded(double value, double steps) {
    return std::round(value * steps) / steps;
}

// An explicit on or off wins. When neither is stored, a device counts as casting a shadow, while
// another element does so only if it has a shadow style. The shadow toggle's handler relies on
// these same defaults.
bool appearanceShadowShown(const ElementLayout& element, const SlideElement& free) {
    if (element.kind == ElementLayout::Kind::device) {
        return free.shadow.value_or(true);
    }
    return free.shadow.value_or(free.shadowStyle.has_value());
}

}  // namespace

AppearancePosition::AppearancePosition(ModelBridge& bridge, std::string boardID,
                                       ElementSource element, FormScroll& form, QObject* parent)
    : QObject(parent), bridge_(bridge), boardID_(std::move(boardID)), element_(std::move(element)) {
    // Colour dialogs follow the element, not the row that opened them.
    if (const std::optional<ElementLayout> shown = element_()) {
        // Must be set before buildAppearance, which hands it to both colour rows as they are made.
        colorOwner_ = QString::fromStdString(shown->uid());
    }
    buildAppearance();
    buildPosition();
    form.addSection(appearance_);
    form.addSection(position_);
    refresh();
}

// Shifts the placement by the distance from the frame's middle to the wanted centre, as a fraction
// of the slide's size, so the current placement may count from any reference point. With width
// 1000 and a frame at x 1200, 200 wide, the middle is 1300, the slide starts at 1000 and dx is
// 200: x grows by 0.2. Width and height must be above zero, which center checks.
Placement AppearancePosition::centered(const Placement& current, const Rect& frame, double width,
                                       double height, bool horizontally) {
    double dx = 0;
    double dy = 0;
    if (horizontally) {
        const double midX = frame.origin.x + frame.size.width / 2;
        // Finds the slide under the element's middle, so an element on a later slide is centred
        // there and not on the first. Floor also works left of zero: a middle of -100 with width
        // 1000 gives a start of -1000, where truncation would give 0.
        const double slideStart = std::floor(midX / width) * width;
        dx = slideStart + width / 2 - midX;
    } else {
        dy = height / 2 - (frame.origin.y + frame.size.height / 2);
    }
    Placement placed = current;
    // The axis not being centred has a shift of 0 and keeps its value, apart from the rounding to
    // four decimals.
    placed.x = appearanceRounded(dx / width + current.x, 10000);
    placed.y = appearanceRounded(dy / height + current.y, 10000);
    return placed;
}

// Makes every row whatever the element's kind; refreshAppearance hides those that do not apply.
// The handlers therefore look at the element when they fire, not at the one present while
// building.
void AppearancePosition::buildAppearance() {
    appearance_ = new FormSection(tr("Appearance"));
    appearance_->setObjectName(QStringLiteral("appearanceSection"));

    color_ = new ColorRow(ColorTarget{QStringLiteral("color"), colorOwner_},
                          [this](const std::optional<RGBColor>& color) { setColor(color); });
    color_->setObjectName(QStringLiteral("elementColor"));
    appearance_->addRow(color_->label(), color_);

    opacity_ = RowForm::slider(0.05, 1);
    opacity_->setObjectName(QStringLiteral("opacity"));
    connect(opacity_, &DoubleSlider::doubleValueChanged, this, [this](double value) {
        // Full opacity is stored as no value, which refreshAppearance shows as 1. So 0.997 clears
        // the field, while 0.437 is stored as 0.44.
        const std::optional<double> stored =
            value > 0.995 ? std::nullopt : std::optional(appearanceRounded(value, 100));
        edit("Change Opacity", "opacity", [stored](SlideElement& e) { e.opacity = stored; });
    });
    appearance_->addRow(tr("Opacity"), opacity_);

    stores_ = new SegmentedControl;
    stores_->setObjectName(QStringLiteral("showOn"));
    stores_->addSegment(tr("Both"));
    stores_->addSegment(tr("App Store"));
    stores_->addSegment(tr("Play"));
    connect(stores_, &SegmentedControl::activated, this, [this](int index) {
        // Stays empty for the first segment, Both: no list means no restriction to one store. The
        // index order here must match the one refreshAppearance computes.
        std::optional<std::vector<Platform>> platforms;
        if (index == 1) {
            platforms = std::vector{Platform::ios};
        } else if (index == 2) {
            platforms = std::vector{Platform::android};
        }
        edit("Change Stores", std::nullopt,
             [platforms](SlideElement& e) { e.platforms = platforms; });
    });
    appearance_->addRow(tr("Show on"), stores_);

    shadow_ = new Toggle(tr("Shadow"));
    shadow_->setObjectName(QStringLiteral("shadow"));
    connect(shadow_, &QCheckBox::clicked, this, [this](bool on) {
        const std::optional<ElementLayout> element = element_();
        const bool device = element && element->kind == ElementLayout::Kind::device;
        edit(on ? "Add Shadow" : "Remove Shadow", std::nullopt, [on, device](SlideElement& e) {
            if (device) {
                // A device casts one unless told not to.
                e.shadow = on ? std::nullopt : std::optional(false);
            } else if (on) {
                // Leaves a stored shadow style as it is, so only the flag changes when the shadow
                // is switched on.
                e.shadow = true;
            } else {
                e.shadow = std::nullopt;
                // The style has to go along with the flag, because a style alone still counts as a
                // shadow in appearanceShadowShown. The chosen shadow colour is lost with it.
                e.shadowStyle = std::nullopt;
            }
        });
    });
    appearance_->addRow(shadow_);

    shadowColor_ =
        new ColorRow(ColorTarget{QStringLiteral("shadowColor"), colorOwner_},
                     [this](const std::optional<RGBColor>& color) { setShadowColor(color); });
    shadowColor_->setObjectName(QStringLiteral("shadowColor"));
    const QString glow = tr("A colored shadow reads as a glow");
    shadowColor_->setToolTip(glow);
    appearance_->addRow(shadowColor_->label(), shadowColor_);

    blend_ = new PopupPicker;
    blend_->setObjectName(QStringLiteral("blend"));
    blend_->setToolTip(tr("How it mixes with what's under it"));
    for (BlendMode mode : appearanceBlendModes) {
        blend_->addChoice(appearanceBlendLabel(mode), QString::fromUtf8(enumName(mode).data()));
    }
    connect(blend_, &PopupPicker::chosen, this, [this](const QString& value) {
        // Remains empty for the normal mode, which is stored as no blend at all; refreshAppearance
        // reads that back as normal.
        std::optional<BlendMode> mode;
        for (BlendMode candidate : appearanceBlendModes) {
            if (value == QString::fromUtf8(enumName(candidate).data()) &&
                candidate != BlendMode::normal) {
                mode = candidate;
            }
        }
        edit("Change Blend", std::nullopt, [mode](SlideElement& e) { e.blend = mode; });
    });
    appearance_->addRow(tr("Blend"), blend_);

    blur_ = RowForm::slider(0, 0.2);
    blur_->setObjectName(QStringLiteral("blur"));
    blur_->setToolTip(tr("Soften it into a glow or a light blob"));
    connect(blur_, &DoubleSlider::doubleValueChanged, this, [this](double value) {
        // Values below 0.002 clear the blur, so the slider need not reach exactly 0 to remove it.
        // Above that, three decimals are kept: 0.0534 becomes 0.053.
        const std::optional<double> stored =
            value < 0.002 ? std::nullopt : std::optional(appearanceRounded(value, 1000));
        edit("Change Blur", "blur", [stored](SlideElement& e) { e.blur = stored; });
    });
    appearance_->addRow(tr("Blur"), blur_);
}

void AppearancePosition::buildPosition() {
    position_ = new FormSection(tr("Position"));
    position_->setObjectName(QStringLiteral("positionSection"));
    // How the element is placed is told in the header, beside "Position".
    automatic_ = new SecondaryLabel(tr("Automatic"));
    automatic_->setObjectName(QStringLiteral("automatic"));
    resetPosition_ = new QPushButton(tr("Reset Position"));
    resetPosition_->setObjectName(QStringLiteral("resetPosition"));
    resetPosition_->setFlat(true);
    QFont caption = resetPosition_->font();
    caption.setPixelSize(SecondaryLabel::captionPixels);
    resetPosition_->setFont(caption);
    position_->addHeaderAccessory(automatic_);
    position_->addHeaderAccessory(resetPosition_);
    connect(resetPosition_, &QPushButton::clicked, this, [this] {
        // Passing no placement takes the manual one away. The button is shown only for elements
        // with a manual placement that are not free elements, as refreshPosition decides.
        if (const std::optional<ElementLayout> element = element_()) {
            bridge_.model().setPlacement(element->owner, element->id, std::nullopt,
                                         "Reset " + element->label + " Position");
        }
    });

    // This range suits widths. For text the same slider holds the font scale, and refreshPosition
    // swaps the range.
    size_ = RowForm::slider(0.04, 2);
    size_->setObjectName(QStringLiteral("size"));
    connect(size_, &DoubleSlider::doubleValueChanged, this, &AppearancePosition::resize);
    position_->addRow(tr("Size"), size_);

    auto* rotation = new QWidget;
    auto* rotationRow = new QHBoxLayout(rotation);
    rotationRow->setContentsMargins(0, 0, 0, 0);
    rotationRow->setSpacing(8);
    rotation_ = RowForm::slider(-180, 180);
    rotation_->setObjectName(QStringLiteral("rotation"));
    rotationText_ = new SecondaryLabel;
    rotationText_->setObjectName(QStringLiteral("rotationText"));
    rotationText_->setFixedWidth(appearanceRotationTextWidth);
    rotationText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rotationRow->addWidget(rotation_, 1);
    rotationRow->addWidget(rotationText_);
    connect(rotation_, &DoubleSlider::doubleValueChanged, this, [this](double degrees) {
        if (const std::optional<ElementLayout> element = element_()) {
            bridge_.model().rotate(*element, degrees);
        }
    });
    position_->addRow(tr("Rotation"), rotation);

    auto* arrange = new QWidget;
    auto* arrangeRow = new QHBoxLayout(arrange);
    arrangeRow->setContentsMargins(0, 0, 0, 0);
    arrangeRow->setSpacing(10);
    centerX_ = symbolOnlyButton("align.horizontal.center", tr("Center horizontally on the slide"));
    centerX_->setObjectName(QStringLiteral("centerHorizontally"));
    centerY_ = symbolOnlyButton("align.vertical.center", tr("Center vertically"));
    centerY_->setObjectName(QStringLiteral("centerVertically"));
    connect(centerX_, &QToolButton::clicked, this, [this] { center(true); });
    connect(centerY_, &QToolButton::clicked, this, [this] { center(false); });
    // The divider and both stacking buttons share one widget, so that refreshPosition can hide
    // them together while the centring buttons stay in the row.
    stacking_ = new QWidget;
    auto* stackingRow = new QHBoxLayout(stacking_);
    stackingRow->setContentsMargins(0, 0, 0, 0);
    stackingRow->setSpacing(10);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(14);
    backward_ = symbolOnlyButton("square.2.layers.3d.bottom.filled", tr("Send backward"));
    backward_->setObjectName(QStringLiteral("sendBackward"));
    forward_ = symbolOnlyButton("square.2.layers.3d.top.filled", tr("Bring forward"));
    forward_->setObjectName(QStringLiteral("bringForward"));
    // Each button's lambda captures its own direction by value, since the loop variables are gone
    // by the time of a click.
    for (auto [button, forward] : {std::pair{backward_, false}, std::pair{forward_, true}}) {
        connect(button, &QToolButton::clicked, this, [this, forward] {
            if (const std::optional<ElementLayout> element = element_()) {
                bridge_.model().restack(*element, forward);
            }
        });
    }
    stackingRow->addWidget(divider);
    stackingRow->addWidget(backward_);
    stackingRow->addWidget(forward_);
    arrangeRow->addWidget(centerX_);
    arrangeRow->addWidget(centerY_);
    arrangeRow->addWidget(stacking_);
    arrangeRow->addStretch(1);
    position_->addRow(tr("Arrange"), arrange);

    span_ = new Toggle(tr("Span the spread"));
    span_->setObjectName(QStringLiteral("spanSpread"));
    span_->setToolTip(
        tr("Let this element live across the spread's slides, behind each slide's own content"));
    connect(span_, &QCheckBox::clicked, this, [this] {
        // The click's checked state is not used: the model toggles from the element's present
        // state, and refreshPosition sets the check mark from the element's owner.
        if (const std::optional<ElementLayout> element = element_()) {
            bridge_.model().toggleSpan(*element);
        }
    });
    position_->addRow(span_);
}

// Without an element the rows keep what they last showed. The free element is looked up once and
// handed to both halves, so they judge the same state; it is empty when the model has none for
// this layout.
void AppearancePosition::refresh() {
    const std::optional<ElementLayout> element = element_();
    if (!element) {
        return;
    }
    const std::optional<SlideElement> free = bridge_.model().freeElement(*element);
    refreshAppearance(*element, free);
    refreshPosition(*element, free);
}

void AppearancePosition::refreshAppearance(const ElementLayout& element,
                                           const std::optional<SlideElement>& free) {
    const ProjectModel& model = bridge_.model();
    const Theme& theme = model.project().theme;
    using Kind = ElementLayout::Kind;
    const bool text = element.kind == Kind::text;
    const bool symbol = element.kind == Kind::symbol;
    appearance_->setVisible(text || symbol || free);

    const bool colored = text || (symbol && free);
    appearance_->setRowVisible(color_, colored);
    if (text) {
        // The laid-out text supplies the colour to show, while the model tells whether it was set
        // by hand. Content of another type falls back to the theme's foreground.
        const auto* content = std::get_if<TextSpec>(&element.content);
        color_->setValues({.title = tr("Color"),
                           .shown = content ? content->color : theme.foreground,
                           .isCustom = model.textColor(element).has_value(),
                           .resetHelp = tr("Back to the theme color")});
    } else if (colored) {
        // Reading the free element is valid here, because a row coloured for anything but text
        // requires one.
        color_->setValues({.title = tr("Color"),
                           .shown = free->color.value_or(theme.accent),
                           .isCustom = free->color.has_value(),
                           .resetHelp = tr("Back to the theme color")});
    }

    for (QWidget* row : std::initializer_list<QWidget*>{opacity_, stores_, shadow_, blend_}) {
        appearance_->setRowVisible(row, free.has_value());
    }
    const bool blurs = free && (element.kind == Kind::image || element.kind == Kind::shape);
    appearance_->setRowVisible(blur_, blurs);
    // Everything below reads the free element, so the method must end here without one. The shadow
    // colour row is not in the loop above and has to be hidden separately.
    if (!free) {
        appearance_->setRowVisible(shadowColor_, false);
        return;
    }
    opacity_->showModelValue(free->opacity.value_or(1));
    int stores = 0;
    // The segment handler stores at most one platform, so the first entry decides. A missing or
    // empty list reads as Both.
    if (free->platforms && !free->platforms->empty()) {
        stores = free->platforms->front() == Platform::android ? 2 : 1;
    }
    stores_->setCurrentIndex(stores);

    const bool shadowOn = appearanceShadowShown(element, *free);
    shadow_->setChecked(shadowOn);
    // A device's shadow can be switched but not coloured here, so its colour row stays hidden even
    // while the shadow is on.
    const bool colorsShadow = shadowOn && element.kind != Kind::device;
    appearance_->setRowVisible(shadowColor_, colorsShadow);
    if (colorsShadow) {
        const std::optional<RGBColor> shadowColor =
            free->shadowStyle ? free->shadowStyle->color : std::nullopt;
        shadowColor_->setValues({.title = tr("Shadow color"),
                                 .shown = shadowColor.value_or(RGBColor{0, 0, 0, 1}),
                                 .isCustom = shadowColor.has_value(),
                                 .resetHelp = tr("Black")});
    }
    blend_->setModelValue(
        QString::fromUtf8(enumName(free->blend.value_or(BlendMode::normal)).data()));
    if (blurs) {
        blur_->showModelValue(free->blur.value_or(0));
    }
}

void AppearancePosition::refreshPosition(const ElementLayout& element,
                                         const std::optional<SlideElement>& free) {
    const ProjectModel& model = bridge_.model();
    // The label and the button never show together. A free element with a manual placement shows
    // neither.
    automatic_->setVisible(!element.isManual);
    resetPosition_->setVisible(element.isManual && !free);

    const bool text = element.kind == ElementLayout::Kind::text;
    if (QLabel* label = qobject_cast<QLabel*>(position_->form().labelForField(size_))) {
        label->setText(text ? tr("Text size") : tr("Size"));
    }
    // The range is set before the value, because the value may lie outside the previous one: a
    // font scale of 2.5 is beyond the width limit of 2.
    if (text) {
        size_->setDoubleRange(0.3, 3);
    } else {
        size_->setDoubleRange(0.04, 2);
    }
    const Placement placement = model.currentPlacement(element);
    size_->showModelValue(text ? placement.fontScale.value_or(1) : placement.width);
    const double rotation = placement.rotation.value_or(0);
    rotation_->showModelValue(rotation);
    // The label shows whole degrees while the slider gets the unrounded value: 12.6 reads 13°. A
    // rotation that is not finite has no defined integer result from lround, so it reads 0°.
    rotationText_->setText(
        QStringLiteral("%1°").arg(std::isfinite(rotation) ? std::lround(rotation) : 0L));

    stacking_->setVisible(free.has_value());
    // Spanning is offered only for a free element whose board belongs to a spread.
    const bool inSpread = model.project().spreadContaining(boardID_).has_value();
    position_->setRowVisible(span_, free && inSpread);
    span_->setChecked(element.owner.kind == ElementOwner::Kind::spread);
}

// The common path for changes to a free element's fields. The element is fetched anew, so a
// control that fires after the element is gone changes nothing. Sliders and colour choices pass a
// key naming the field; toggles, segments and pickers pass none.
void AppearancePosition::edit(const std::string& label, const std::optional<std::string>& key,
                              const std::function<void(SlideElement&)>& change) {
    if (const std::optional<ElementLayout> element = element_()) {
        bridge_.model().updateElement(*element, label, key, change);
    }
}

void AppearancePosition::setColor(const std::optional<RGBColor>& color) {
    const std::optional<ElementLayout> element = element_();
    if (!element) {
        return;
    }
    // Text colour has its own call in the model, so text returns before reaching the free
    // element's colour field below. An empty colour is passed on as the reset.
    if (element->kind == ElementLayout::Kind::text) {
        bridge_.model().setTextColor(*element, color, "color");
        return;
    }
    // A reset carries its own label and no key, unlike a colour being chosen.
    edit(color ? "Change Color" : "Reset Color",
         color ? std::optional<std::string>("color") : std::nullopt,
         [color](SlideElement& e) { e.color = color; });
}

void AppearancePosition::setShadowColor(const std::optional<RGBColor>& color) {
    edit("Change Shadow", "shadowColor", [color](SlideElement& e) {
        // Starts from the stored style so that its other fields survive a change of colour. A
        // first colour also brings opacity 0.6, but an opacity already present is kept.
        ShadowStyle style = e.shadowStyle.value_or(ShadowStyle{});
        style.color = color;
        if (color && !style.opacity) {
            style.opacity = appearanceShadowOpacity;
        }
        // A style equal to the default is stored as none, since its mere presence would count as a
        // shadow. Resetting the colour empties only the colour: a style that still has opacity 0.6
        // differs from the default and stays.
        e.shadowStyle = style == ShadowStyle{} ? std::nullopt : std::optional(style);
    });
}

// The slider gives an absolute size but the model scales by a factor, so the value is divided by
// the current size: from 0.5 to 0.75 is a factor of 1.5. For text the size is the font scale,
// otherwise the width, the same choice as in refreshPosition.
void AppearancePosition::resize(double value) {
    const std::optional<ElementLayout> element = element_();
    if (!element) {
        return;
    }
    const Placement placement = bridge_.model().currentPlacement(*element);
    const double current = element->kind == ElementLayout::Kind::text
                               ? placement.fontScale.value_or(1)
                               : placement.width;
    // The current size is the divisor below. The negated comparison rejects NaN along with zero
    // and negative sizes, and the second test rejects infinity.
    if (!(current > 0) || !std::isfinite(current)) {
        return;
    }
    // A slider value that only repeats the current size, to within 0.0005, makes no edit.
    if (std::abs(value - current) > 0.0005) {
        bridge_.model().scale(*element, value / current, "size");
    }
}

void AppearancePosition::center(bool horizontally) {
    const std::optional<ElementLayout> element = element_();
    if (!element) {
        return;
    }
    const ProjectModel& model = bridge_.model();
    const StoreTarget target = model.target(boardID_);
    const double width = target.width;
    const double height = target.height;
    // Both are divisors in centered, even when only one axis is being centred.
    if (!(width > 0) || !(height > 0)) {
        return;
    }
    // The frame must be measured in the same units as the target's width and height, since their
    // difference is turned into a fraction of the slide before it is added to the placement.
    const Placement placed =
        centered(model.currentPlacement(*element), element->frame, width, height, horizontally);
    bridge_.model().setPlacement(element->owner, element->id, placed, "Center " + element->label);
}

}  // namespace kelto::app
