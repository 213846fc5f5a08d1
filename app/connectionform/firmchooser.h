#pragma once

#include "wsclient/authorisedfirms.h"

#include <QDialog>

#include <vector>

class QListWidget;
class QPushButton;

// The firms and periods of a "Yetkili Firma/Dönemler" reply, a "firma — dönem" row each, offered beside
// the window without holding it (shown, never exec'd: the reply stays readable, and a test answers it by
// clicking). Choosing a row reports its codes and closes the chooser.
class FirmChooser : public QDialog {
  Q_OBJECT

public:
  FirmChooser(const std::vector<AuthorisedFirm> &firms, QWidget *parent);

  // The row for a firm and one of its periods; a firm without periods has a row of its own.
  static QString rowText(const AuthorisedFirm &firm, const AuthorisedPeriod *period);

signals:
  void chosen(const QString &firmCode, const QString &periodCode);

private:
  void choose();

  QListWidget *lst_FirmaDonem;
  QPushButton *btn_FirmaDonemSec;
};
