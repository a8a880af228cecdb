#pragma once

#include <QLabel>

namespace kelto::app {

// A small text in the brand's secondary ink beside or under inspector rows
// (a summary, a pixel size, a locale code). The ink follows a switch between
// light and dark.
class CaptionLabel final : public QLabel {
    Q_OBJECT

public:
    enum class Digits { proportional, monospaced };

    explicit CaptionLabel(Digits digits = Digits::proportional, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyInk();
};

}  // namespace kelto::app
