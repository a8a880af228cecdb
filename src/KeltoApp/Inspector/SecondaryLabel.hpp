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

    // An elided label needs room for an ellipsis only, and shows as much of
    // its one line as fits, cut at the end: a caption beside controls then
    // never widens its panel. Off by default.
    void setElided(bool elided);
    bool isElided() const { return elided_; }

    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyInk();

    bool applying_ = false;
    bool elided_ = false;
};

}  // namespace kelto::app
