// The table of tags found by inventories, behind the General page's list.
#ifndef TESSU_DEMO_TAG_TABLE_MODEL_H
#define TESSU_DEMO_TAG_TABLE_MODEL_H

#include "tag_report.h"

#include <QAbstractTableModel>
#include <QHash>

#include <vector>

// One row: the EPC, the reads counted for it, the antenna of the latest matching read and the
// device that first reported it.
struct TagData {
    Epc Data;
    int Counts = 1;
    int AntNo = 0;
    int DeviceNo = 0;
};

// Rows are looked up through an index from EPC to row, so a report costs the same with ten rows
// or a hundred thousand. Views learn of new and changed rows only when publishPending() runs,
// so a burst of reports costs one row insertion for the views.
class TagTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column {
        NumberColumn,
        DataColumn,
        CountsColumn,
        AntNoColumn,
        DeviceNoColumn,
        ColumnCount
    };

    explicit TagTableModel(QObject* parent = nullptr);

    // Counts one read: the first row with this EPC (and, when matchAntenna is set, this antenna)
    // gets one more count and the antenna; without such a row a new row is appended.
    // Returns true when no row had this EPC before, i.e. the tag is new.
    bool countRead(const Epc& epc, int antennaNumber, int deviceNumber, bool matchAntenna);

    void clear();
    // Stable: rows with equal EPCs keep their order.
    void sortByData(Qt::SortOrder order);
    // Tells the views about the rows appended and changed since the last call.
    void publishPending();

    int storedRowCount() const { return static_cast<int>(m_rows.size()); }
    const TagData& storedRow(int row) const { return m_rows[static_cast<size_t>(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The list's column widths in pixels.
    static int columnWidth(int column);

  private:
    void rebuildIndex();
    void markChanged(int row);

    std::vector<TagData> m_rows;
    // Row of the next row with the same EPC, or -1; only the multi-row mode makes such chains.
    std::vector<int> m_nextSameEpc;
    QHash<Epc, int> m_firstRowOfEpc;
    int m_publishedRows = 0;
    int m_firstChangedRow = -1;
    int m_lastChangedRow = -1;
};

#endif
