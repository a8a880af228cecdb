#pragma once

#include <QAbstractButton>
#include <QString>
#include <optional>
#include <string>

#include "KeltoKit/Model/Fill.hpp"

class QPainter;

namespace kelto::app {

class AssetThumbnail;

// One tile of the fill chooser's row: a 38-point rounded square showing a
// fill's swatch, a symbol or a picture, over its caption, outlined in the
// brand magenta while selected. A caption wider than the square widens the
// tile, never truncated.
class FillTile final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int side = 38;

    FillTile(std::string id, const QString& caption, QWidget* parent = nullptr);

    const std::string& id() const { return id_; }

    // What the square shows: a fill's swatch, a symbol in the secondary ink,
    // or the picture of a thumbnail the tile takes as its child.
    void showSwatch(const Fill& fill);
    void showSymbol(const std::string& name);
    void showThumbnail(AssetThumbnail* thumbnail);
    // The symbol shown, when the square shows one.
    const std::optional<std::string>& symbol() const { return symbol_; }
    const std::optional<Fill>& swatch() const { return swatch_; }

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    // The swatch of a fill, filling `area`: its colour, its gradient from
    // the top-leading to the bottom-trailing corner, its glow out to 30
    // points, or the "photo" symbol in the palette's secondary ink for a
    // picture (a swatch loads no file).
    static void paintSwatch(QPainter& painter, const QRectF& area, const Fill& fill,
                            const QPalette& palette);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF squareRect() const;
    QFont captionFont() const;
    void placeThumbnail();

    std::string id_;
    std::optional<Fill> swatch_;
    std::optional<std::string> symbol_;
    AssetThumbnail* thumbnail_ = nullptr;
    bool selected_ = false;
};

}  // namespace kelto::app
