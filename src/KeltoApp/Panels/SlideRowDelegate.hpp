#pragma once

#include <QStyledItemDelegate>
#include <map>
#include <memory>
#include <string>

#include "KeltoKit/Model/Project.hpp"

namespace kelto::app {

class ImageMemory;
class ModelBridge;
class ProjectModel;
class RenderService;
class Runtime;
class SlideImagePainter;
class SlideImageSource;
class SlideListModel;

// Paints the rows of the slide list: the section rows' titles, a slide's row
// (number, thumbnail, spread label, eyebrow, title) over its spread band, and
// a creative's row (canvas symbol, thumbnail, kind line, title). A row the
// agent works on or just changed gets a magenta border and glow and, while
// the agent's call names it, the agent's name.
//
// Each row that has been painted keeps one picture source; a picture that
// arrives repaints its row only.
class SlideRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr double slideThumbWidth = 44;
    static constexpr double slideThumbScale = 0.08;
    static constexpr QSizeF creativeThumbSize{64, 40};
    static constexpr double creativeThumbScale = 0.03;
    static constexpr int sectionRowHeight = 30;

    // The runtime, service and memory must outlive the delegate.
    SlideRowDelegate(SlideListModel& rows, ModelBridge& bridge, Runtime& runtime,
                     RenderService& service, ImageMemory& memory, QObject* parent = nullptr);
    ~SlideRowDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Marked: the agent's current call names the board, or the agent just
    // changed it.
    static bool isMarked(const ProjectModel& model, const std::string& id);
    static bool isAgentBusy(const ProjectModel& model, const std::string& id);

    // The picture source of a row painted so far; null for one never painted.
    SlideImageSource* pictureSource(const std::string& id) const;
    // Drops the sources of boards the project no longer has.
    void forgetGone();

signals:
    // A row's picture changed: only it needs painting.
    void rowPictureChanged(const QModelIndex& index);

private:
    struct Picture;
    Picture& picture(const std::string& id, const Slide& slide, bool creative) const;
    void paintSlide(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                    const std::string& id) const;
    void paintCreative(QPainter& painter, const QStyleOptionViewItem& option,
                       const std::string& id) const;
    void paintThumbnail(QPainter& painter, const QRectF& frame, Picture& picture, bool fill,
                        bool marked, const QPalette& palette) const;
    double slideThumbHeight() const;

    SlideListModel& rows_;
    ModelBridge& bridge_;
    Runtime& runtime_;
    RenderService& service_;
    ImageMemory& memory_;
    mutable std::map<std::string, std::unique_ptr<Picture>> pictures_;
};

}  // namespace kelto::app
