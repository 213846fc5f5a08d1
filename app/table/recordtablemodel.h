#pragma once

#include "table/recordtable.h"
#include "table/tableview.h"

#include <QAbstractTableModel>

#include <memory>
#include <optional>

// The window's face of a table of records: cells are read from the reply's tree as they come on
// screen; sorting and the filter reorder row numbers only.
class RecordTableModel : public QAbstractTableModel {
  Q_OBJECT
public:
  // The tree must live as long as the model: `owner` keeps it.
  RecordTableModel(std::shared_ptr<const WsValue> owner, const WsValue &list, QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void sort(int column, Qt::SortOrder order) override;

  // Keeps the rows flagged (see matchingRows); an empty vector keeps all.
  void setKept(std::vector<char> kept);

  std::shared_ptr<const RecordTable> table() const { return table_; }
  std::shared_ptr<const WsValue> owner() const { return owner_; }
  const TableRows &rows() const { return *rows_; }
  // The value of a cell on screen, or nullptr for a missing one.
  const WsValue *cell(const QModelIndex &index) const;
  // The row of the list that a row on screen shows.
  std::size_t recordOf(int row) const { return rows_->rows()[static_cast<std::size_t>(row)]; }

private:
  std::shared_ptr<const WsValue> owner_;
  std::shared_ptr<const RecordTable> table_;
  std::unique_ptr<TableRows> rows_;
};
