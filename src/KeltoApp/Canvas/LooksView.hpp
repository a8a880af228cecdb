#pragma once

#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KeltoApp/Canvas/ZoomScrollArea.hpp"
#include "KeltoApp/Document/ModelObserver.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"

class QLabel;

namespace kelto::app {

class ImageMemory;
class LookRowHeader;
class ModelBridge;
class PromptPanel;
class RenderService;
class Runtime;
class SegmentedControl;
class SlidePicture;

// The looks side by side inside the looks view's scroll view: in the grid,
// a row per look (its header, then a thumbnail per slide position) under
// the column numbers; with one position compared, a larger picture per look
// with its name and badge under it. Painted from the pure geometry; the row
// headers are real widgets placed from the same geometry.
class LooksBoard final : public ZoomContent {
    Q_OBJECT

public:
    // A thumbnail: the look's row and the slide position.
    struct Cell {
        int row = 0;
        int position = 0;
        bool operator==(const Cell&) const = default;
    };

    LooksBoard(ModelBridge& bridge, Runtime& runtime, RenderService& service, ImageMemory& memory,
               QWidget* parent = nullptr);
    ~LooksBoard() override;

    // The looks to show, and the position compared alone (none: the grid).
    void setLooks(std::vector<ProjectModel::Look> looks, std::optional<int> focus, Size thumb);
    void setScales(double display, double committed) override;
    std::optional<QRectF> rectForId(const QString&) const override { return std::nullopt; }

    const std::vector<ProjectModel::Look>& looks() const { return looks_; }
    int columns() const { return columns_; }
    double renderScale() const { return renderScale_; }
    // Where a thumbnail, a look's picture or panel, or a column number lies.
    QRectF cellRect(Cell cell) const;
    QRectF rowRect(int row) const;
    QRectF brokenRect(int row) const;
    QRectF numberRect(int column) const;
    std::optional<Cell> cellAt(QPointF point) const;
    // The slide at a cell; none for an empty cell or a broken look.
    std::optional<Slide> slideAt(Cell cell) const;
    // The row header of a look in the grid; null in the single position.
    LookRowHeader* rowHeader(int row) const;
    SlidePicture* picture(Cell cell) const;

signals:
    void promotionAsked(const std::string& id, const std::string& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void layOut();
    void paintGrid(QPainter& painter);
    void paintSingle(QPainter& painter);
    void paintThumbnail(QPainter& painter, Cell cell, const QRectF& rect);
    std::optional<int> numberAt(QPointF point) const;
    std::string pictureKey(Cell cell) const;

    ModelBridge& bridge_;
    Runtime& runtime_;
    RenderService& service_;
    ImageMemory& memory_;
    std::vector<ProjectModel::Look> looks_;
    std::optional<int> focus_;
    Size thumb_;
    int columns_ = 1;
    double display_ = 1;
    double committed_ = 1;
    double renderScale_ = 0;
    std::vector<LookRowHeader*> headers_;
    std::map<std::string, std::unique_ptr<SlidePicture>> pictures_;
};

// The centre in looks mode: every look compared, all slides or one slide
// position larger, with the store-test note; a look is opened, made the
// base after a confirmation, or the first one added.
class LooksView final : public QWidget {
    Q_OBJECT

public:
    LooksView(ModelBridge& bridge, Runtime& runtime, RenderService& service, ImageMemory& memory,
              QWidget* parent = nullptr);
    ~LooksView() override;

    static QString title(std::optional<int> focus);

    QLabel& titleLabel() const { return *title_; }
    QLabel& noteLabel() const { return *note_; }
    QWidget& slideNumbers() const { return *numbers_; }
    SegmentedControl& picker() const { return *picker_; }
    PromptPanel& emptyState() const { return *empty_; }
    ZoomScrollArea& scrollArea() const { return *scroll_; }
    LooksBoard& board() const { return *board_; }
    // The look waiting for the confirmation to become the base.
    const std::optional<std::pair<std::string, std::string>>& promoting() const {
        return promoting_;
    }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fieldChanged(Field field);
    void rebuild();
    // The note's and the slide numbers' colours from the palette of the
    // moment: made again when it changes between light and dark.
    void applyColors();
    void promote(const std::string& id, const std::string& name);
    void chooseComparison(int segment);
    void addLook();

    ModelBridge& bridge_;
    QWidget* header_;
    QLabel* title_;
    QLabel* note_;
    QWidget* numbers_;
    SegmentedControl* picker_;
    ZoomScrollArea* scroll_;
    LooksBoard* board_;
    PromptPanel* empty_;
    std::optional<std::pair<std::string, std::string>> promoting_;
};

}  // namespace kelto::app
