/*
 * Mirrors an updater's readiness in a flag of its own and announces only real changes of it. The
 * updater is not owned: when it is destroyed, the pointer is cleared and the flag falls to false.
 */
#include "KeltoApp/Shell/UpdateCheckState.hpp"

namespace kelto::app {

UpdateCheckState::UpdateCheckState(Updater* updater, QObject* parent)
    : QObject(parent), updater_(updater) {
    if (updater_ == nullptr) {
        return;
    }
    canCheck_ = updater_->canCheck();
    // Connected with this object as context: a change after it is gone
    // reaches nothing.
    connect(updater_, &Updater::canCheckChanged, this, [this](bool canCheck) {
        // A repeated value is dropped, so listeners hear each change once.
        if (canCheck != canCheck_) {
            canCheck_ = canCheck;
            emit canCheckChanged(canCheck_);
        }
    });
    // By the time destroyed is emitted the updater's own part is gone, so nothing is asked of it
    // here.
    connect(updater_, &QObject::destroyed, this, [this] {
        updater_ = nullptr;
        if (canCheck_) {
            canCheck_ = false;
            emit canCheckChanged(false);
        }
    });
}

void UpdateCheckState::checkForUpdates() {
    if (updater_ != nullptr && canCheck_) {
        updater_->checkForUpdates();
    }
}

}  // namespace kelto::app
