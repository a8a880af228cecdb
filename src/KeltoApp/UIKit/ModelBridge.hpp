#pragma once

#include <QObject>

#include "KeltoKit/Model/ComponentSpec.hpp"

#include "KeltoApp/Document/ModelObserver.hpp"

namespace kelto::app {

class ProjectModel;

// The document model's announcements as a Qt signal, so that widgets connect
// to the fields they show with their own lifetime: a widget that is gone is
// no longer called. Registered with the model for as long as it lives.
class ModelBridge final : public QObject, public ModelObserver {
    Q_OBJECT

public:
    explicit ModelBridge(ProjectModel& model, QObject* parent = nullptr);
    ~ModelBridge() override;

    ProjectModel& model() const { return model_; }

    void changed(Field field) override { emit fieldChanged(field); }

signals:
    void fieldChanged(kelto::app::Field field);

    // Asks this window's insert library to open below its Insert button
    // (when a slide is selected), to close, or to show one kind of
    // component. A window's own bridge carries them, so only the window
    // whose model is meant acts.
    void showLibraryRequested();
    void hideLibraryRequested();
    void revealComponent(kelto::ComponentSpec::Kind kind);

private:
    ProjectModel& model_;
};

}  // namespace kelto::app
