#pragma once

#include <QFrame>
#include <QLabel>
#include <string_view>
#include <vector>

#include "KeltoKit/Setup/AgentSetup.hpp"
#include "KeltoKit/Store/ActivityEvent.hpp"

class QCheckBox;
class QVBoxLayout;

namespace kelto::app {

class ConnectAgentPanel;
class ModelBridge;
class Runtime;

// One call of the agent in the feed: its tool's symbol, its summary and,
// for a failed call, its error cut to three lines; a busy indicator while it
// runs, else its time of day.
class FeedRow final : public QWidget {
    Q_OBJECT

public:
    FeedRow(ActivityEvent event, bool running, QWidget* parent = nullptr);

    // The symbol of a tool; "circle" for one the table does not know.
    static std::string_view icon(std::string_view tool);
    // The text cut to at most `lines` lines of `width` pixels, its last line
    // ending in "…" when it had to be cut.
    static QString cutToLines(const QString& text, const QFont& font, int width, int lines);

    const ActivityEvent& event() const { return event_; }
    bool isRunning() const { return running_; }
    QColor iconColor() const;
    QLabel& summaryLabel() const { return *summary_; }
    // None without an error.
    QLabel* errorLabel() const { return error_; }
    // None while running.
    QLabel* timeLabel() const { return time_; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    ActivityEvent event_;
    bool running_;
    QLabel* icon_;
    QLabel* summary_;
    QLabel* error_ = nullptr;
    QLabel* time_ = nullptr;
};

// The agent's activity below the pill, in a popup of 340 by 420: the
// agent's name with the Follow switch, then the calls in flight (newest
// first), then the ended calls (newest first). A click on an ended call
// whose slide still exists selects it in slide mode. With no activity at
// all it shows the compact connect panel instead.
class ActivityFeed final : public QFrame {
    Q_OBJECT

public:
    static constexpr QSize fixedSize{340, 420};

    ActivityFeed(ModelBridge& bridge, Runtime& runtime, AgentSetup::Environment environment,
                 QWidget* parent = nullptr);
    ~ActivityFeed() override;

    QLabel& agentLabel() const { return *agent_; }
    QCheckBox& followSwitch() const { return *follow_; }
    // The rows, in flight first; empty while the connect panel shows.
    const std::vector<FeedRow*>& rows() const { return rows_; }
    // None until the feed had nothing to show.
    ConnectAgentPanel* connectPanel() const { return connectPanel_; }
    bool showsConnectPanel() const;

    // A click on an ended call.
    void open(const ActivityEvent& event);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void applyHeader();

    ModelBridge& bridge_;
    Runtime& runtime_;
    AgentSetup::Environment environment_;
    QLabel* agentIcon_;
    QLabel* agent_;
    QCheckBox* follow_;
    QWidget* scroll_ = nullptr;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    QWidget* empty_;
    ConnectAgentPanel* connectPanel_ = nullptr;
    std::vector<FeedRow*> rows_;
};

}  // namespace kelto::app
