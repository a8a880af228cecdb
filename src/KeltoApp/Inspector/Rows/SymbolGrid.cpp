/*
 * Lays out one button per symbol and marks the chosen one with a tinted background. cells_ and
 * names_ run in parallel, so one index serves both. Whether a cell is chosen is kept as a property
 * on the button itself, which setCurrent, highlighted and changeEvent read back. A click only
 * emits the signal; the mark moves when the owner calls setCurrent.
 */
#include "KeltoApp/Inspector/Rows/SymbolGrid.hpp"

#include <QEvent>
#include <QGridLayout>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Drawing/Symbols.hpp"

#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/Icons.hpp"
#include "KeltoApp/UIKit/ImageBridge.hpp"

namespace kelto::app {
namespace {

constexpr int symbolGridColumns = 8;
constexpr int symbolGridCell = 26;
constexpr int symbolGridGlyph = 16;
constexpr int symbolGridSpacing = 4;
const char* const symbolGridChosenProperty = "chosen";

// The engine's drawing of the symbol, in the palette's text colour.
QIcon symbolGridPreview(std::string_view name, const QColor& ink) {
    // Drawn at twice the size, 32 by 32 pixels for a glyph of 16, and labelled with that ratio
    // below so that it still shows at 16.
    constexpr int scale = 2;
    Canvas canvas(symbolGridGlyph * scale, symbolGridGlyph * scale, CanvasKind::transparent);
    Symbols::draw(canvas, name,
                  Rect{0, 0, double(symbolGridGlyph * scale), double(symbolGridGlyph * scale)},
                  Color{ink.redF(), ink.greenF(), ink.blueF(), 1});
    // The finished canvas is a temporary that is gone after this statement; copy() gives the image
    // pixels of its own.
    QPixmap pixmap = QPixmap::fromImage(ImageBridge::qImage(std::move(canvas).finish()).copy());
    pixmap.setDevicePixelRatio(scale);
    return QIcon(pixmap);
}

// `colors` is the grid's palette: while it changes, the grid hears of it
// before its cells do.
void symbolGridPaintCell(QToolButton& cell, bool chosen, const QPalette& colors) {
    // The property and the style are set together, so what highlighted() reports is what the cell
    // shows.
    cell.setProperty(symbolGridChosenProperty, chosen);
    QColor background =
        chosen ? Brand::magenta().resolved(colors) : colors.color(QPalette::PlaceholderText);
    background.setAlphaF(chosen ? 0.18 : 0.06);
    cell.setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; "
                                      "background: rgba(%1, %2, %3, %4); }")
                           .arg(background.red())
                           .arg(background.green())
                           .arg(background.blue())
                           .arg(background.alphaF()));
}

}  // namespace

SymbolGrid::SymbolGrid(const std::vector<std::string>& names, bool noneCell, QWidget* parent)
    : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(symbolGridSpacing);
    // The colour is drawn into each preview, so changeEvent has to make them again for a new
    // palette.
    const QColor ink = palette().color(QPalette::WindowText);
    auto add = [&](const std::string& name, const QIcon& icon, const QString& help) {
        auto* cell = new QToolButton;
        cell->setObjectName(name.empty()
                                ? QStringLiteral("noIcon")
                                : QStringLiteral("symbol:") + QString::fromStdString(name));
        cell->setFixedSize(symbolGridCell, symbolGridCell);
        cell->setIcon(icon);
        cell->setIconSize(QSize(symbolGridGlyph, symbolGridGlyph));
        cell->setToolTip(help);
        symbolGridPaintCell(*cell, false, palette());
        // Taken before the cell is appended, so it is the cell's own position: index 9 goes to row
        // 1, column 1.
        const int index = static_cast<int>(cells_.size());
        grid->addWidget(cell, index / symbolGridColumns, index % symbolGridColumns);
        // The name is captured by value, because the lambda outlives the reference passed in.
        connect(cell, &QToolButton::clicked, this,
                [this, name] { emit chosen(name.empty() ? std::nullopt : std::optional(name)); });
        cells_.push_back(cell);
        names_.push_back(name);
    };
    if (noneCell) {
        add({}, Icons::icon("nosign"), tr("No icon"));
    }
    for (const std::string& name : names) {
        if (Symbols::exists(name)) {
            add(name, symbolGridPreview(name, ink), QString::fromStdString(name));
        }
    }
}

// A missing value looks for the empty name, which is that of the none cell. Names are compared
// exactly, and if the grid was given a name twice, both of its cells are marked.
void SymbolGrid::setCurrent(const std::optional<std::string>& name) {
    for (std::size_t index = 0; index < cells_.size(); ++index) {
        const bool chosen = name ? names_[index] == *name : names_[index].empty();
        // Only cells whose state changes get a new style sheet; the rest are left alone.
        if (cells_[index]->property(symbolGridChosenProperty).toBool() != chosen) {
            symbolGridPaintCell(*cells_[index], chosen, palette());
        }
    }
}

void SymbolGrid::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        const QColor ink = palette().color(QPalette::WindowText);
        for (std::size_t index = 0; index < cells_.size(); ++index) {
            // The none cell has no engine drawing, so it keeps its icon and only its background is
            // renewed.
            if (!names_[index].empty()) {
                cells_[index]->setIcon(symbolGridPreview(names_[index], ink));
            }
            // Passes the stored state back in, so the choice survives the change of palette.
            symbolGridPaintCell(*cells_[index],
                                cells_[index]->property(symbolGridChosenProperty).toBool(),
                                palette());
        }
    }
    QWidget::changeEvent(event);
}

std::vector<QToolButton*> SymbolGrid::highlighted() const {
    std::vector<QToolButton*> found;
    for (QToolButton* cell : cells_) {
        if (cell->property(symbolGridChosenProperty).toBool()) {
            found.push_back(cell);
        }
    }
    return found;
}

}  // namespace kelto::app
