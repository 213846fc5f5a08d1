// Sample client code page.
#include "app/connectionform/connectionform.h"
#include "app/wstest.h"

#include "samples/samplecode.h"
#include "wsclient/endpoint.h"

#include <QTreeWidgetItem>

// Fills the code page with a client sample built from the selected service, the request text and
// the connection fields. Both entering the tab and choosing another language end in
// ornekKullanimGoster, which reads all inputs afresh, so no sample is cached.
void WsTest::tab_Genel_changed() {
  if (_ui.tab_Genel->currentIndex() != 2)
    return;
  QTreeWidgetItem *item = currentServiceLeaf();
  if (item == nullptr)
    return;
  _ui.txt_SeciliServis->setText(item->text(0));
  // Cleared first because ornekKullanimGoster can return without writing, which would leave the
  // previous service's sample under the new name.
  _ui.txe_Code->clear();
  ornekKullanimGoster();
}

void WsTest::cmb_Dil_activated() { ornekKullanimGoster(); }

void WsTest::ornekKullanimGoster() {
  const QString request = requestText();
  std::string sample;
  // An empty request, or a selected item that is no service leaf, leaves the sample empty and so
  // blanks the page.
  if (!request.isEmpty()) {
    const QTreeWidgetItem *item = _ui.lsv_Servisler->currentItem();
    if (item == nullptr)
      return;
    if (isServiceLeaf(item)) {
      const auto entry = jsonFileDict.constFind(item->text(0));
      if (entry == jsonFileDict.constEnd())
        return; // the code page keeps what it shows
      SampleInput input;
      input.request = request.toStdString();
      const ConnectionValues connection = connectionForm().values();
      input.endpoint = serviceEndpoint(connection.address.toStdString(), entry.value().toStdString());
      input.firmCode = connection.firmCode.toStdString();
      input.periodCode = connection.periodCode.toStdString();
      const SampleCode code = buildSampleCode(_ui.cmb_Dil->currentText().toStdString(), input);
      if (code.refused())
        setStatus(QString::fromStdString(code.userWarning), StatusColour::Red);
      sample = code.text;
    }
  }
  _ui.txe_Code->setPlainText(QString::fromStdString(sample));
}
