#pragma once

#include <QAbstractItemModel>
#include <optional>
#include <string>
#include <vector>

namespace kelto::app {

class ModelBridge;
class ProjectModel;

// The slide list's rows over the document model: two section rows, "Slides"
// and "Header & Search", with one child row per slide and per creative,
// identified by its id. A change of the project is diffed against the rows
// shown and announced as precise inserts, removals, moves and data changes,
// so that the view keeps its scroll position and selection.
//
// Only slide rows are dragged, one at a time; a drop becomes one move of the
// document model, whose change then moves the rows.
class SlideListModel final : public QAbstractItemModel {
    Q_OBJECT

public:
    enum class Section { slides = 0, creatives = 1 };
    enum Role { idRole = Qt::UserRole + 1 };
    static constexpr const char* mimeType = "application/x-kelto-slide-rows";

    explicit SlideListModel(ModelBridge& bridge, QObject* parent = nullptr);

    ProjectModel& model() const;
    // While the rows follow a change of the project: the view's selection
    // then moves with them, which is no choice of the user's.
    bool isSyncing() const { return syncing_; }

    QModelIndex sectionIndex(Section section) const;
    // The row of the first slide or creative with this id.
    QModelIndex indexOf(const std::string& id) const;
    // The section a child row belongs to; none for a section row.
    std::optional<Section> sectionOf(const QModelIndex& index) const;
    // The id of a slide or creative row; none for a section row.
    std::optional<std::string> idOf(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    void sync();
    void syncSection(Section section, const std::vector<std::string>& ids);
    std::vector<std::string>& rows(Section section);
    const std::vector<std::string>& rows(Section section) const;

    ModelBridge& bridge_;
    std::vector<std::string> slideRows_;
    std::vector<std::string> creativeRows_;
    bool syncing_ = false;
};

}  // namespace kelto::app
