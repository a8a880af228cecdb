#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace kelto::app {

// The inspector's scrolling column of sections, as wide as the view, the
// sections at the top and the space below them left empty. The field being
// typed in stays in view when the column changes height around it (a row
// added above it, the pane resized).
class FormScroll final : public QScrollArea {
    Q_OBJECT

public:
    explicit FormScroll(QWidget* parent = nullptr);

    // Appends a section (any widget) below the others; the column takes it.
    void addSection(QWidget* section);
    QWidget& column() const { return *column_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* column_;
    QVBoxLayout* sections_;
};

}  // namespace kelto::app
