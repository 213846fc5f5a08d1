// The window over a small fixture catalogue: tree, templates, documentation, feedback helpers.
#include "app/feedback/cursorinfo.h"
#include "app/feedback/dialogs.h"
#include "app/wstest.h"
#include "tests/support/core/testfolders.h"
#include "tests/support/gui/windowfixture.h"

#include <QDir>
#include <QMimeData>
#include <QtTest>

#include <optional>

namespace {
// Gives the first match at any depth, or null. The match is exact, so "scf_fatura_ekle" finds the
// group and not the leaf scf_fatura_ekle.json inside it.
QTreeWidgetItem *findItem(QTreeWidget *tree, const QString &text) {
  const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.first();
}

QStringList topLevelTexts(QTreeWidget *tree) {
  QStringList texts;
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    texts << tree->topLevelItem(i)->text(0);
  return texts;
}

// Makes the item current as a click would, so the window's reaction, including any question about
// an unsaved edit, has run when this returns. An answer that keeps the old template can therefore
// leave another item current than the one asked for.
void select(WindowUnderTest &w, const QString &text) {
  QTreeWidgetItem *item = findItem(w.lsv_Servisler, text);
  QVERIFY2(item != nullptr, qPrintable(text));
  w.lsv_Servisler->setCurrentItem(item);
}
} // namespace

// Each test function, and each row of a table, gets a new fixture from init() and loses it in
// cleanup(). The windows are locals of the test functions, so they are gone before the fixture
// they were made from.
class TestWindow : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();
  void treeAndCount();
  void emptyOrMissingCatalogue();
  void filter();
  void leafLoadsTemplate();
  void groupAndModuleLeaveEditor();
  void awkwardFiles();
  void editSurvivesTreeRebuild_data();
  void editSurvivesTreeRebuild();
  void leavingAnEditedTemplateAsks_data();
  void leavingAnEditedTemplateAsks();
  void namesAreNeverCut_data();
  void namesAreNeverCut();
  void writeBackThenReload();
  void writeBackFailureKeepsTemplate();
  void writeBackUnedited_data();
  void writeBackUnedited();
  void writeBackEditedKeepsCharacters();
  void documentationAddress();
  void writeBackSaysWhere_data();
  void writeBackSaysWhere();
  void documentationFollowsSettings_data();
  void documentationFollowsSettings();
  void browserFailureGivesAddress();
  void fontClamping_data();
  void fontClamping();
  void cursorLabels();
  void plainTextPaste();
  void exitQuestion_data();
  void exitQuestion();
  void closingAnEditedTemplateAsks_data();
  void closingAnEditedTemplateAsks();

private:
  std::unique_ptr<WindowFixture> fixture;
};

// The templates cover different cases: CRLF line ends, a variant with no base file, and bytes that
// are not UTF-8. Tests rely on there being exactly four and on their names, so a template added
// here changes the counts in treeAndCount(), filter() and awkwardFiles().
void TestWindow::init() {
  fixture = std::make_unique<WindowFixture>();
  fixture->addTemplate("sis/sis_genel/login.json", "{\"login\": 1}\n");
  fixture->addTemplate("scf/scf_cari/scf_carikart_listele.json", "{\r\n  \"a\": 1\r\n}\r\n");
  fixture->addTemplate("scf/scf_fatura/scf_fatura_ekle@irsaliyeli.json", "{\"v\": 2}");
  fixture->addTemplate("scf/scf_fatura/scf_bozuk.json", "{\"x\": \"\xff\xfe\"}");
}

void TestWindow::cleanup() { fixture.reset(); }

void TestWindow::treeAndCount() {
  auto w = fixture->makeWindow();
  QCOMPARE(w->lbl_ServisSayisi->text(), QStringLiteral("Servis sayısı: 4"));
  QCOMPARE(topLevelTexts(w->lsv_Servisler), (QStringList{"scf", "sis"}));
  QTreeWidgetItem *group = findItem(w->lsv_Servisler, "scf_fatura_ekle");
  QVERIFY(group != nullptr);
  // Only the variant exists on disk; the other child is the base leaf that the tree adds. The
  // count above still says 4, because it counts files found and not leaves shown.
  QCOMPARE(group->childCount(), 2);
  QCOMPARE(group->child(0)->text(0), QStringLiteral("scf_fatura_ekle.json"));
  QCOMPARE(w->catalogue().value("scf_carikart_listele.json"), QStringLiteral("scf/scf_cari/scf_carikart_listele.json"));
  // Nothing is selected at the start. documentationAddress() builds on this when it expects the
  // start page before its first selection.
  QVERIFY(w->lsv_Servisler->currentItem() == nullptr);
}

void TestWindow::emptyOrMissingCatalogue() {
  QDir(fixture->catalogueDir()).removeRecursively();
  auto w = fixture->makeWindow();
  QCOMPARE(w->lbl_ServisSayisi->text(), QStringLiteral("Servis sayısı: 0"));
  QCOMPARE(w->lsv_Servisler->topLevelItemCount(), 0);
  // The first window had no catalogue folder at all, this one gets an empty folder. Both must come
  // up with a count of 0.
  QDir().mkpath(fixture->catalogueDir());
  auto w2 = fixture->makeWindow();
  QCOMPARE(w2->lbl_ServisSayisi->text(), QStringLiteral("Servis sayısı: 0"));
}

void TestWindow::filter() {
  auto w = fixture->makeWindow();
  w->txt_Ara->setText(QStringLiteral("SIS"));
  QCOMPARE(w->lbl_ServisSayisi->text(), QStringLiteral("Servis sayısı: 0")); // lower-cased "sis" is not in login.json
  w->txt_Ara->setText(QStringLiteral("CARI"));
  QCOMPARE(w->lbl_ServisSayisi->text(), QStringLiteral("Servis sayısı: 1"));
  // While a filter is typed the folders are opened so that the matches can be seen; once it is
  // cleared they are closed again, as the last line checks.
  QVERIFY(w->lsv_Servisler->topLevelItem(0)->isExpanded());
  w->txt_Ara->setText(QStringLiteral("zzz"));
  QCOMPARE(w->lbl_ServisSayisi->text(), QStringLiteral("Servis sayısı: 0"));
  QCOMPARE(w->lsv_Servisler->topLevelItemCount(), 0);
  w->txt_Ara->clear();
  QCOMPARE(w->lbl_ServisSayisi->text(), QStringLiteral("Servis sayısı: 4"));
  QVERIFY(!w->lsv_Servisler->topLevelItem(0)->isExpanded());
}

void TestWindow::leafLoadsTemplate() {
  auto w = fixture->makeWindow();
  select(*w, "scf_carikart_listele.json");
  // The file on disk has CRLF line ends; the editor's text has plain newlines.
  QCOMPARE(w->txe_Input->toPlainText(), QStringLiteral("{\n  \"a\": 1\n}\n"));
  QCOMPARE(w->lbl_ServisYolu->text(), QStringLiteral("scf/scf_cari/scf_carikart_listele.json"));

  select(*w, "scf_bozuk.json"); // not UTF-8: shown with replacement characters
  QVERIFY(w->txe_Input->toPlainText().contains(QChar(0xFFFD)));

  select(*w, "scf_fatura_ekle.json"); // base leaf without a file: editor cleared, path label kept
  QCOMPARE(w->txe_Input->toPlainText(), QString());
  QCOMPARE(w->lbl_ServisYolu->text(), QStringLiteral("scf/scf_fatura/scf_bozuk.json"));
}

void TestWindow::awkwardFiles() {
  // A dangling link and a name with spaces and Turkish letters: listed, and selecting them is safe.
  QVERIFY(
      QFile::link(fixture->catalogueDir() + "/nowhere.json", fixture->catalogueDir() + "/scf/scf_cari/scf_kayip.json"));
  fixture->addTemplate("scf/scf_çağrı/scf_müşteri listesi.json", "{\"ş\": 1}");
  auto w = fixture->makeWindow();
  // Six is the four templates of init(), the dangling link and the name with Turkish letters. The
  // link is counted by its name, even though its target does not exist.
  QCOMPARE(w->lbl_ServisSayisi->text(), QStringLiteral("Servis sayısı: 6"));
  // Nothing can be read through the link, so the editor must end up empty instead of showing text
  // that belongs to another template.
  select(*w, "scf_kayip.json");
  QCOMPARE(w->txe_Input->toPlainText(), QString());
  select(*w, "scf_müşteri listesi.json");
  QCOMPARE(w->txe_Input->toPlainText(), QStringLiteral("{\"ş\": 1}"));
  QCOMPARE(w->lbl_ServisYolu->text(), QStringLiteral("scf/scf_çağrı/scf_müşteri listesi.json"));
}

void TestWindow::groupAndModuleLeaveEditor() {
  auto w = fixture->makeWindow();
  select(*w, "login.json");
  // The text differs from the file, so a reload of login.json would show. A group and a module
  // have no template to load, and selecting them must leave this text where it is.
  w->txe_Input->setPlainText(QStringLiteral("edited"));
  select(*w, "scf_fatura_ekle");
  QCOMPARE(w->txe_Input->toPlainText(), QStringLiteral("edited"));
  select(*w, "sis");
  QCOMPARE(w->txe_Input->toPlainText(), QStringLiteral("edited"));
}

// The edited template stays in the editor whenever it is the current leaf again: after a filter that
// still shows it, after one that hid it for a while, after a cleared selection.
void TestWindow::editSurvivesTreeRebuild_data() {
  QTest::addColumn<QStringList>("filters"); // typed one after the other; "<clear selection>" clears it
  QTest::newRow("filter that keeps it") << QStringList{"log"};
  // "zzz" empties the tree, and the current item goes with it. The empty filter then brings the
  // leaf back, and the edit has to come back with it.
  QTest::newRow("filter that hides it, then none") << QStringList{"zzz", ""};
  QTest::newRow("cleared selection") << QStringList{"<clear selection>"};
}

void TestWindow::editSurvivesTreeRebuild() {
  QFETCH(QStringList, filters);
  auto w = fixture->makeWindow();
  select(*w, "login.json");
  w->txe_Input->setPlainText(QStringLiteral("{\"limit\": 7}"));
  for (const QString &filter : filters) {
    // Clearing the selection is not something that can be typed, so this marker calls the window's
    // slot directly.
    if (filter == QStringLiteral("<clear selection>"))
      w->txt_Ara_selected();
    else
      w->txt_Ara->setText(filter);
  }
  // Where the step left no current item, the leaf is selected again. Where the filter kept it
  // current, selecting is skipped, so the row tests the rebuild alone.
  if (w->lsv_Servisler->currentItem() == nullptr)
    select(*w, "login.json");
  QCOMPARE(w->txe_Input->toPlainText(), QStringLiteral("{\"limit\": 7}"));
  // The edit was neither saved nor dropped on the way: no question came up, and the file still has
  // its first content.
  QVERIFY(Dialogs::shown().empty());
  QCOMPARE(readFileBytes(fixture->catalogueDir() + "/sis/sis_genel/login.json"), QByteArray("{\"login\": 1}\n"));
}

// Moving from an edited template to another asks: Kaydet writes it and moves on, Kaydetme drops the
// edit and moves on, Vazgeç (and Escape) stays on the edited template with its edit.
void TestWindow::leavingAnEditedTemplateAsks_data() {
  QTest::addColumn<QMessageBox::StandardButton>("answer");
  QTest::addColumn<QString>("current");
  QTest::addColumn<QString>("editor");
  QTest::addColumn<QByteArray>("file");
  const QString other = QStringLiteral("{\"v\": 2}");
  QTest::newRow("Kaydet") << QMessageBox::Save << "scf_fatura_ekle@irsaliyeli.json" << other
                          << QByteArray("{\"limit\": 7}");
  QTest::newRow("Kaydetme") << QMessageBox::Discard << "scf_fatura_ekle@irsaliyeli.json" << other
                            << QByteArray("{\"login\": 1}\n");
  QTest::newRow("Vazgeç") << QMessageBox::Cancel << "login.json"
                          << "{\"limit\": 7}" << QByteArray("{\"login\": 1}\n");
  // NoButton means that the test queues no answer; the box then ends as if Escape had been
  // pressed. The outcome has to equal that of Vazgeç.
  QTest::newRow("Escape") << QMessageBox::NoButton << "login.json"
                          << "{\"limit\": 7}" << QByteArray("{\"login\": 1}\n");
}

void TestWindow::leavingAnEditedTemplateAsks() {
  QFETCH(QMessageBox::StandardButton, answer);
  QFETCH(QString, current);
  QFETCH(QString, editor);
  QFETCH(QByteArray, file);
  auto w = fixture->makeWindow();
  select(*w, "login.json");
  w->txe_Input->setPlainText(QStringLiteral("{\"limit\": 7}"));
  // Optional, so that a box that never appeared (no value) is told apart from one whose button has
  // an empty caption.
  std::optional<QString> saveCaption, defaultCaption;
  // The captions can be read only while the box is open, and it opens and closes inside select()
  // below. The inspection and the answer must therefore both be set up before that call.
  Dialogs::inspectNextBox([&](QMessageBox &box) {
    saveCaption = box.button(QMessageBox::Save)->text();
    defaultCaption = box.defaultButton() ? box.defaultButton()->text() : QString();
  });
  if (answer != QMessageBox::NoButton)
    Dialogs::setNextAnswer(answer);
  select(*w, "scf_fatura_ekle@irsaliyeli.json");
  QCOMPARE(Dialogs::shown().size(), size_t(1));
  QCOMPARE(Dialogs::shown().front().title, QStringLiteral("Kaydedilmemiş Değişiklikler"));
  QCOMPARE(saveCaption, std::optional<QString>(QStringLiteral("Kaydet")));
  QCOMPARE(defaultCaption, std::optional<QString>(QStringLiteral("Kaydet")));
  // After Vazgeç or Escape the tree must go back to login.json. If the clicked item stayed
  // current, the tree would name one template while the editor held the edit of another.
  QCOMPARE(w->lsv_Servisler->currentItem()->text(0), current);
  QCOMPARE(w->txe_Input->toPlainText(), editor);
  QCOMPARE(readFileBytes(fixture->catalogueDir() + "/sis/sis_genel/login.json"), file);
}

void TestWindow::namesAreNeverCut_data() {
  QTest::addColumn<QString>("step");
  // In this row and the filter row the names are shown without the test opening anything. The font
  // row opens scf first, so that the long name is already visible when it grows.
  QTest::newRow("filled") << "fill";
  QTest::newRow("folder opened") << "open";
  QTest::newRow("filter typed") << "filter";
  QTest::newRow("font enlarged") << "font";
}

// The column is as wide as the widest shown name, whatever made names appear or grow.
void TestWindow::namesAreNeverCut() {
  QFETCH(QString, step);
  // Longer than the names of init(), so a column sized before this name appears would be too
  // narrow for it.
  fixture->addTemplate("scf/scf_cari/scf_carikart_hareketleri_tarih_araliginda_listele.json", "{}");
  auto w = fixture->makeWindow();
  w->show();
  // The rectangles of the items are measured below, so the window has to be on screen and laid out
  // first.
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  QTreeWidget *tree = w->lsv_Servisler;
  if (step == QStringLiteral("open"))
    tree->expandItem(findItem(tree, "scf"));
  else if (step == QStringLiteral("filter"))
    w->txt_Ara->setText(QStringLiteral("hareket"));
  else if (step == QStringLiteral("font")) {
    tree->expandItem(findItem(tree, "scf"));
    w->cmb_Font->setCurrentText(QStringLiteral("22"));
  }
  // An item's text is drawn inside its cell with a frame margin on each side; elided where it does not fit.
  const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
  const QFontMetrics metrics(tree->font());
  int shown = 0;
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    const QRect cell = tree->visualItemRect(*it);
    if (cell.isEmpty())
      continue; // inside a closed folder
    ++shown;
    // For example, with a style margin of 2, margin is 3, and a text 100 pixels wide needs a cell
    // of at least 106.
    QVERIFY2(metrics.horizontalAdvance((*it)->text(0)) + 2 * margin <= cell.width(), qPrintable((*it)->text(0)));
  }
  // Without this the test would pass when no item was visible, since the loop would have compared
  // nothing.
  QVERIFY(shown > 0);
}

void TestWindow::writeBackThenReload() {
  auto w = fixture->makeWindow();
  select(*w, "scf_carikart_listele.json");
  w->txe_Input->setPlainText(QStringLiteral("{\"b\": \"ş\"}\n"));
  w->btn_InputToFile->click();
  const QString path = fixture->catalogueDir() + "/scf/scf_cari/scf_carikart_listele.json";
  // The file is written as UTF-8, where ş is the two bytes C5 9F.
  QCOMPARE(readFileBytes(path), QByteArray("{\"b\": \"\xc5\x9f\"}\n"));
  // Going to another leaf and back shows that the written text, and not the content from init(),
  // is what the template now holds.
  select(*w, "login.json");
  select(*w, "scf_carikart_listele.json");
  QCOMPARE(w->txe_Input->toPlainText(), QStringLiteral("{\"b\": \"ş\"}\n"));
}

void TestWindow::writeBackFailureKeepsTemplate() {
  auto w = fixture->makeWindow();
  select(*w, "login.json");
  w->txe_Input->setPlainText(QStringLiteral("new"));
  // The template's folder is replaced by a file: the write cannot happen, the old content is not touched.
  const QString folder = fixture->catalogueDir() + "/sis/sis_genel";
  // Moves the template out of its folder before the folder is removed, so that its content can
  // still be compared after the failed write.
  QVERIFY(QDir(folder).rename("login.json", "../moved.json"));
  QVERIFY(QDir(folder).removeRecursively());
  // A plain file in the folder's place makes any path below it impossible to open, whatever rights
  // the test runs with. Taking away write permission would not stop a test run as root.
  QFile blocker(folder);
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  w->btn_InputToFile->click();
  QCOMPARE(readFileBytes(fixture->catalogueDir() + "/sis/moved.json"), QByteArray("{\"login\": 1}\n"));
  // The file standing in for the folder must stay empty too: the text may not land there instead.
  QCOMPARE(readFileBytes(folder), QByteArray());
}

// An unedited template goes back with its characters intact. QTextEdit's plain text turns a
// no-break space into a space and the line and paragraph separators into newlines, so writing that
// text back would fail these rows.
void TestWindow::writeBackUnedited_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QByteArray>("written");
  QTest::newRow("no-break space") << QByteArray("{\"a\": \"x\xc2\xa0y\"}\n") << QByteArray("{\"a\": \"x\xc2\xa0y\"}\n");
  QTest::newRow("line separator") << QByteArray("{\"a\": \"x\xe2\x80\xa8y\"}\n")
                                  << QByteArray("{\"a\": \"x\xe2\x80\xa8y\"}\n");
  QTest::newRow("paragraph separator") << QByteArray("{\"a\": \"x\xe2\x80\xa9y\"}")
                                       << QByteArray("{\"a\": \"x\xe2\x80\xa9y\"}");
  QTest::newRow("tabs") << QByteArray("{\n\t\"a\":\t1\t\n}\n") << QByteArray("{\n\t\"a\":\t1\t\n}\n");
  // This character is a surrogate pair, two units, in a QString and four bytes in UTF-8. Both
  // halves have to stay together on the way through the editor.
  QTest::newRow("outside the BMP") << QByteArray("{\"a\": \"\xf0\x9f\x98\x80\"}")
                                   << QByteArray("{\"a\": \"\xf0\x9f\x98\x80\"}");
  // The only row where the written bytes differ from the content: the CRLF pairs and the lone CR
  // at the end become LF, while the tab and the special characters stay.
  QTest::newRow("all together, CRLF") << QByteArray("{\r\n\t\"a\": \"\xc2\xa0\xe2\x80\xa8\xf0\x90\x80\x80\"\r\n}\r")
                                      << QByteArray("{\n\t\"a\": \"\xc2\xa0\xe2\x80\xa8\xf0\x90\x80\x80\"\n}\n");
  // Decoding with QString::fromUtf8 drops a leading byte order mark, so the mark has to be kept
  // some other way to be written again.
  QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf{}\n") << QByteArray("\xef\xbb\xbf{}\n");
  // The editor can show only replacement characters for these two bytes (see leafLoadsTemplate),
  // yet the file must get the original bytes back and not the replacements.
  QTest::newRow("not UTF-8") << QByteArray("{\"a\": \"\xff\xfe\"}\n") << QByteArray("{\"a\": \"\xff\xfe\"}\n");
  QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestWindow::writeBackUnedited() {
  QFETCH(QByteArray, content);
  QFETCH(QByteArray, written);
  // Same path as a template of init(), whose content the row's bytes replace; this has to happen
  // before the window is made and the leaf selected.
  fixture->addTemplate("scf/scf_cari/scf_carikart_listele.json", content);
  auto w = fixture->makeWindow();
  select(*w, "scf_carikart_listele.json");
  w->btn_InputToFile->click();
  QCOMPARE(readFileBytes(fixture->catalogueDir() + "/scf/scf_cari/scf_carikart_listele.json"), written);
}

void TestWindow::writeBackEditedKeepsCharacters() {
  fixture->addTemplate("scf/scf_cari/scf_carikart_listele.json", "{\"a\": \"x\xc2\xa0\xe2\x80\xa8\ty\"}");
  auto w = fixture->makeWindow();
  select(*w, "scf_carikart_listele.json");
  // The edit goes through a cursor at the end because setPlainText would replace the whole
  // document. Here the characters loaded from the file have to survive next to newly typed ones.
  QTextCursor cursor(w->txe_Input->document());
  cursor.movePosition(QTextCursor::End);
  // The inserted \xa0 is the code point U+00A0, which the file holds as the bytes C2 A0. The new
  // line in front of it is written as LF.
  cursor.insertText(QStringLiteral("\n\xa0"));
  w->btn_InputToFile->click();
  QCOMPARE(readFileBytes(fixture->catalogueDir() + "/scf/scf_cari/scf_carikart_listele.json"),
           QByteArray("{\"a\": \"x\xc2\xa0\xe2\x80\xa8\ty\"}\n\xc2\xa0"));
}

void TestWindow::documentationAddress() {
  auto w = fixture->makeWindow();
  // Only the end of each address is compared, since what stands before it depends on the build or
  // the settings. documentationFollowsSettings() checks that part.
  const QString base = QStringLiteral("doku.php?id=gelistirici:wsapi:");
  QVERIFY(w->currentDocumentationUrl().endsWith(base + "anasayfa"));
  select(*w, "scf_fatura_ekle@irsaliyeli.json");
  QVERIFY(w->currentDocumentationUrl().endsWith(base + "scf#scf_fatura_ekle"));
  select(*w, "login.json");
  QVERIFY(w->currentDocumentationUrl().endsWith(base + "sis#login"));
  select(*w, "scf");
  QVERIFY(w->currentDocumentationUrl().endsWith(base + "scf"));
  // A group gives a page of its own name. Its leaves lead instead to an anchor on the module's
  // page, as the variant above does.
  select(*w, "scf_fatura_ekle");
  QVERIFY(w->currentDocumentationUrl().endsWith(base + "scf_fatura_ekle"));
  select(*w, "scf_fatura_ekle.json"); // no template file: nothing to open
  QCOMPARE(w->currentDocumentationUrl(), QString());
}

void TestWindow::writeBackSaysWhere_data() {
  QTest::addColumn<QString>("leaf");
  QTest::addColumn<bool>("blocked"); // the template's folder replaced by a file
  QTest::addColumn<QString>("status");
  QTest::addColumn<QString>("style");
  QTest::newRow("written") << "scf_carikart_listele.json" << false
                           << "Şablon kaydedildi: scf/scf_cari/scf_carikart_listele.json"
                           << "color: green";
  // The expected text stops at the bracket because a reason follows there, which the test leaves
  // open. This is why writeBackSaysWhere() compares with startsWith.
  QTest::newRow("not written") << "login.json" << true << "Şablon kaydedilemedi: sis/sis_genel/login.json ("
                               << "color: red";
}

// The splash goes by; the status line keeps what was written where, or that it was not.
void TestWindow::writeBackSaysWhere() {
  QFETCH(QString, leaf);
  QFETCH(bool, blocked);
  QFETCH(QString, status);
  QFETCH(QString, style);
  auto w = fixture->makeWindow();
  select(*w, leaf);
  // The folder is replaced only after the leaf was selected, so the template is loaded normally
  // and just the write fails. The blocking file is closed at the end of this block, before the
  // click.
  if (blocked) {
    const QString folder = fixture->catalogueDir() + "/sis/sis_genel";
    QVERIFY(QDir(folder).removeRecursively());
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
  }
  w->btn_InputToFile->click();
  QVERIFY2(w->lbl_ServisBilgiDurum->text().startsWith(status), qPrintable(w->lbl_ServisBilgiDurum->text()));
  QCOMPARE(w->lbl_ServisBilgiDurum->styleSheet(), style);
}

void TestWindow::documentationFollowsSettings_data() {
  QTest::addColumn<QByteArray>("setting"); // the line of the settings file, if any
  QTest::addColumn<QString>("base");       // empty: the build's address
  QTest::newRow("build's") << QByteArray() << QString();
  QTest::newRow("set") << QByteArray("dokumanadresi = http://dok.test:9/wiki/\n") << "http://dok.test:9/wiki/";
  QTest::newRow("set without the slash") << QByteArray("dokumanadresi = http://dok.test:9/wiki\n")
                                         << "http://dok.test:9/wiki/";
}

// "Dokümantasyon" opens the page under the address of the settings file, else the build's.
void TestWindow::documentationFollowsSettings() {
  QFETCH(QByteArray, setting);
  QFETCH(QString, base);
  // Written before the window is made, so that the setting is already there when the window
  // starts.
  QFile settings(fixture->homeDir() + "/.orvwstester.conf");
  QVERIFY(settings.open(QIODevice::WriteOnly));
  settings.write("[Ayarlar]\nwsadres = http://h/\n" + setting);
  settings.close();
  auto w = fixture->makeWindow();
  select(*w, "login.json");
  const QString url = w->currentDocumentationUrl();
  QVERIFY2(url.endsWith("doku.php?id=gelistirici:wsapi:sis#login"), qPrintable(url));
  // The build's own address is not known to this test, so for that row it checks only that the
  // address of the other rows does not turn up.
  if (!base.isEmpty())
    QCOMPARE(url, base + "doku.php?id=gelistirici:wsapi:sis#login");
  else
    QVERIFY2(!url.contains("dok.test"), qPrintable(url));
  w->btn_ServisLinki->click();
  // One click opens one page, the same address that currentDocumentationUrl() gives, and shows no
  // message.
  QCOMPARE(Dialogs::openedUrls().size(), std::size_t(1));
  QCOMPARE(Dialogs::openedUrls().back().toString(), url);
  QVERIFY(Dialogs::shown().empty());
}

// A browser that does not open says so with the address, in a box whose text can be selected.
void TestWindow::browserFailureGivesAddress() {
  auto w = fixture->makeWindow();
  select(*w, "login.json");
  Dialogs::setNextOpenFails();
  Qt::TextInteractionFlags flags;
  // The flags are copied while the box is open, as the box is out of reach once the click returns.
  Dialogs::inspectNextBox([&flags](QMessageBox &box) { flags = box.textInteractionFlags(); });
  w->btn_ServisLinki->click();
  QCOMPARE(Dialogs::shown().size(), std::size_t(1));
  QCOMPARE(Dialogs::shown().back().text, "Tarayıcı açılamadı. Adres: " + w->currentDocumentationUrl());
  QVERIFY(flags.testFlag(Qt::TextSelectableByMouse));
}

// The size used by the editors and the tree is held between 6 and 22, while fontSize() keeps the
// number as chosen: 30 is applied as 22 and kept as 30, 5 is applied as 6 and kept as 5. Text that
// is no number leaves the 14 of the start.
void TestWindow::fontClamping_data() {
  QTest::addColumn<QString>("entry");
  QTest::addColumn<int>("applied");
  QTest::addColumn<int>("kept");
  QTest::newRow("6") << "6" << 6 << 6;
  QTest::newRow("5") << "5" << 6 << 5;
  QTest::newRow("21") << "21" << 21 << 21;
  QTest::newRow("22") << "22" << 22 << 22;
  QTest::newRow("30") << "30" << 22 << 30;
  QTest::newRow("not a number") << "abc" << 14 << 14;
}

void TestWindow::fontClamping() {
  QFETCH(QString, entry);
  QFETCH(int, applied);
  QFETCH(int, kept);
  auto w = fixture->makeWindow();
  QCOMPARE(w->fontSize(), 14);
  // Sizes missing from the list are added first, because a combo box that is not editable ignores
  // setCurrentText for a text it does not have.
  if (w->cmb_Font->findText(entry) < 0)
    w->cmb_Font->addItem(entry);
  w->cmb_Font->setCurrentText(entry);
  QCOMPARE(w->fontSize(), kept);
  QCOMPARE(w->txe_Input->font().pointSize(), applied);
  QCOMPARE(w->txe_Response->font().pointSize(), applied);
  QCOMPARE(w->lsv_Servisler->font().pointSize(), applied);
}

void TestWindow::cursorLabels() {
  auto w = fixture->makeWindow();
  QCOMPARE(w->lbl_InputLineCharBilgi->text(), QStringLiteral("Satır : 1, Sütun : 0 Karakter : 0"));
  QCOMPARE(w->lbl_ResponseLineCharBilgi->text(), QStringLiteral("Satır : 1, Sütun : 0 Karakter : 0"));
  w->txe_Response->setPlainText(QStringLiteral("ab\ncde"));
  w->txe_Response->moveCursor(QTextCursor::End);
  QCOMPARE(w->lbl_ResponseLineCharBilgi->text(), QStringLiteral("Satır : 2, Sütun : 3 Karakter : 6"));
  // Each editor has its own label; moving in the response must not change the one of the input.
  QCOMPARE(w->lbl_InputLineCharBilgi->text(), QStringLiteral("Satır : 1, Sütun : 0 Karakter : 0"));
}

void TestWindow::plainTextPaste() {
  auto w = fixture->makeWindow();
  QMimeData rich;
  // The clipboard offers the same words as HTML and as text. The editor must take the text, or the
  // bold would come along with it.
  rich.setHtml(QStringLiteral("<b>kalın</b> <i>yazı</i>"));
  rich.setText(QStringLiteral("kalın yazı"));
  w->txe_Input->setPlainText(QStringLiteral("[]"));
  QTextCursor cursor = w->txe_Input->textCursor();
  // Between the two brackets, so the result also shows that the paste lands at the cursor.
  cursor.setPosition(1);
  w->txe_Input->setTextCursor(cursor);
  w->txe_Input->insertFromMimeData(&rich);
  QCOMPARE(w->txe_Input->toPlainText(), QStringLiteral("[kalın yazı]"));
  QTextCursor inside(w->txe_Input->document());
  // A cursor's format is that of the character before it. Position 3 is after the "a" of "kalın",
  // which is bold in the HTML.
  inside.setPosition(3);
  QVERIFY(inside.charFormat().fontWeight() != QFont::Bold);

  // Content without any text must insert nothing, neither a picture nor its bytes.
  QMimeData imageOnly;
  imageOnly.setData(QStringLiteral("image/png"), QByteArray("x"));
  w->txe_Input->insertFromMimeData(&imageOnly);
  QCOMPARE(w->txe_Input->toPlainText(), QStringLiteral("[kalın yazı]"));
}

void TestWindow::exitQuestion_data() {
  QTest::addColumn<int>("answer"); // 0: none queued (Escape)
  QTest::addColumn<bool>("closed");
  QTest::newRow("no") << int(QMessageBox::No) << false;
  QTest::newRow("escape") << 0 << false;
  QTest::newRow("yes") << int(QMessageBox::Yes) << true;
}

void TestWindow::exitQuestion() {
  QFETCH(int, answer);
  QFETCH(bool, closed);
  auto w = fixture->makeWindow();
  // The outcome is read from isVisible(), so the window has to be shown first; otherwise it would
  // look closed in every row.
  w->show();
  select(*w, "login.json");
  if (answer != 0)
    Dialogs::setNextAnswer(static_cast<QMessageBox::StandardButton>(answer));
  w->btn_Kapat->click();
  QCOMPARE(Dialogs::shown().size(), size_t(1));
  QCOMPARE(Dialogs::shown()[0].title, QStringLiteral("Kapat"));
  QCOMPARE(Dialogs::shown()[0].text, QStringLiteral("Uygulama kapatılacaktır, devam etmek ister misiniz?"));
  QCOMPARE(w->isVisible(), !closed);
  // The window object outlives its closing, so the editor can be read in all rows. The question
  // alone must not touch the template.
  QCOMPARE(w->txe_Input->toPlainText(), QStringLiteral("{\"login\": 1}\n"));
}

// Closing with an unsaved edit, by the button or the window frame, asks as leaving the template does:
// Kaydet writes and closes, Kaydetme closes without writing, Vazgeç and Escape keep the window and
// the edit. Without an edit the frame closes at once (see exitQuestion for the button).
void TestWindow::closingAnEditedTemplateAsks_data() {
  QTest::addColumn<bool>("byButton");
  QTest::addColumn<bool>("edited");
  QTest::addColumn<QMessageBox::StandardButton>("answer");
  QTest::addColumn<bool>("closed");
  QTest::addColumn<QByteArray>("file");
  const QByteArray saved("{\"limit\": 7}"), unchanged("{\"login\": 1}\n");
  // Four answers for each of the two ways, and the row without an edit below, make nine rows.
  // Button and frame must end alike for the same answer.
  for (const bool byButton : {true, false}) {
    const char *way = byButton ? "button" : "frame";
    QTest::addRow("%s, Kaydet", way) << byButton << true << QMessageBox::Save << true << saved;
    QTest::addRow("%s, Kaydetme", way) << byButton << true << QMessageBox::Discard << true << unchanged;
    QTest::addRow("%s, Vazgeç", way) << byButton << true << QMessageBox::Cancel << false << unchanged;
    QTest::addRow("%s, Escape", way) << byButton << true << QMessageBox::NoButton << false << unchanged;
  }
  QTest::newRow("frame, no edit") << false << false << QMessageBox::NoButton << true << unchanged;
}

void TestWindow::closingAnEditedTemplateAsks() {
  QFETCH(bool, byButton);
  QFETCH(bool, edited);
  QFETCH(QMessageBox::StandardButton, answer);
  QFETCH(bool, closed);
  QFETCH(QByteArray, file);
  auto w = fixture->makeWindow();
  w->show();
  select(*w, "login.json");
  if (edited)
    w->txe_Input->setPlainText(QStringLiteral("{\"limit\": 7}"));
  if (answer != QMessageBox::NoButton)
    Dialogs::setNextAnswer(answer);
  if (byButton)
    w->btn_Kapat->click();
  else
    w->close();
  // An edit brings up exactly one box, by the button as well: the question about the edit takes
  // the place of the plain exit question and does not come on top of it.
  QCOMPARE(Dialogs::shown().size(), size_t(edited ? 1 : 0));
  if (edited)
    QCOMPARE(Dialogs::shown()[0].title, QStringLiteral("Kaydedilmemiş Değişiklikler"));
  QCOMPARE(w->isVisible(), !closed);
  QCOMPARE(readFileBytes(fixture->catalogueDir() + "/sis/sis_genel/login.json"), file);
  if (!closed)
    QCOMPARE(w->txe_Input->toPlainText(), QStringLiteral("{\"limit\": 7}"));
}

// Widgets need a QApplication, which this macro creates; the guiless one used for the tests
// without a window does not.
QTEST_MAIN(TestWindow)
#include "test_catalogue_window.moc"
