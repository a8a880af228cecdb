/*
 * Registers with the model on construction and unregisters on destruction, so the model must
 * outlive the bridge.
 */
#include "KeltoApp/UIKit/ModelBridge.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {

ModelBridge::ModelBridge(ProjectModel& model, QObject* parent) : QObject(parent), model_(model) {
    model_.addObserver(*this);
}

ModelBridge::~ModelBridge() {
    model_.removeObserver(*this);
}

}  // namespace kelto::app
