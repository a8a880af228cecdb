#pragma once

#include <QDialog>
#include <QPalette>

#include "KeltoKit/Setup/AgentSetup.hpp"

#include "KeltoApp/Shell/Appearance.hpp"

class QLabel;
class QRadioButton;
class QSettings;
class QTabWidget;

namespace kelto::app {

class ConnectAgentPanel;
class Runtime;

// The editor's preferences: "General" with the appearance, stored under
// "appearance" and applied to every window at once, and "Agents" with the
// agent connection panel. Always 520 by 330, whichever tab is shown.
class SettingsDialog final : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize fixedSize{520, 330};

    // `platformPalette` is what "System" goes back to: the palette the
    // platform gave at start.
    SettingsDialog(QSettings& settings, const QPalette& platformPalette, Runtime& runtime,
                   AgentSetup::Environment environment, QWidget* parent = nullptr);
    ~SettingsDialog() override;

    QTabWidget& tabs() const { return *tabs_; }
    QRadioButton& appearanceButton(AppearanceSetting setting) const;
    ConnectAgentPanel& agentPanel() const { return *agentPanel_; }
    // The caption under the appearance choices.
    QLabel& appearanceNote() const { return *note_; }

    // Stores the choice and applies it to the application.
    void choose(AppearanceSetting setting);

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildGeneral();
    void applyColors();

    QSettings& settings_;
    QPalette platformPalette_;
    QTabWidget* tabs_;
    QRadioButton* appearances_[3] = {};
    QLabel* note_ = nullptr;
    ConnectAgentPanel* agentPanel_ = nullptr;
};

}  // namespace kelto::app
