#pragma once

#include <QFont>
#include <QPixmap>
#include <QWidget>
#include <string>
#include <string_view>

class QLabel;

namespace kelto::app {

class AdaptiveColor;

// The small pieces of drawing the editor's views share: fonts by pixel
// size, symbols in a colour of their own, and text in a brand colour.
namespace ViewStyle {

// The engine's UTF-8 text as Qt's.
QString qtText(const std::string& text);

// A name (a language, a device, a package…) as the text of an action or a
// button, where Qt takes "&" for the mark of the key that follows: each one
// doubled stays an ampersand.
QString actionText(const QString& name);
QString actionText(const std::string& name);

QFont pixelFont(const QFont& base, int pixels, QFont::Weight weight = QFont::Normal);

// The symbol drawn `pixels` square in one colour; an unknown name draws
// nothing.
QPixmap symbol(std::string_view name, int pixels, const QColor& color);

// Sets the label's text colour to `color` as seen on the palette it
// inherits; called again by its host when that palette changes.
void setTextColor(QLabel& label, const QColor& color);
void setTextColor(QLabel& label, const AdaptiveColor& color, const QPalette& inherited);

// The platform's red, for failures.
QColor failureRed();

}  // namespace ViewStyle

// A small spinning arc that says work is on its way. It turns only while it
// is shown.
class BusyIndicator final : public QWidget {
    Q_OBJECT

public:
    explicit BusyIndicator(int pixels, QWidget* parent = nullptr);
    ~BusyIndicator() override;

    bool isSpinning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Spin;
    Spin* spin_;
};

}  // namespace kelto::app
