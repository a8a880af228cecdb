/*
 * Shows a centred prompt whose button adds a slide to the model, and rewrites the prompt's hint
 * when the model reports another agent name.
 */
#include "KeltoApp/Canvas/EmptyDeck.hpp"

#include <QPushButton>
#include <QVBoxLayout>

#include "KeltoApp/Canvas/PromptPanel.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto::app {

EmptyDeck::EmptyDeck(ModelBridge& bridge, QWidget* parent) : QWidget(parent), bridge_(bridge) {
    setObjectName(QStringLiteral("emptyDeck"));
    auto* layout = new QVBoxLayout(this);
    prompt_ =
        new PromptPanel("rectangle.portrait.on.rectangle.portrait.angled",
                        QStringLiteral("No slides yet"), 320, QStringLiteral("Add Slide"), this);
    layout->addWidget(prompt_, 0, Qt::AlignCenter);
    connect(&prompt_->button(), &QPushButton::clicked, this,
            [this] { bridge_.model().addSlide(); });
    // Other fields are ignored, since the hint depends on the agent's name alone.
    connect(&bridge_, &ModelBridge::fieldChanged, this, [this](Field field) {
        if (field == Field::agentName) {
            showAgentName();
        }
    });
    // The signal tells of later changes only, so the first hint is set here, once the prompt
    // exists.
    showAgentName();
}

// Static and free of widget state, so the sentence can be built without a deck.
QString EmptyDeck::hint(const std::string& agentName) {
    return QStringLiteral("Ask %1 to make your screenshots, or add the first slide yourself.")
        .arg(QString::fromStdString(agentName));
}

void EmptyDeck::showAgentName() {
    prompt_->setHint(hint(bridge_.model().agentName()));
}

}  // namespace kelto::app
