#pragma once

#include <QObject>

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

private:
    ProjectModel& model_;
};

}  // namespace kelto::app
