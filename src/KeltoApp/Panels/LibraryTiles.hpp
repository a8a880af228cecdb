#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QImage>
#include <memory>

#include "KeltoApp/UIKit/MenuButton.hpp"

namespace kelto::app {

class Anim;
class Runtime;

// A small square tile of the insert library: a symbol above its title, on a
// faintly tinted rounded square of 56 × 50 points.
class BasicTile final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr QSize tileSize{56, 50};

    BasicTile(const QString& title, const char* symbol, QWidget* parent = nullptr);

    QSize sizeHint() const override { return tileSize; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A basic tile that opens a menu instead of inserting at once (the More
// tile), drawn as the tiles beside it.
class BasicMenuTile final : public MenuButton {
    Q_OBJECT

public:
    BasicMenuTile(const QString& title, const char* symbol, QWidget* parent = nullptr);

    QSize sizeHint() const override { return BasicTile::tileSize; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A component's tile: its thumbnail (or a placeholder until one comes), the
// App Store badge for the kinds Google Play refuses, the title and a line
// describing it. It shrinks a little while pressed. A refused tile is drawn
// faded and takes no clicks.
class ComponentTile final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr double pictureHeight = 104;
    static constexpr double pressedScale = 0.97;
    static constexpr double refusedOpacity = 0.55;
    static constexpr const char* badgeToolTip =
        "Google Play doesn't allow ratings, awards or reviews in store graphics";

    ComponentTile(Runtime& runtime, const QString& title, const QString& description,
                  bool appStoreBadge, QWidget* parent = nullptr);
    ~ComponentTile() override;

    void setThumbnail(const QImage& image);
    const QImage& thumbnail() const { return thumbnail_; }
    bool hasBadge() const { return badge_; }
    // The badge's area in the tile's points; empty without a badge.
    QRectF badgeRect() const;
    double opacity() const { return isEnabled() ? 1.0 : refusedOpacity; }
    double scale() const { return scale_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void animateScale(double to);

    Runtime& runtime_;
    QString description_;
    bool badge_;
    QImage thumbnail_;
    double scale_ = 1;
    std::unique_ptr<Anim> press_;
};

}  // namespace kelto::app
