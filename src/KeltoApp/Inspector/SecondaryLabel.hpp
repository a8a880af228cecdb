#pragma once

#include <QLabel>

namespace kelto::app {

// A label in the brand's secondary ink at a pixel size, for the captions and
// notes of inspector panels; the ink follows a switch between light and dark.
class SecondaryLabel final : public QLabel {
    Q_OBJECT

public:
    // The caption size of the inspector's notes.
    static constexpr int captionPixels = 11;

    explicit SecondaryLabel(const QString& text = {}, int pixels = captionPixels,
                            QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyInk();

    bool applying_ = false;
};

}  // namespace kelto::app
