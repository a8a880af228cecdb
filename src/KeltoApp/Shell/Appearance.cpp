/*
 * Turns the stored appearance into a palette and draws Fusion's widgets with two changes of its
 * own. Whichever palette is chosen passes through the same step that dims disabled text. The style
 * keeps no colours: it reads them from the palette in each style option, so it follows a change of
 * appearance without being told. Checked segments are handled in two halves that must agree on the
 * same test, the panel in one method and its label in the other.
 */
#include "KeltoApp/Shell/Appearance.hpp"

#include <QIcon>
#include <QPainter>
#include <QSettings>
#include <QStyleFactory>
#include <QStyleOption>

#include "KeltoApp/UIKit/Brand.hpp"

namespace kelto::app {
namespace {

// Fusion's own light and dark colours, fixed here so that a desktop theme
// cannot tint them.
QPalette lightPalette() {
    // This constructor derives the remaining roles from the one grey, which also becomes the
    // window colour. Setting a role without a group covers the disabled group as well, so disabled
    // text is still black here and depends on withDimmedDisabledText.
    QPalette palette(QColor(0xef, 0xef, 0xef));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xf7, 0xf7, 0xf7));
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xdc));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
    return palette;
}

QPalette darkPalette() {
    // The first colour is the button's and the second the window's; roles not set below are
    // derived from them.
    QPalette palette(QColor(0x35, 0x35, 0x35), QColor(0x2d, 0x2d, 0x2d));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::AlternateBase, QColor(0x28, 0x28, 0x28));
    palette.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
    palette.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
    palette.setColor(QPalette::ButtonText, QColor(0xf0, 0xf0, 0xf0));
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0x2d, 0x2d, 0x2d));
    palette.setColor(QPalette::ToolTipText, QColor(0xf0, 0xf0, 0xf0));
    palette.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x5a, 0xa9, 0xf0));
    palette.setColor(QPalette::PlaceholderText, QColor(0x8c, 0x8c, 0x8c));
    const QColor dimmed(0x80, 0x80, 0x80);
    // Has to follow the calls above, which set every group and would overwrite it. As the disabled
    // text now differs from the active, withDimmedDisabledText leaves these values alone.
    for (const QPalette::ColorRole role :
         {QPalette::Text, QPalette::WindowText, QPalette::ButtonText, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Disabled, role, dimmed);
    }
    return palette;
}

// A palette whose disabled text looks like its enabled text, as a desktop's
// palette or one made with setColor for every group may be, gets it dimmed
// halfway towards the colour it is drawn on, so that a disabled control shows
// as such. A palette that dims its disabled text already is left as it is.
QPalette withDimmedDisabledText(QPalette palette) {
    struct Pair {
        QPalette::ColorRole text;
        QPalette::ColorRole ground;
    };
    // Each text role is judged by itself against the surface it lies on, so a palette that dims
    // only some of them gets just the rest filled in.
    for (const Pair pair :
         {Pair{QPalette::WindowText, QPalette::Window},
          Pair{QPalette::ButtonText, QPalette::Button}, Pair{QPalette::Text, QPalette::Base}}) {
        const QColor active = palette.color(QPalette::Active, pair.text);
        if (palette.color(QPalette::Disabled, pair.text) != active) {
            continue;
        }
        const QColor ground = palette.color(QPalette::Active, pair.ground);
        // The middle of each channel: black text on the light window's 239 gives 119, and on the
        // white base 127. The result is opaque whatever the alpha of the two colours.
        palette.setColor(
            QPalette::Disabled, pair.text,
            QColor((active.red() + ground.red()) / 2, (active.green() + ground.green()) / 2,
                   (active.blue() + ground.blue()) / 2));
    }
    return palette;
}

// A disabled segment does not count, so it keeps Fusion's own look even when checked. A widget
// that never had the property set yields an invalid value, which reads as false.
bool isCheckedSegment(const QStyleOption* option, const QWidget* widget) {
    return option != nullptr && widget != nullptr && (option->state & QStyle::State_On) &&
           (option->state & QStyle::State_Enabled) &&
           widget->property(AppearanceStyle::segmentProperty).toBool();
}

}  // namespace

AppearanceSetting appearanceNamed(const QString& raw) {
    if (raw == QStringLiteral("light")) {
        return AppearanceSetting::light;
    }
    if (raw == QStringLiteral("dark")) {
        return AppearanceSetting::dark;
    }
    return AppearanceSetting::system;
}

AppearanceSetting currentAppearance(const QSettings& settings) {
    return appearanceNamed(settings.value(QStringLiteral("appearance")).toString());
}

QPalette appearancePalette(AppearanceSetting setting, const QPalette& platformPalette) {
    switch (setting) {
        case AppearanceSetting::light:
            return withDimmedDisabledText(lightPalette());
        case AppearanceSetting::dark:
            return withDimmedDisabledText(darkPalette());
        // Leaves the switch for the shared return below, where a value outside the enumeration
        // would end up as well.
        case AppearanceSetting::system:
            break;
    }
    return withDimmedDisabledText(platformPalette);
}

// The proxy takes ownership of the Fusion style created here.
AppearanceStyle::AppearanceStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

// A checked segment's panel replaces Fusion's drawing altogether, while the radio button's rim is
// added on top of it.
void AppearanceStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const {
    if (element == PE_PanelButtonTool && painter != nullptr && isCheckedSegment(option, widget)) {
        // Taken from the active group, so that the checked segment keeps its colour in a window
        // that is not active.
        const QColor fill = option->palette.color(QPalette::Active, QPalette::Highlight);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(fill.darker(125), 1));
        painter->setBrush(fill);
        // A pen one unit wide is centred on its path. The half-unit inset keeps the border inside
        // the rectangle and on whole pixels: for a width of 20 the path runs from 0.5 to 19.5 and
        // the stroke from 0 to 20.
        painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        painter->restore();
        return;
    }
    // Fusion draws first, since its circle would otherwise cover the rim.
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_IndicatorRadioButton || option == nullptr || painter == nullptr) {
        return;
    }
    const QPalette& palette = option->palette;
    const QColor rim = (option->state & State_Enabled)
                           ? Brand::ink2().resolved(palette)
                           : palette.color(QPalette::Disabled, QPalette::WindowText);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(rim, 1));
    // Without this, a brush already set on the painter would fill the ellipse and hide the circle
    // and its dot.
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5));
    painter->restore();
}

void AppearanceStyle::drawControl(ControlElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
    // Gives null for an option of another type, and for a null one, so the branch below runs only
    // with a real tool button.
    const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
    if (element == CE_ToolButtonLabel && tool != nullptr && isCheckedSegment(option, widget)) {
        // The option belongs to the caller and is const, so the colours and the icon are changed
        // on a copy that only this label uses.
        QStyleOptionToolButton label = *tool;
        const QColor ink = label.palette.color(QPalette::Active, QPalette::HighlightedText);
        label.palette.setColor(QPalette::ButtonText, ink);
        label.palette.setColor(QPalette::WindowText, ink);
        // The selected icon is drawn in the highlighted text colour.
        if (!label.icon.isNull()) {
            // Rendering at the device's ratio keeps the icon sharp: a 16 by 16 icon at ratio 2
            // gets 32 by 32 pixels. Without a painter or device, 1 is used.
            const qreal ratio = painter != nullptr && painter->device() != nullptr
                                    ? painter->device()->devicePixelRatioF()
                                    : 1.0;
            // Wrapping the selected pixmap as a new icon makes it the only image there is,
            // whichever mode the base style then asks for.
            label.icon =
                QIcon(label.icon.pixmap(label.iconSize, ratio, QIcon::Selected, QIcon::On));
        }
        QProxyStyle::drawControl(element, &label, painter, widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

}  // namespace kelto::app
