/*
 * Gathers the window's connection fields and the dialog's settings into one ConnectionValues and
 * spreads such a value back over them. The widgets hold the typed part, while settings_ and
 * clientKeyPassphrase_ hold the part edited in the dialog; transportOptions() combines these two
 * with the address its caller gives. The free functions at the end choose between a set address
 * and the build's.
 */
#include "app/connectionform/connectionform.h"

#include "app/connectionform/connectiondialog.h"
#include "app/feedback/dialogs.h"
#include "app/windowservices.h"
#include "buildconfig.h"

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

ConnectionForm::ConnectionForm(const Fields &fields, QWidget *window) : QObject(window), fields_(fields) {
  setObjectName(QStringLiteral("ConnectionForm"));
}

ConnectionValues ConnectionForm::values() const {
  ConnectionValues values;
  values.address = fields_.address->text();
  values.userName = fields_.userName->text();
  values.password = fields_.password->text();
  values.firmCode = fields_.firmCode->text();
  values.periodCode = fields_.periodCode->text();
  values.lang = fields_.lang->currentText();
  values.apiKey = fields_.apiKey->text();
  values.settings = settings_;
  values.clientKeyPassphrase = clientKeyPassphrase_;
  return values;
}

void ConnectionForm::setValues(const ConnectionValues &values) {
  fields_.address->setText(values.address);
  fields_.userName->setText(values.userName);
  fields_.password->setText(values.password);
  fields_.firmCode->setText(values.firmCode);
  fields_.periodCode->setText(values.periodCode);
  if (!values.lang.isEmpty()) {
    // setCurrentText on a list that is not editable ignores a text it lacks, so the entry must be
    // added first.
    if (fields_.lang->findText(values.lang) < 0)
      fields_.lang->addItem(values.lang);
    fields_.lang->setCurrentText(values.lang);
  }
  fields_.apiKey->setText(values.apiKey);
  settings_ = values.settings;
  clientKeyPassphrase_ = values.clientKeyPassphrase;
}

TransportOptions ConnectionForm::transportOptions(const std::string &address) const {
  return windowTransportOptions(address, settings_, clientKeyPassphrase_.toStdString());
}

bool ConnectionForm::editInDialog(const QString &lastTiming) {
  ConnectionDialog dialog(settings_, clientKeyPassphrase_, lastTiming, qobject_cast<QWidget *>(parent()));
  // Cancelling leaves both members as they were, since the dialog's edits stay in its own fields.
  if (Dialogs::exec(dialog) != QDialog::Accepted)
    return false;
  settings_ = dialog.settings();
  clientKeyPassphrase_ = dialog.passphrase();
  return true;
}

std::string templateArchiveUrlOf(const ConnectionSettings &settings) {
  // value_or steps in only for a missing value: an address set to an empty string stays empty.
  return settings.templateArchiveUrl.value_or(buildconfig::templateArchiveUrl);
}

std::string docBaseUrlOf(const ConnectionSettings &settings) {
  std::string base = settings.docBaseUrl.value_or(buildconfig::docBaseUrl);
  // "docs" becomes "docs/" and "docs/" stays; the empty check comes first because back() needs a
  // character.
  if (!base.empty() && base.back() != '/')
    base += '/';
  return base;
}
