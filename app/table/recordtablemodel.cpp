/*
 * Feeds a Qt table view from a list of records in a reply's tree. A row on screen is turned into a
 * record number through the current row order, and that number with the column finds the value in
 * the shared table. Sorting and filtering change the row order alone, inside a model reset, so a
 * view drops its indexes and selection at both. The model holds the tree's owner, because cells
 * are handed out as plain pointers into that tree.
 */
#include "app/table/recordtablemodel.h"

#include "table/celltext.h"
#include "table/recordlists.h"

#include <QBrush>
#include <QColor>
#include <QCursor>
#include <QGuiApplication>
#include <QPalette>

// Members are initialised in the order the class declares them, so table_ exists before rows_ is
// built on it. Keep that order in the header.
RecordTableModel::RecordTableModel(std::shared_ptr<const WsValue> owner, const WsValue &list, QObject *parent)
    : QAbstractTableModel(parent), owner_(std::move(owner)), table_(std::make_shared<const RecordTable>(list)),
      rows_(std::make_unique<TableRows>(*table_)) {}

int RecordTableModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_->size());
}

int RecordTableModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : static_cast<int>(table_->columnCount());
}

const WsValue *RecordTableModel::cell(const QModelIndex &index) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
    return nullptr;
  // The bounds are checked before this because recordOf indexes the row order unchecked. A nullptr
  // here means that the record has no such member.
  return table_->cell(recordOf(index.row()), static_cast<std::size_t>(index.column()));
}

QVariant RecordTableModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid())
    return {};
  const WsValue *v = cell(index);
  switch (role) {
  case Qt::DisplayRole: {
    if (v == nullptr)
      return QString();
    QString text = QString::fromStdString(shortCellText(*v));
    // One line a row: line breaks and tabs as visible marks (copies and exports keep them).
    text.replace('\n', QChar(0x21B5)).replace('\r', QString()).replace('\t', QChar(0x2192));
    return text;
  }
  case Qt::ToolTipRole:
    if (v == nullptr)
      return QStringLiteral("Bu kayıtta bu alan yok");
    if (v->isText() && v->utf8View().empty())
      return QStringLiteral("Boş metin");
    // The same test as in ReplyTableView::openCell, so the hint stands just on cells that a double
    // click opens.
    if (isRecordList(*v) && !v->elements().empty())
      return QStringLiteral("%1 kayıt; tablo olarak açmak için çift tıklayın").arg(v->elements().size());
    return {};
  case Qt::BackgroundRole:
    // A missing member is greyed, so that it is told apart from an empty text.
    if (v == nullptr)
      return QBrush(QGuiApplication::palette().color(QPalette::AlternateBase).darker(108));
    return {};
  case Qt::ForegroundRole:
    if (v != nullptr && isRecordList(*v) && !v->elements().empty())
      return QBrush(QGuiApplication::palette().color(QPalette::Link));
    return {};
  case Qt::TextAlignmentRole:
    if (v != nullptr && (v->kind() == WsValue::Kind::Integer || v->kind() == WsValue::Kind::Float))
      return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  default:
    return {};
  }
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole)
    return {};
  // Rows count from 1: if record 4 is sorted to the top, the first row's header reads 5.
  if (orientation == Qt::Horizontal)
    return section < columnCount() ? QString::fromStdString(table_->columnName(static_cast<std::size_t>(section)))
                                   : QVariant();
  // The record's place in the list, whatever the order on screen.
  return section < rowCount() ? QVariant(qulonglong(recordOf(section) + 1)) : QVariant();
}

void RecordTableModel::sort(int column, Qt::SortOrder order) {
  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  beginResetModel();
  // A negative column stands for no sort column and is passed on as nullopt.
  rows_->sortBy(column < 0 ? std::nullopt : std::optional<std::size_t>(column),
                order == Qt::AscendingOrder ? SortOrder::Ascending : SortOrder::Descending);
  endResetModel();
  QGuiApplication::restoreOverrideCursor();
}

void RecordTableModel::setKept(std::vector<char> kept) {
  beginResetModel();
  rows_->setKept(std::move(kept));
  endResetModel();
}
