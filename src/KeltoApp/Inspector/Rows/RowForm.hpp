#pragma once

#include <QString>
#include <QWidget>

class QFormLayout;
class QLabel;

namespace kelto::app {

class DoubleSlider;

// The rows of one inspector block, laid out as a FormSection lays out its
// own (label on the leading side, control on the trailing side) but without
// a sheet or header: the block goes whole into the section that embeds it.
// Rows are hidden and shown in place, so a block updated while the user
// drags one of its sliders keeps that slider.
class RowForm : public QWidget {
    Q_OBJECT

public:
    explicit RowForm(QWidget* parent = nullptr);

    // A labelled row; a help text becomes the tooltip of label and field.
    void addRow(const QString& label, QWidget* field, const QString& help = {});
    void addRow(QLabel* label, QWidget* field);
    // A row across the whole width.
    void addRow(QWidget* wide);
    void setRowVisible(QWidget* field, bool visible);
    bool isRowVisible(QWidget* field) const;
    // The label of the row that holds `field`, or null.
    QLabel* labelFor(QWidget* field) const;

    // A continuous slider over the range; reports every move.
    static DoubleSlider* slider(double minimum, double maximum, QWidget* parent = nullptr);

protected:
    QFormLayout& form() const { return *form_; }

private:
    QFormLayout* form_;
};

}  // namespace kelto::app
