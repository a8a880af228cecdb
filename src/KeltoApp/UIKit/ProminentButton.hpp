#pragma once

#include <QColor>
#include <QPushButton>

namespace kelto::app {

// A push button that, while prominent, is filled with the brand's magenta of
// its palette's appearance and titled in white or the dark ink, whichever
// reads better on that fill; an ordinary button otherwise. The face is
// painted here, not by the style, which would pale the fill until a white
// title no longer reads on it.
class ProminentButton final : public QPushButton {
    Q_OBJECT

public:
    explicit ProminentButton(const QString& title = QString(), QWidget* parent = nullptr);

    void setProminent(bool prominent);
    bool isProminent() const { return prominent_; }

    // The fill and the title colour in the palette the button has now.
    QColor fill() const;
    QColor titleColor() const;
    // White or the dark ink, whichever contrasts more with `fill`.
    static QColor titleColorOn(const QColor& fill);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool prominent_ = true;
};

}  // namespace kelto::app
