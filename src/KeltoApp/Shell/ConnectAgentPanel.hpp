#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "KeltoKit/Setup/AgentSetup.hpp"

#include "KeltoApp/UIKit/ProminentButton.hpp"

class QLabel;
class QPushButton;

namespace kelto::app {

class BusyIndicator;
class Runtime;

// What is known of the agent's set-up: the skill under the home folder, the
// MCP server registered with `claude`, the command-line link (the first
// "<bin>/kelto" found, as a path) and whether `claude` was found at all.
struct SetupStatus {
    bool skill = false;
    bool mcp = false;
    std::optional<std::string> cli;
    bool claudeFound = false;

    bool operator==(const SetupStatus&) const = default;
};

// Reads the set-up from the environment. Blocks on the file system and on
// `claude`, for up to its time limit: never on the GUI thread. Never fails.
SetupStatus probeSetup(const AgentSetup::Environment& environment);

// Installs the skill under the home folder, registers the MCP server and
// links the command-line program, each step whatever became of the one
// before. The messages of the steps that failed, in step order and joined
// by one space; none when all three succeeded. Blocks like the probe.
std::optional<std::string> runSetupSteps(const AgentSetup::Environment& environment);

// The panel that connects Claude Code to this computer's Kelto: three status
// rows, one button that does all three steps, and the registration command
// to copy when `claude` is not there. The system changes only on a click.
// Probing and connecting run on the runtime's worker threads; the panel
// shows its last known status meanwhile, the not-connected one at first.
// Every host makes its own panel, with its own state.
class ConnectAgentPanel final : public QWidget {
    Q_OBJECT

public:
    // The compact form is the one a popup shows; it shows the same things.
    ConnectAgentPanel(Runtime& runtime, AgentSetup::Environment environment, bool compact,
                      QWidget* parent = nullptr);
    ~ConnectAgentPanel() override;

    bool isCompact() const { return compact_; }
    const SetupStatus& status() const { return status_; }
    bool isWorking() const { return working_; }
    const std::optional<std::string>& error() const { return error_; }
    bool hasCopied() const { return copied_; }

    // Probes again; the panel does so each time it is shown.
    void refresh();
    // "Connect" and "Reconnect": the three steps, then a refresh, with the
    // buttons disabled until that refresh is in.
    void connectAgent();
    // Puts the registration command on the clipboard.
    void copyCommand();

    // The ready text once the skill and the MCP server are there, else the
    // set-up text.
    static QString description(const SetupStatus& status);

    QLabel& descriptionLabel() const { return *description_; }
    ProminentButton& connectButton() const { return *connect_; }
    QPushButton& copyButton() const { return *copy_; }
    BusyIndicator& busyIndicator() const { return *busy_; }
    QLabel& errorLabel() const { return *errorText_; }
    // The three rows: "Skill installed", "MCP server registered", "Command
    // line tool"; each holds its icon and its title, and has the help text.
    QWidget& row(int index) const { return *rows_[index].row; }
    bool isRowDone(int index) const { return rows_[index].done; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Row {
        QWidget* row = nullptr;
        QLabel* icon = nullptr;
        QLabel* title = nullptr;
        bool done = false;
    };
    Row makeRow(const QString& title);
    void setRow(Row& row, bool done, const QString& help);
    void showState();
    void applyColors();

    Runtime& runtime_;
    AgentSetup::Environment environment_;
    bool compact_;
    SetupStatus status_;
    bool working_ = false;
    std::optional<std::string> error_;
    bool copied_ = false;

    QLabel* description_;
    Row rows_[3];
    ProminentButton* connect_;
    BusyIndicator* busy_;
    QPushButton* copy_;
    QLabel* errorText_;
};

}  // namespace kelto::app
