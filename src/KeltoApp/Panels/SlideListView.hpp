#pragma once

#include <QTreeView>
#include <memory>
#include <set>
#include <string>

class QLabel;
class QMenu;
class QPushButton;

namespace kelto::app {

class ImageMemory;
class MenuButton;
class ModelBridge;
class RenderService;
class Runtime;
class SlideListModel;
class SlideRowDelegate;

// The project window's sidebar: the slides in order over their spread bands,
// then the creatives, and the "Add Slide" bar at the bottom. Its single
// selection is the document model's: a click selects in the model, and a
// selection made elsewhere shows here without scrolling the list. Every
// change it makes is one operation of the document model.
class SlideListView final : public QTreeView {
    Q_OBJECT

public:
    // The runtime, service and memory must outlive the view.
    SlideListView(ModelBridge& bridge, Runtime& runtime, RenderService& service,
                  ImageMemory& memory, QWidget* parent = nullptr);
    // Over the editor's shared rendering service and image memory.
    SlideListView(ModelBridge& bridge, Runtime& runtime, QWidget* parent = nullptr);
    ~SlideListView() override;

    SlideListModel& rows() const { return *rows_; }
    SlideRowDelegate& rowDelegate() const { return *delegate_; }
    // The menu of a slide or creative row; none for a section row.
    std::unique_ptr<QMenu> contextMenu(const QModelIndex& index);

    QLabel& slideCount() const { return *count_; }
    MenuButton& addArtButton() const { return *addArt_; }
    QPushButton& addSlideButton() const { return *addSlide_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    void buildHeaders();
    void buildBottomBar();
    void showSelection();
    void showCount();
    // Repaints the rows whose agent mark came or went.
    void showMarks(bool all);

    ModelBridge& bridge_;
    SlideListModel* rows_;
    SlideRowDelegate* delegate_;
    QLabel* count_ = nullptr;
    MenuButton* addArt_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    QPushButton* addSlide_ = nullptr;
    std::set<std::string> marked_;
    bool showing_ = false;  // the selection follows the model: not a choice
};

}  // namespace kelto::app
