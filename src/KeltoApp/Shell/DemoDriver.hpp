#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Render/Layout/ElementLayout.hpp"

class QUndoStack;

namespace kelto::app {

class ModelBridge;

// One line of the actions file. Keys other than these are ignored, and a
// null counts as absent.
struct DemoAction {
    std::string action;
    std::optional<std::string> slide;
    // An element's layout uid, or a look's id for "show-look" and "promote".
    std::optional<std::string> uid;
    std::optional<std::string> type;
    std::optional<std::vector<double>> to;
    std::optional<double> seconds;
    std::optional<std::map<std::string, std::string>> text;  // locale → text
    std::optional<double> scale;
};

// Lets a script drive a window in demo mode as a user would: it appends
// actions, one JSON object per line, to ".demo-actions.jsonl" in the package
// folder, and the driver performs each complete line on the window's model.
// "report" answers in ".demo-report.json"; "undo" and "redo" act on the
// window's undo history, as its Edit menu does. Actions written before the
// driver started are never performed.
class DemoDriver final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* actionsFileName = ".demo-actions.jsonl";
    static constexpr const char* reportFileName = ".demo-report.json";

    // Without an undo history, "undo" and "redo" do nothing.
    explicit DemoDriver(ModelBridge& bridge, QUndoStack* history = nullptr,
                        QObject* parent = nullptr);

    // Polls no more: the window is closing.
    void stop();
    bool isPolling() const { return timer_.isActive(); }

    // Performs every line completed since the last poll. The timer calls it
    // sixty times a second; it does nothing while a dialog or a menu runs
    // its own event loop, or from inside another poll.
    void poll();

private:
    void perform(const DemoAction& action);
    void writeReport(const std::optional<std::string>& uid) const;
    // The element with this layout uid in the slide or creative that holds
    // it, as last laid out, whatever is selected; none before its board was
    // laid out.
    std::optional<ElementLayout> element(const std::optional<std::string>& uid) const;
    // The complete lines after `offset_`, which then moves past them.
    std::vector<std::string> takeCompleteLines();

    ModelBridge& bridge_;
    QUndoStack* history_ = nullptr;
    std::filesystem::path actionsFile_;
    std::uint64_t offset_ = 0;
    QTimer timer_;
    bool polling_ = false;
};

}  // namespace kelto::app
