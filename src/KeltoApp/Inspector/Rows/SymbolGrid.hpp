#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QToolButton;

namespace kelto::app {

// A grid of symbol buttons, eight to a row, each drawn by the engine's own
// symbol painter so that a cell shows what the render will show. Names the
// engine's table lacks are left out. The current choice is tinted magenta;
// a name that no cell has tints nothing.
class SymbolGrid final : public QWidget {
    Q_OBJECT

public:
    // `noneCell` puts a "No icon" cell first, which stands for no symbol.
    SymbolGrid(const std::vector<std::string>& names, bool noneCell, QWidget* parent = nullptr);

    // The symbol shown as chosen; none for no symbol.
    void setCurrent(const std::optional<std::string>& name);
    // The cells in order, the "No icon" cell first when there is one.
    const std::vector<QToolButton*>& cells() const { return cells_; }
    // The names of the cells, "" for the "No icon" cell.
    const std::vector<std::string>& names() const { return names_; }
    // The cells drawn as chosen.
    std::vector<QToolButton*> highlighted() const;

signals:
    // A cell's name; none for the "No icon" cell.
    void chosen(const std::optional<std::string>& name);

protected:
    // The previews and the cells' backgrounds are drawn again in the
    // palette of the moment.
    void changeEvent(QEvent* event) override;

private:
    std::vector<std::string> names_;
    std::vector<QToolButton*> cells_;
};

}  // namespace kelto::app
