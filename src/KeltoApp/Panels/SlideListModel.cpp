/*
 * Presents the document's slides and creatives as a two-level tree and turns drops on it into
 * document moves. It keeps its own copy of the ids, one list for each section, because a view must
 * be told of each change while the old rows can still be counted. A change of the project, locale
 * or target runs a sync that edits this copy step by step until it equals the document. Data flows
 * one way: a drop only calls the document model, and rows change in the sync alone.
 */
#include "KeltoApp/Panels/SlideListModel.hpp"

#include <QBuffer>
#include <QDataStream>
#include <QMimeData>
#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto::app {
namespace {

// Section rows carry no parent; a child row names its section by 1 + the
// section's number.
constexpr quintptr sectionRowID = 0;

// The added 1 keeps children apart from section rows, whose id is 0: slides get 1 and creatives 2.
// sectionOf takes the 1 off again.
quintptr childID(SlideListModel::Section section) {
    return static_cast<quintptr>(section) + 1;
}

// A row's identity: its id and which occurrence of that id it is, so that
// two slides of one id in a hand-written file are still two rows.
using RowKey = std::pair<std::string, int>;

// Numbers equal ids in order of appearance: a, b, a becomes (a, 0), (b, 0), (a, 1). The keys are
// therefore unique, which the set and the searches in syncSection depend on.
std::vector<RowKey> keyed(const std::vector<std::string>& ids) {
    std::map<std::string, int> seen;
    std::vector<RowKey> keys;
    keys.reserve(ids.size());
    for (const std::string& id : ids) {
        keys.emplace_back(id, seen[id]++);
    }
    return keys;
}

}  // namespace

SlideListModel::SlideListModel(ModelBridge& bridge, QObject* parent)
    : QAbstractItemModel(parent), bridge_(bridge) {
    connect(&bridge_, &ModelBridge::fieldChanged, this, [this](Field field) {
        if (field == Field::project || field == Field::locale || field == Field::targetID) {
            sync();
        }
    });
    // Fills the rows at once, since the signal reports later changes only.
    sync();
}

ProjectModel& SlideListModel::model() const {
    return bridge_.model();
}

std::vector<std::string>& SlideListModel::rows(Section section) {
    return section == Section::slides ? slideRows_ : creativeRows_;
}

const std::vector<std::string>& SlideListModel::rows(Section section) const {
    return section == Section::slides ? slideRows_ : creativeRows_;
}

void SlideListModel::sync() {
    const Project& project = model().project();
    std::vector<std::string> slides;
    for (const Slide& slide : project.slides) {
        slides.push_back(slide.id);
    }
    std::vector<std::string> creatives;
    for (const Creative& creative : project.creatives) {
        creatives.push_back(creative.id());
    }
    // The old value is put back instead of false, so that a sync running inside another does not
    // end the outer one's syncing state early.
    const bool wasSyncing = std::exchange(syncing_, true);
    syncSection(Section::slides, slides);
    syncSection(Section::creatives, creatives);
    syncing_ = wasSyncing;
}

// Works in three passes: remove what is gone, then go from the top and move or insert until each
// position is right, then announce new content. With a, b, c, d shown and a, d, b, e wanted, c is
// removed, d moves from row 2 to row 1, b already fits, and e is inserted at row 3.
void SlideListModel::syncSection(Section section, const std::vector<std::string>& ids) {
    const QModelIndex parent = sectionIndex(section);
    std::vector<RowKey> current = keyed(rows(section));
    const std::vector<RowKey> wanted = keyed(ids);
    const std::set<RowKey> kept(wanted.begin(), wanted.end());
    // Must run between each begin and end call: listeners may count rows at both, and have to see
    // the old rows before and the new ones after.
    const auto store = [&] {
        std::vector<std::string>& shown = rows(section);
        shown.clear();
        for (const RowKey& key : current) {
            shown.push_back(key.first);
        }
    };
    // Going from the bottom, an erase shifts only rows that were already checked, so the remaining
    // row numbers stay valid.
    for (int row = static_cast<int>(current.size()) - 1; row >= 0; --row) {
        if (!kept.contains(current[static_cast<std::size_t>(row)])) {
            beginRemoveRows(parent, row, row);
            current.erase(current.begin() + row);
            store();
            endRemoveRows();
        }
    }
    for (std::size_t row = 0; row < wanted.size(); ++row) {
        if (row < current.size() && current[row] == wanted[row]) {
            continue;
        }
        // Rows above this one are already final, so the search starts here. A key found lies
        // strictly below, as a match at this row was skipped, and so each move goes upwards, which
        // beginMoveRows accepts within one parent.
        const auto found = std::find(current.begin() + static_cast<std::ptrdiff_t>(row),
                                     current.end(), wanted[row]);
        const int to = static_cast<int>(row);
        if (found != current.end()) {
            const int from = static_cast<int>(found - current.begin());
            beginMoveRows(parent, from, from, parent, to);
            // Lifts the one found key to its new place and shifts those between down by one, the
            // same change that was announced as a move.
            std::rotate(current.begin() + to, found, found + 1);
            store();
            endMoveRows();
        } else {
            beginInsertRows(parent, to, to);
            current.insert(current.begin() + to, wanted[row]);
            store();
            endInsertRows();
        }
    }
    // Every row's content may have changed with the project (texts, spreads,
    // numbers); they are repainted, never rebuilt.
    if (!current.empty()) {
        emit dataChanged(index(0, 0, parent),
                         index(static_cast<int>(current.size()) - 1, 0, parent));
    }
}

QModelIndex SlideListModel::sectionIndex(Section section) const {
    return createIndex(static_cast<int>(section), 0, sectionRowID);
}

// Slides are searched first, so a slide wins over a creative of the same id.
QModelIndex SlideListModel::indexOf(const std::string& id) const {
    for (const Section section : {Section::slides, Section::creatives}) {
        const std::vector<std::string>& shown = rows(section);
        const auto found = std::find(shown.begin(), shown.end(), id);
        if (found != shown.end()) {
            return index(static_cast<int>(found - shown.begin()), 0, sectionIndex(section));
        }
    }
    return {};
}

std::optional<SlideListModel::Section> SlideListModel::sectionOf(const QModelIndex& index) const {
    if (!index.isValid() || index.internalId() == sectionRowID) {
        return std::nullopt;
    }
    return static_cast<Section>(index.internalId() - 1);
}

std::optional<std::string> SlideListModel::idOf(const QModelIndex& index) const {
    const std::optional<Section> section = sectionOf(index);
    // An index kept from before a removal can point past the end; it yields no id instead of
    // reading beyond the list.
    if (!section || index.row() >= static_cast<int>(rows(*section).size())) {
        return std::nullopt;
    }
    return rows(*section)[static_cast<std::size_t>(index.row())];
}

QModelIndex SlideListModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0) {
        return {};
    }
    if (!parent.isValid()) {
        return row < 2 ? createIndex(row, 0, sectionRowID) : QModelIndex();
    }
    // Children have no children of their own, so the tree ends at the second level.
    if (parent.internalId() != sectionRowID) {
        return {};
    }
    const auto section = static_cast<Section>(parent.row());
    if (row >= static_cast<int>(rows(section).size())) {
        return {};
    }
    // The row alone would not tell a slide from a creative; the id carries the section, and
    // parent() finds its way back from it.
    return createIndex(row, 0, childID(section));
}

QModelIndex SlideListModel::parent(const QModelIndex& child) const {
    const std::optional<Section> section = sectionOf(child);
    return section ? sectionIndex(*section) : QModelIndex();
}

int SlideListModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return 2;
    }
    if (parent.internalId() != sectionRowID) {
        return 0;
    }
    return static_cast<int>(rows(static_cast<Section>(parent.row())).size());
}

int SlideListModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant SlideListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    if (!sectionOf(index)) {
        if (role == Qt::DisplayRole) {
            return index.row() == 0 ? tr("Slides") : tr("Header & Search");
        }
        return {};
    }
    const std::optional<std::string> id = idOf(index);
    if (!id) {
        return {};
    }
    if (role == idRole) {
        return QString::fromStdString(*id);
    }
    if (role == Qt::DisplayRole) {
        return QString::fromStdString(*id);
    }
    return {};
}

Qt::ItemFlags SlideListModel::flags(const QModelIndex& index) const {
    const std::optional<Section> section = sectionOf(index);
    if (!section) {
        // Rows dropped on the slides section go to its end.
        return index.isValid() && index.row() == 0 ? Qt::ItemIsEnabled | Qt::ItemIsDropEnabled
                                                   : Qt::ItemIsEnabled;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (*section == Section::slides) {
        // Only slides can be picked up. Slide rows take no drops themselves, so a drop between two
        // of them arrives with the section as its parent and a row number.
        flags |= Qt::ItemIsDragEnabled;
    }
    return flags;
}

Qt::DropActions SlideListModel::supportedDragActions() const {
    return Qt::MoveAction;
}

// After a move drag the view asks its model to remove the dragged rows. removeRows is not
// overridden here, so the base class declines and the document's change remains the only thing
// that alters the rows.
Qt::DropActions SlideListModel::supportedDropActions() const {
    return Qt::MoveAction;
}

QStringList SlideListModel::mimeTypes() const {
    return {QString::fromLatin1(mimeType)};
}

QMimeData* SlideListModel::mimeData(const QModelIndexList& indexes) const {
    QByteArray encoded;
    QDataStream stream(&encoded, QIODevice::WriteOnly);
    // Writes the row numbers as they stand when the drag starts. Rows of other kinds are left out;
    // if nothing remains, the data is empty and dropMimeData turns it down. The caller owns the
    // returned object.
    for (const QModelIndex& index : indexes) {
        if (sectionOf(index) == Section::slides) {
            stream << index.row();
        }
    }
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(mimeType), encoded);
    return data;
}

bool SlideListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                     const QModelIndex& parent) const {
    return data && action == Qt::MoveAction && data->hasFormat(QString::fromLatin1(mimeType)) &&
           parent == sectionIndex(Section::slides);
}

bool SlideListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                  const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent)) {
        return false;
    }
    // The set puts the positions in ascending order and drops repeats.
    std::set<int> positions;
    QDataStream stream(data->data(QString::fromLatin1(mimeType)));
    while (!stream.atEnd()) {
        int position = -1;
        stream >> position;
        // A last piece too short for a whole number ends the reading before it can be added as a
        // position.
        if (stream.status() != QDataStream::Ok) {
            break;
        }
        positions.insert(position);
    }
    if (positions.empty()) {
        return false;
    }
    // A drop on the section itself lands after its last row. The model's
    // change moves the rows; this model never moves them on its own.
    const int destination = row < 0 ? rowCount(parent) : row;
    model().move(positions, destination);
    return true;
}

}  // namespace kelto::app
