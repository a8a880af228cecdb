#pragma once

#include <QAbstractButton>
#include <QString>
#include <optional>
#include <string>

#include "KeltoKit/Devices/DeviceFrame.hpp"

namespace kelto::app {

// A round button for one finish of a device body: an 18-point circle from
// the finish's light tone to its dark one (grey to black for an id that
// names no finish), ringed in the brand magenta while it is the finish in
// effect. Its tooltip is the id in words ("night-sky" reads "Night Sky").
class FinishSwatch final : public QAbstractButton {
    Q_OBJECT

public:
    explicit FinishSwatch(std::string id, QWidget* parent = nullptr);

    const std::string& id() const { return id_; }
    // Absent for an id that names no finish.
    const std::optional<Finish>& finish() const { return finish_; }

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    // Each "-" a space, each word capitalised (the rest lower case).
    static QString toolTipFor(const std::string& id);

    QSize sizeHint() const override { return {24, 24}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string id_;
    std::optional<Finish> finish_;
    bool selected_ = false;
};

}  // namespace kelto::app
