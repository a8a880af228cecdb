#pragma once

#include <QString>
#include <QWidget>
#include <string>

#include "KeltoApp/UIKit/ProminentButton.hpp"

class QLabel;

namespace kelto::app {

// A centred invitation where there is nothing to show yet: a large light
// symbol, a title, a hint in the secondary ink, and one prominent button.
// The empty deck and the looks view without looks are made of it.
class PromptPanel final : public QWidget {
    Q_OBJECT

public:
    PromptPanel(std::string symbol, const QString& title, int hintWidth, const QString& action,
                QWidget* parent = nullptr);

    void setHint(const QString& hint);
    QLabel& titleLabel() const { return *title_; }
    QLabel& hintLabel() const { return *hint_; }
    ProminentButton& button() const { return *button_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    std::string symbolName_;
    QLabel* symbol_;
    QLabel* title_;
    QLabel* hint_;
    ProminentButton* button_;
};

}  // namespace kelto::app
