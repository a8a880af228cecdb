#pragma once

#include <QCheckBox>

namespace kelto::app {

// An on/off switch of the inspector's forms: a check box whose box shows on
// the form's sheet in either appearance. Fusion draws the box in shades of
// the window colour, which in dark nearly match the sheet: there the box
// gets a rim in the secondary ink.
class Toggle final : public QCheckBox {
    Q_OBJECT

public:
    explicit Toggle(const QString& text = {}, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kelto::app
