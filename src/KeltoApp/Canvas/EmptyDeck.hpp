#pragma once

#include <QWidget>

#include "KeltoApp/Document/ModelObserver.hpp"

namespace kelto::app {

class ModelBridge;
class PromptPanel;

// The centre of a project without slides: it invites the first slide, and
// names the agent that could make them.
class EmptyDeck final : public QWidget {
    Q_OBJECT

public:
    explicit EmptyDeck(ModelBridge& bridge, QWidget* parent = nullptr);

    PromptPanel& prompt() const { return *prompt_; }
    static QString hint(const std::string& agentName);

private:
    void showAgentName();

    ModelBridge& bridge_;
    PromptPanel* prompt_;
};

}  // namespace kelto::app
