#pragma once

#include <QString>
#include <QWidget>

class QFormLayout;
class QHBoxLayout;
class QLabel;

namespace kelto::app {

// One group of inspector rows: a header above a rounded sheet that holds the
// rows (label on the leading side, control on the trailing side) and a
// caption below it. Rows are hidden and shown in place, so that a panel
// updated in place keeps its widgets and their focus.
class FormSection final : public QWidget {
    Q_OBJECT

public:
    // An empty header shows none.
    explicit FormSection(const QString& header = {}, QWidget* parent = nullptr);

    void setHeader(const QString& header);
    // Secondary text at the trailing end of the header row (the language a
    // section edits, say); an empty detail shows none.
    void setHeaderDetail(const QString& detail);
    // A widget at the trailing end of the header row, after the detail and
    // any accessory added before (a state or a small button beside the
    // header); the section takes it.
    void addHeaderAccessory(QWidget* accessory);
    // Small text under the sheet; an empty caption shows none.
    void setCaption(const QString& caption);
    QLabel& headerLabel() const { return *header_; }
    QLabel& headerDetailLabel() const { return *headerDetail_; }
    QLabel& captionLabel() const { return *caption_; }

    // A row of a label and a field; the section takes both.
    void addRow(const QString& label, QWidget* field);
    void addRow(QWidget* label, QWidget* field);
    // A row across the whole width.
    void addRow(QWidget* wide);
    // Hides or shows the row that holds `field`, with its label.
    void setRowVisible(QWidget* field, bool visible);
    bool isRowVisible(QWidget* field) const;

    QFormLayout& form() const { return *form_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applySecondaryInk();

    QLabel* header_;
    QLabel* headerDetail_;
    QHBoxLayout* headerRow_;
    QWidget* sheet_;
    QFormLayout* form_;
    QLabel* caption_;
};

}  // namespace kelto::app
