/*
 * Looks a symbol up by name and wraps its SVG bytes in a QIcon engine that renders them anew on
 * every request. Painting and pixmap requests share one drawing routine, which first renders the
 * shape and then recolours it from the application palette. Nothing rendered is kept here, so the
 * next repaint picks up a changed palette.
 */
#include "KeltoApp/UIKit/Icons.hpp"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>
#include <memory>

#include "KeltoApp/UIKit/UiSymbolsEmbedded.hpp"

namespace kelto::app {
namespace {

// Returns a pointer into the table, so the entry stays the table's; on duplicate names the first
// wins.
const EmbeddedSymbol* find(std::span<const EmbeddedSymbol> table, std::string_view name) {
    for (const EmbeddedSymbol& symbol : table) {
        if (symbol.name == name) {
            return &symbol;
        }
    }
    return nullptr;
}

QColor tint(QIcon::Mode mode) {
    const QPalette palette = QGuiApplication::palette();
    switch (mode) {
        case QIcon::Disabled:
            return palette.color(QPalette::Disabled, QPalette::WindowText);
        case QIcon::Selected:
            return palette.color(QPalette::Active, QPalette::HighlightedText);
        case QIcon::Normal:
        case QIcon::Active:
            break;
    }
    return palette.color(QPalette::Active, QPalette::WindowText);
}

// Draws one symbol's SVG at whatever size is asked, tinted when it is drawn;
// the icons paint in black (currentColor), which the tint replaces.
class SymbolIconEngine final : public QIconEngine {
public:
    explicit SymbolIconEngine(QByteArray svg) : svg_(std::move(svg)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // A 16 by 16 rect on a screen of ratio 2 is rendered at 32 by 32 pixels and drawn back
        // into the 16 by 16 rect, which keeps it sharp.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap drawn = draw(rect.size() * ratio, mode);
        painter->drawPixmap(rect, drawn);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        return draw(size, mode);
    }

    QIconEngine* clone() const override {
        return std::make_unique<SymbolIconEngine>(svg_).release();
    }

private:
    QPixmap draw(const QSize& size, QIcon::Mode mode) const {
        if (size.isEmpty()) {
            return {};
        }
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QSvgRenderer renderer(svg_);
        // A 24 by 12 drawing asked for at 48 by 48 becomes 48 by 24 and starts 12 pixels down,
        // centred.
        QSizeF fitted = renderer.defaultSize();
        fitted.scale(size, Qt::KeepAspectRatio);
        const QRectF target(
            QPointF((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2),
            fitted);
        QPainter painter(&image);
        renderer.render(&painter, target);
        // SourceIn keeps the alpha already drawn and takes the colour from the fill, so soft edges
        // survive and any colour in the SVG is lost.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint(mode));
        painter.end();
        return QPixmap::fromImage(std::move(image));
    }

    QByteArray svg_;
};

}  // namespace

QIcon Icons::icon(std::string_view name) {
    const EmbeddedSymbol* symbol = find(embeddedUiSymbols(), name);
    if (symbol == nullptr) {
        symbol = find(embeddedSymbols(), name);
    }
    if (symbol == nullptr) {
        return {};
    }
    // QIcon takes ownership of its engine.
    return QIcon(
        std::make_unique<SymbolIconEngine>(QByteArray(reinterpret_cast<const char*>(symbol->svg),
                                                      static_cast<qsizetype>(symbol->size)))
            .release());
}

}  // namespace kelto::app
