#pragma once

#include <QObject>

namespace kelto::app {

// Something that can look for a newer editor. Linux editors are updated by
// the distribution's package manager, so the editor itself makes none; the
// interface keeps the menu's rule in one place for whatever comes.
class Updater : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether a check can start now.
    virtual bool canCheck() const = 0;
    virtual void checkForUpdates() = 0;

signals:
    void canCheckChanged(bool canCheck);
};

// Whether "Check for Updates…" is enabled: never without an updater, else
// what the updater says, following each change while this state lives.
class UpdateCheckState final : public QObject {
    Q_OBJECT

public:
    explicit UpdateCheckState(Updater* updater, QObject* parent = nullptr);

    bool canCheck() const { return canCheck_; }
    // Starts a check; nothing without an updater.
    void checkForUpdates();

signals:
    void canCheckChanged(bool canCheck);

private:
    Updater* updater_;
    bool canCheck_ = false;
};

}  // namespace kelto::app
