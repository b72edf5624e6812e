/*
 * Keeps the tag rows in a vector, with a hash from each EPC to its first row and a per-row link to
 * the next row with the same EPC, so countRead() finds a tag's rows without scanning the table.
 * Reads change the stored rows at once, but the views see only the first m_publishedRows rows.
 * markChanged() widens one range of changed published rows, and publishPending() turns that range
 * and the appended rows into one dataChanged and one insertion. clear() and sortByData() reset the
 * model instead, and a sort rebuilds the hash and links because rows move.
 */
#include "tag_table_model.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

struct ColumnInfo {
    const char* heading;
    int width;
};
constexpr ColumnInfo kColumns[TagTableModel::ColumnCount] = {
    {"No.", 40}, {"Data", 240}, {"Counts", 50}, {"AntNo", 50}, {"DeviceNo", 65}};

} // namespace

TagTableModel::TagTableModel(QObject* parent) : QAbstractTableModel(parent) {}

bool TagTableModel::countRead(const Epc& epc, int antennaNumber, int deviceNumber,
                              bool matchAntenna) {
    // A miss means no row holds this EPC yet, so the read makes a new tag and a new chain head.
    const auto first = m_firstRowOfEpc.constFind(epc);
    const bool newTag = first == m_firstRowOfEpc.constEnd();
    int lastOfChain = -1;
    if (!newTag) {
        for (int row = first.value(); row != -1; row = m_nextSameEpc[static_cast<size_t>(row)]) {
            TagData& tag = m_rows[static_cast<size_t>(row)];
            // Without matchAntenna the chain's first row always matches, so only the
            // antenna-matching mode walks past it and grows chains. Example with matching: A on
            // antenna 1 makes row 0. A on antenna 2 then finds row 0 with AntNo 1, leaves
            // lastOfChain at 0, appends row 1 and links it from row 0.
            if (!matchAntenna || tag.AntNo == antennaNumber) {
                // The count stops at the int maximum instead of wrapping.
                if (tag.Counts < std::numeric_limits<int>::max())
                    ++tag.Counts;
                tag.AntNo = antennaNumber;
                markChanged(row);
                return false;
            }
            lastOfChain = row;
        }
    }
    // The new row is stored now but stays hidden from the views until publishPending().
    const int newRow = storedRowCount();
    m_rows.push_back({epc, 1, antennaNumber, deviceNumber});
    m_nextSameEpc.push_back(-1);
    if (newTag)
        m_firstRowOfEpc.insert(epc, newRow);
    else
        m_nextSameEpc[static_cast<size_t>(lastOfChain)] = newRow;
    return newTag;
}

void TagTableModel::clear() {
    beginResetModel();
    m_rows.clear();
    m_nextSameEpc.clear();
    m_firstRowOfEpc.clear();
    m_publishedRows = 0;
    m_firstChangedRow = m_lastChangedRow = -1;
    endResetModel();
}

void TagTableModel::sortByData(Qt::SortOrder order) {
    beginResetModel();
    if (order == Qt::AscendingOrder)
        std::stable_sort(m_rows.begin(), m_rows.end(),
                         [](const TagData& a, const TagData& b) { return a.Data < b.Data; });
    else
        std::stable_sort(m_rows.begin(), m_rows.end(),
                         [](const TagData& a, const TagData& b) { return b.Data < a.Data; });
    rebuildIndex();
    // The reset makes the views reread every row, so after a sort nothing is left pending.
    m_publishedRows = storedRowCount();
    m_firstChangedRow = m_lastChangedRow = -1;
    endResetModel();
}

void TagTableModel::publishPending() {
    if (m_firstChangedRow >= 0) {
        // Clipped to the rows the views know; rows past them reach the views through the insertion
        // below.
        const int last = std::min(m_lastChangedRow, m_publishedRows - 1);
        if (m_firstChangedRow <= last)
            emit dataChanged(index(m_firstChangedRow, CountsColumn), index(last, AntNoColumn));
        m_firstChangedRow = m_lastChangedRow = -1;
    }
    if (storedRowCount() > m_publishedRows) {
        // One insertion covers every row appended since the last call, however many reports added
        // them.
        beginInsertRows({}, m_publishedRows, storedRowCount() - 1);
        m_publishedRows = storedRowCount();
        endInsertRows();
    }
}

void TagTableModel::rebuildIndex() {
    m_firstRowOfEpc.clear();
    m_firstRowOfEpc.reserve(storedRowCount());
    m_nextSameEpc.assign(m_rows.size(), -1);
    // Walk backwards so each EPC's chain runs in table order from its first row.
    for (int row = storedRowCount() - 1; row >= 0; --row) {
        const auto later = m_firstRowOfEpc.find(m_rows[static_cast<size_t>(row)].Data);
        if (later == m_firstRowOfEpc.end()) {
            m_firstRowOfEpc.insert(m_rows[static_cast<size_t>(row)].Data, row);
        } else {
            // Example rows 0:A, 1:B, 2:A. Row 2 becomes A's head; then row 0 links to 2 and takes
            // over as head, giving the chain 0, 2.
            m_nextSameEpc[static_cast<size_t>(row)] = later.value();
            later.value() = row;
        }
    }
}

void TagTableModel::markChanged(int row) {
    if (row >= m_publishedRows)
        return; // the views get it with its insertion
    m_firstChangedRow = m_firstChangedRow < 0 ? row : std::min(m_firstChangedRow, row);
    m_lastChangedRow = std::max(m_lastChangedRow, row);
}

int TagTableModel::rowCount(const QModelIndex& parent) const {
    // Only published rows exist for the views; rows stored since the last publishPending() stay
    // out.
    return parent.isValid() ? 0 : m_publishedRows;
}

int TagTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TagTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_publishedRows)
        return {};
    if (role == Qt::TextAlignmentRole)
        return Qt::AlignCenter;
    if (role != Qt::DisplayRole)
        return {};
    const TagData& tag = storedRow(index.row());
    switch (index.column()) {
    case NumberColumn:
        // The number is the row's position, so every sort renumbers it.
        return QString::number(index.row() + 1);
    case DataColumn:
        return epcText(tag.Data);
    case CountsColumn:
        return QString::number(tag.Counts);
    case AntNoColumn:
        return QString::number(tag.AntNo);
    case DeviceNoColumn:
        return QString::number(tag.DeviceNo);
    default:
        return {};
    }
}

QVariant TagTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and sections outside the five columns fall back to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(kColumns[section].heading);
    if (role == Qt::TextAlignmentRole)
        return Qt::AlignCenter;
    return {};
}

int TagTableModel::columnWidth(int column) {
    return kColumns[column].width;
}
