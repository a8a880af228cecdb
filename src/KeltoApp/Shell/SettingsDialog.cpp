/*
 * Builds the two-tab settings dialog and writes the user's choice of appearance back to the
 * settings. The constructor fills both tabs. A click on a radio button goes to choose(), which
 * stores the matching table row's text and sets a new application palette. That palette change
 * comes back to the dialog as an event, and changeEvent() colours the caption again. The table,
 * the button array and the enum's numeric values share one order.
 */
#include "KeltoApp/Shell/SettingsDialog.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QLabel>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>

#include "KeltoApp/Shell/ConnectAgentPanel.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/Icons.hpp"
#include "KeltoApp/UIKit/ViewStyle.hpp"

namespace kelto::app {
namespace {

// One row per radio button: `title` is translated when the button is made, while `stored` is
// written to the settings untranslated, so that a saved choice does not depend on the language.
struct AppearanceChoice {
    AppearanceSetting setting;
    const char* title;
    const char* symbol;
    const char* stored;
};

// Keep the rows in the enum's numeric order and within the size of `appearances_`: buildGeneral()
// fills that array by row, and appearanceButton() indexes it by enum value.
constexpr AppearanceChoice appearanceChoices[] = {
    {AppearanceSetting::system, "System", "circle.lefthalf.filled", "system"},
    {AppearanceSetting::light, "Light", "sun.max", "light"},
    {AppearanceSetting::dark, "Dark", "moon", "dark"},
};

QWidget* padded(QWidget* content) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    // As wide as the tab: a wrapping caption is measured at the width it is
    // given, so that it is never cut off.
    layout->addWidget(content, 0, Qt::AlignTop);
    // The stretch takes the height left over, so short content stays at the top of the page.
    layout->addStretch();
    return page;
}

}  // namespace

SettingsDialog::SettingsDialog(QSettings& settings, const QPalette& platformPalette,
                               Runtime& runtime, AgentSetup::Environment environment,
                               QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      platformPalette_(platformPalette),
      tabs_(new QTabWidget) {
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(tr("Settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);
    tabs_->setDocumentMode(true);
    tabs_->addTab(buildGeneral(), Icons::icon("gearshape"), tr("General"));
    agentPanel_ = new ConnectAgentPanel(runtime, std::move(environment), false);
    // The fixed width less the 20 pixel margins that padded() puts on either side: 520 - 40 = 480.
    agentPanel_->setFixedWidth(fixedSize.width() - 40);
    tabs_->addTab(padded(agentPanel_), Icons::icon("sparkle"), tr("Agents"));
    setFixedSize(fixedSize);
}

SettingsDialog::~SettingsDialog() = default;

QWidget* SettingsDialog::buildGeneral() {
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(tr("Appearance"));
    column->addWidget(title);
    auto* group = new QButtonGroup(form);
    const AppearanceSetting current = currentAppearance(settings_);
    int index = 0;
    for (const AppearanceChoice& choice : appearanceChoices) {
        auto* button = new QRadioButton(tr(choice.title));
        button->setIcon(Icons::icon(choice.symbol));
        button->setChecked(choice.setting == current);
        group->addButton(button);
        column->addWidget(button);
        // Only a pick of the user's: showing the stored value applies nothing.
        connect(button, &QRadioButton::clicked, this,
                [this, setting = choice.setting] { choose(setting); });
        appearances_[index++] = button;
    }
    note_ = new QLabel(tr("System follows the Light, Dark or Auto setting on this computer."));
    note_->setFont(ViewStyle::pixelFont(font(), 11));
    note_->setWordWrap(true);
    column->addWidget(note_);
    // changeEvent() only answers later palette changes, so the first colour is set here.
    applyColors();
    return padded(form);
}

void SettingsDialog::applyColors() {
    // The secondary ink, which stays readable on either appearance's window.
    ViewStyle::setTextColor(*note_, Brand::ink2(), palette());
}

void SettingsDialog::changeEvent(QEvent* event) {
    // A palette change can arrive before buildGeneral() has made the caption, hence the null
    // check.
    if (event->type() == QEvent::PaletteChange && note_ != nullptr) {
        applyColors();
    }
    QDialog::changeEvent(event);
}

QRadioButton& SettingsDialog::appearanceButton(AppearanceSetting setting) const {
    return *appearances_[static_cast<int>(setting)];
}

void SettingsDialog::choose(AppearanceSetting setting) {
    for (const AppearanceChoice& choice : appearanceChoices) {
        if (choice.setting == setting) {
            settings_.setValue(QStringLiteral("appearance"), QString::fromLatin1(choice.stored));
            // Keeps the button in step when the call did not come from a click. setChecked() does
            // not emit clicked, so this does not call choose() again.
            appearanceButton(setting).setChecked(true);
        }
    }
    QApplication::setPalette(appearancePalette(setting, platformPalette_));
}

}  // namespace kelto::app
