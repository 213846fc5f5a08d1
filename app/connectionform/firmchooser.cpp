/*
 * Lists firm and period pairs in a dialog and reports the chosen pair by signal. The constructor
 * stores both codes in each row beside its text, so choose() reads them from the current item and
 * does not parse what is shown. The accept button and activating a row both lead to choose(),
 * which emits before it closes the dialog.
 */
#include "app/connectionform/firmchooser.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kFirmRole = Qt::UserRole;
constexpr int kPeriodRole = Qt::UserRole + 1;

QString codeAndName(const std::string &code, const std::string &name) {
  const QString c = QString::fromStdString(code);
  return name.empty() ? c : c + QStringLiteral(" ") + QString::fromStdString(name);
}
} // namespace

QString FirmChooser::rowText(const AuthorisedFirm &firm, const AuthorisedPeriod *period) {
  QString row = codeAndName(firm.code, firm.name);
  if (period == nullptr)
    return row;
  row += QStringLiteral(" — ") + codeAndName(period->code, period->name);
  // One date is enough for the brackets: a start S without an end gives " (S – )".
  if (!period->start.empty() || !period->end.empty())
    row += QStringLiteral(" (") + QString::fromStdString(period->start) + QStringLiteral(" – ") +
           QString::fromStdString(period->end) + QStringLiteral(")");
  return row;
}

FirmChooser::FirmChooser(const std::vector<AuthorisedFirm> &firms, QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlg_FirmaDonem"));
  setWindowTitle(QStringLiteral("Firma ve Dönem Seçimi"));
  // Closing deletes the object, so it must be created with new, and its pointer is not to be used
  // after the choice.
  setAttribute(Qt::WA_DeleteOnClose);
  lst_FirmaDonem = new QListWidget(this);
  lst_FirmaDonem->setObjectName(QStringLiteral("lst_FirmaDonem"));
  auto add = [this](const AuthorisedFirm &firm, const AuthorisedPeriod *period) {
    auto *row = new QListWidgetItem(rowText(firm, period), lst_FirmaDonem);
    row->setData(kFirmRole, QString::fromStdString(firm.code));
    // A firm without periods reports an empty period code.
    row->setData(kPeriodRole, period != nullptr ? QString::fromStdString(period->code) : QString());
  };
  // A firm with three periods gives three rows, one with none a single row.
  for (const AuthorisedFirm &firm : firms) {
    if (firm.periods.empty())
      add(firm, nullptr);
    for (const AuthorisedPeriod &period : firm.periods)
      add(firm, &period);
  }
  lst_FirmaDonem->setCurrentRow(0);
  auto *buttons = new QDialogButtonBox(this);
  btn_FirmaDonemSec = buttons->addButton(QStringLiteral("Seç"), QDialogButtonBox::AcceptRole);
  btn_FirmaDonemSec->setObjectName(QStringLiteral("btn_FirmaDonemSec"));
  buttons->addButton(QStringLiteral("Vazgeç"), QDialogButtonBox::RejectRole);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(lst_FirmaDonem, 1);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &FirmChooser::choose);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(lst_FirmaDonem, &QListWidget::itemActivated, this, &FirmChooser::choose);
  // Up to 12 rows set the height, the rest scroll. An empty list has no row to measure, but its
  // hint is then multiplied by 0.
  const int rowsShown = std::min(lst_FirmaDonem->count(), 12);
  resize(std::max(lst_FirmaDonem->sizeHintForColumn(0) + 60, 360),
         rowsShown * lst_FirmaDonem->sizeHintForRow(0) + buttons->sizeHint().height() + 60);
}

void FirmChooser::choose() {
  const QListWidgetItem *row = lst_FirmaDonem->currentItem();
  // An empty list has no current item; the dialog then stays open.
  if (row == nullptr)
    return;
  emit chosen(row->data(kFirmRole).toString(), row->data(kPeriodRole).toString());
  accept();
}
