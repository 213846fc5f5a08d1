// The reply pane with large replies: above the size set in "buyukcevapesigi" the reply goes to the
// large-reply view, whose text, search and position label must be what the editor gives a small one.
#include "app/connectionform/connectionform.h"
#include "app/feedback/busywait.h"
#include "app/history/historypage.h"
#include "app/query/queryfield.h"
#include "app/replyview/largereplysearch.h"
#include "app/replyview/largereplyview.h"
#include "app/replyview/panetext.h"
#include "app/search/panesearch.h"
#include "app/table/recordtablemodel.h"
#include "app/table/replytableview.h"
#include "app/wstest.h"
#include "search/matchlist.h"
#include "tests/support/core/orvwsprocess.h"
#include "tests/support/core/rawserver.h"
#include "tests/support/gui/windowfixture.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QThreadPool>
#include <QtTest>

namespace {
// A listing of `records` records, some with Turkish words and one with a character outside the BMP.
std::string listingReply(int records) {
  std::string body = R"({"code": "200", "msg": "", "result": [)";
  for (int i = 0; i < records; ++i) {
    if (i > 0)
      body += ", ";
    body += R"({"kod": "C)" + std::to_string(i) + R"(", "unvan": "Çağ Işık )" + std::to_string(i) + R"(", "bakiye": )" +
            std::to_string(i * 7) + (i == 3 ? R"(, "not": "😀 ılık")" : "") + "}";
  }
  return body + "]}";
}

RawServer::Handler listingServer(std::shared_ptr<std::string> reply) {
  return [reply](const RawRequest &request) {
    const std::string body = request.target == "/sis/json" ? R"({"code": "200", "msg": "S1"})" : *reply;
    return RawReply{RawServer::reply(200, "OK", body, {{"Content-Type", "application/json"}})};
  };
}

QString laidOutByOrvws(const std::string &reply) {
  ProcessRunner orvws(orvwsExecutable(), {QStringLiteral("format")});
  orvws.setInput(QByteArray::fromStdString(reply));
  const ProcessOutcome outcome = orvws.run();
  return outcome.exitCode == 0 ? QString::fromUtf8(outcome.outBytes) : QString();
}
} // namespace

class TestLargeReplyWindow : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();
  void sizeDecidesThePane_data();
  void sizeDecidesThePane();
  void paneTextAtTheEdge();
  void waitingLine_data();
  void waitingLine();
  void escapeStopsTheLayout();
  void searchOverTheView();
  void searchStoppedByTheExpression_data();
  void searchStoppedByTheExpression();
  void nextReplyReplacesTheLargeOne();
  void historyShowsTheSameView();
  void queryResultsOverALargeReply();
  void laidOutInParts();

private:
  std::unique_ptr<WindowUnderTest> loggedInOn(const RawServer &server, int largeReplyKb);
  std::unique_ptr<WindowFixture> fixture;
};

void TestLargeReplyWindow::init() {
  fixture = std::make_unique<WindowFixture>();
  fixture->copyShippedCatalogue();
}

void TestLargeReplyWindow::cleanup() { fixture.reset(); }

std::unique_ptr<WindowUnderTest> TestLargeReplyWindow::loggedInOn(const RawServer &server, int largeReplyKb) {
  auto w = fixture->makeWindow();
  ConnectionSettings settings = w->connectionForm().settings();
  settings.largeReplyKb = largeReplyKb;
  w->connectionForm().setSettings(settings);
  w->txt_Adres->setText(QString::fromStdString(server.url("/")));
  w->txt_FirmaKodu->setText("1");
  w->txt_DonemKodu->setText("1");
  w->btn_Login->click();
  const auto found = w->lsv_Servisler->findItems("scf_carikart_listele.json", Qt::MatchExactly | Qt::MatchRecursive);
  if (!found.isEmpty())
    w->lsv_Servisler->setCurrentItem(found.first());
  return w;
}

// The view holds exactly what `orvws format` prints for the reply (a reply read on a worker too), and
// the editor keeps the small ones as before.
void TestLargeReplyWindow::sizeDecidesThePane_data() {
  QTest::addColumn<int>("records");
  QTest::addColumn<int>("largeReplyKb");
  QTest::addColumn<bool>("large");
  QTest::newRow("small reply") << 20 << 64 << false;
  QTest::newRow("above the setting") << 2000 << 64 << true;
  QTest::newRow("setting raised") << 2000 << 4096 << false;
  QTest::newRow("read on a worker") << 12000 << 64 << true;
}

void TestLargeReplyWindow::sizeDecidesThePane() {
  QFETCH(int, records);
  QFETCH(int, largeReplyKb);
  QFETCH(bool, large);
  const auto reply = std::make_shared<std::string>(listingReply(records));
  RawServer server(listingServer(reply));
  auto w = loggedInOn(server, largeReplyKb);
  w->show();
  w->btn_Calistir->click();
  QCOMPARE(w->largeReplyShown(), large);
  QCOMPARE(w->responseView()->isVisible(), large);
  QCOMPARE(w->txe_Response->isVisible(), !large);
  const QString expected = laidOutByOrvws(*reply);
  QVERIFY(!expected.isEmpty());
  if (large) {
    w->responseView()->selectAll();
    // orvws ends its output with a line break.
    QCOMPARE(w->responseView()->selectedText() + "\n", expected);
    QVERIFY(w->txe_Response->document()->isEmpty());
  } else {
    QCOMPARE(w->txe_Response->toPlainText() + "\n", expected);
  }
  QVERIFY(w->lbl_ResponseBilgi->text().startsWith(QStringLiteral("%1 sonuç bulundu.").arg(records)));
  QVERIFY(w->shownReply());
  QCOMPARE(w->shownReply()->body, *reply);
}

void TestLargeReplyWindow::paneTextAtTheEdge() {
  const std::string text(1000, 'a');
  QVERIFY(!paneTextOf(text, 1000)->large);
  QCOMPARE(paneTextOf(text, 1000)->small.size(), 1000);
  QVERIFY(paneTextOf(text, 999)->large);
  QVERIFY(paneTextOf(text, 999)->small.isEmpty());
  const std::atomic<bool> cancelled{true};
  QVERIFY(!paneTextOf(text, 999, &cancelled));
}

// The status line while a reply is prepared: the share done where the work can tell it.
void TestLargeReplyWindow::waitingLine_data() {
  QTest::addColumn<qint64>("elapsedMs");
  QTest::addColumn<int>("percent");
  QTest::addColumn<QString>("expected");
  const QString text = QStringLiteral("CEVAP DÜZENLENİYOR...");
  QTest::newRow("seconds only") << qint64(3000) << -1 << text + QStringLiteral(" (3 sn)");
  QTest::newRow("before the first second") << qint64(200) << 12 << text + QStringLiteral(" %12");
  QTest::newRow("share and seconds") << qint64(2600) << 45 << text + QStringLiteral(" %45 (3 sn)");
}

void TestLargeReplyWindow::waitingLine() {
  QFETCH(qint64, elapsedMs);
  QFETCH(int, percent);
  QFETCH(QString, expected);
  const QString text = QStringLiteral("CEVAP DÜZENLENİYOR...");
  QCOMPARE(waitingText(text, elapsedMs, percent < 0 ? std::nullopt : std::optional<int>(percent)), expected);
}

// Escape while a large reply is read and laid out stops that work: the pane says so, no reply is kept,
// the status line has its earlier text again, and the next run shows its reply.
void TestLargeReplyWindow::escapeStopsTheLayout() {
  const auto reply = std::make_shared<std::string>(listingReply(600000));
  RawServer server(listingServer(reply));
  auto w = loggedInOn(server, 64);
  w->show();
  const QString before = w->lbl_ServisBilgiDurum->text();
  bool escaped = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!escaped && w->lbl_ServisBilgiDurum->text().startsWith(QStringLiteral("CEVAP DÜZENLENİYOR"))) {
      escaped = true;
      QTest::keyClick(w.get(), Qt::Key_Escape);
    }
  });
  watch.start(1);
  w->btn_Calistir->click();
  watch.stop();
  QVERIFY(escaped);
  QVERIFY(!w->largeReplyShown());
  QVERIFY(!w->shownReply());
  QCOMPARE(w->txe_Response->toPlainText(), QStringLiteral("İşlem kullanıcı tarafından iptal edildi."));
  QCOMPARE(w->lbl_ServisBilgiDurum->text(), before);
  QVERIFY(w->lbl_ResponseBilgi->text().isEmpty());

  *reply = listingReply(2);
  w->btn_Calistir->click();
  QVERIFY(w->txe_Response->toPlainText().contains(QStringLiteral("Çağ Işık 1")));
}

// The search of the field runs over the view: the count is the editor's count over the same text, the
// first match is selected, F12 and Enter step on, F11 back, and the position label follows.
void TestLargeReplyWindow::searchOverTheView() {
  const auto reply = std::make_shared<std::string>(listingReply(3000));
  RawServer server(listingServer(reply));
  auto w = loggedInOn(server, 64);
  w->show();
  w->btn_Calistir->click();
  QVERIFY(w->largeReplyShown());
  const QString text = QString::fromUtf8(w->responseView()->replyText()->text());
  const QString word = QStringLiteral("Işık 29\\d'");
  const auto found = findMatches(word, text);
  QVERIFY(found && found->matches.size() == 10);
  const MatchList *expected = &found->matches;

  w->txt_ResponseAra->setText(word);
  QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
  QCoreApplication::sendEvent(w->txt_ResponseAra, &focusIn);
  w->responseIcindeAra();
  QTRY_COMPARE(w->lbl_ResponseAraDurum->text(), QStringLiteral("1 / 10 eşleşme"));
  auto selectedAt = [&](int index) {
    const auto [start, end] = expected->at(index);
    return w->responseView()->selectedText() == text.mid(start, end - start) &&
           w->responseView()->cursorCharacterPosition() == end;
  };
  QTRY_VERIFY(selectedAt(0));
  QVERIFY(w->lbl_ResponseLineCharBilgi->text().endsWith(QStringLiteral("Karakter : %1").arg(expected->at(0).second)));
  QTest::keyClick(w.get(), Qt::Key_F12);
  QVERIFY(selectedAt(1));
  QCOMPARE(w->lbl_ResponseAraDurum->text(), QStringLiteral("2 / 10 eşleşme"));
  QTest::keyClick(w->txt_ResponseAra, Qt::Key_Return);
  QVERIFY(selectedAt(2));
  QCOMPARE(w->lbl_ResponseAraDurum->text(), QStringLiteral("3 / 10 eşleşme"));
  QTest::keyClick(w.get(), Qt::Key_F11);
  QVERIFY(selectedAt(1));
  w->btn_ResponseOnceki->click();
  QVERIFY(selectedAt(0));
  w->btn_ResponseOnceki->click();
  QVERIFY(selectedAt(9));
  QCOMPARE(w->lbl_ResponseAraDurum->text(), QStringLiteral("10 / 10 eşleşme"));
  // Once the cursor has moved, Enter goes to the first match from it.
  const ReplyText &shown = *w->responseView()->replyText();
  const TextPoint sixth = shown.pointOfCharacter(std::uint64_t(expected->at(5).first));
  const LargeReplyView::Position at{qsizetype(sixth.line), qsizetype(shown.columnOfByte(sixth.line, sixth.byte))};
  w->responseView()->setSelection(at, at);
  QTest::keyClick(w->txt_ResponseAra, Qt::Key_Return);
  QVERIFY(selectedAt(5));
  QCOMPARE(w->lbl_ResponseAraDurum->text(), QStringLiteral("6 / 10 eşleşme"));
  QTest::keyClick(w->txt_ResponseAra, Qt::Key_Return);
  QVERIFY(selectedAt(6));
  // Only the searched word is coloured red, line by line as painted.
  const auto line = w->responseView()->cursorPosition().line;
  bool red = false;
  for (const auto &range : w->responseView()->lineFormats(line))
    red = red || range.format.foreground().color() == QColor(Qt::red);
  QVERIFY(red);

  w->txt_ResponseAra->setText(QStringLiteral("yok böyle"));
  w->responseIcindeAra();
  QTRY_COMPARE(w->lbl_ResponseAraDurum->text(), QStringLiteral("bulunamadı"));
  w->txt_ResponseAra->setText(QStringLiteral("(açık"));
  w->responseIcindeAra();
  QCOMPARE(w->lbl_ResponseAraDurum->text(), QStringLiteral("Geçersiz ifade (6. karakter)"));
}

// Over the view as in the editor: an expression that backtracks without end stops the search, which says
// so instead of a count; the matches found before it stay.
void TestLargeReplyWindow::searchStoppedByTheExpression_data() {
  QTest::addColumn<QString>("query");
  QTest::addColumn<QString>("state");
  QTest::addColumn<bool>("someFound");
  const QString stopped = QStringLiteral("ifade çok karmaşık; arama durduruldu");
  QTest::newRow("nested repeat") << QStringLiteral("(\\w+\\s?)*$") << stopped << false;
  QTest::newRow("stops after matches") << QStringLiteral("C1\\d\\d\\b|(a|a)+b") << stopped << true;
  QTest::newRow("ordinary expression") << QStringLiteral("C1\\d\\d\\b") << QStringLiteral("100 eşleşme") << true;
}

void TestLargeReplyWindow::searchStoppedByTheExpression() {
  QFETCH(QString, query);
  QFETCH(QString, state);
  QFETCH(bool, someFound);
  std::string body = listingReply(3000);
  body.insert(body.size() - 2, R"(, {"not": ")" + std::string(40, 'a') + R"("})");
  const auto reply = std::make_shared<std::string>(body);
  RawServer server(listingServer(reply));
  auto w = loggedInOn(server, 64);
  w->show();
  w->btn_Calistir->click();
  QVERIFY(w->largeReplyShown());
  w->txt_ResponseAra->setText(query);
  w->responseIcindeAra();
  QTRY_COMPARE(w->lbl_ResponseAraDurum->text(), state);
  QVERIFY(!w->responseSearch()->largeSearch()->running());
  QCOMPARE(w->responseSearch()->largeSearch()->matches().empty(), !someFound);
}

void TestLargeReplyWindow::nextReplyReplacesTheLargeOne() {
  const auto reply = std::make_shared<std::string>(listingReply(3000));
  RawServer server(listingServer(reply));
  auto w = loggedInOn(server, 64);
  w->show();
  w->btn_Calistir->click();
  QVERIFY(w->largeReplyShown());
  std::weak_ptr<const ReplyText> large = w->responseView()->replyText();
  std::weak_ptr<const ShownReply> shown = w->shownReply();
  w->txt_ResponseAra->setText(QStringLiteral("C1"));
  w->responseIcindeAra();

  *reply = listingReply(2);
  w->btn_Calistir->click();
  QVERIFY(!w->largeReplyShown());
  QVERIFY(w->txe_Response->isVisible());
  QVERIFY(w->txe_Response->toPlainText().contains(QStringLiteral("Çağ Işık 1")));
  // Nothing holds the earlier reply any more: not the view, its search, or the window (the last
  // reference goes on a pool thread).
  QThreadPool::globalInstance()->waitForDone();
  w->historyPage()->waitForRecording(); // the history shares a reply until it has written it
  QVERIFY(large.expired());
  QVERIFY(shown.expired());
  QVERIFY(w->lbl_ResponseLineCharBilgi->text().startsWith(QStringLiteral("Satır : 1,")));
}

void TestLargeReplyWindow::historyShowsTheSameView() {
  const auto reply = std::make_shared<std::string>(listingReply(12000));
  RawServer server(listingServer(reply));
  auto w = loggedInOn(server, 64);
  w->show();
  w->btn_Calistir->click();
  QVERIFY(w->largeReplyShown());
  const std::string shown(w->responseView()->replyText()->text());
  HistoryPage *page = w->historyPage();
  page->largeReplyBytes = 64 * 1024;
  page->waitForRecording();
  page->refresh();
  QVERIFY(page->tbl_Gecmis->rowCount() >= 1);
  page->tbl_Gecmis->selectRow(0);
  page->tbl_Gecmis->setCurrentCell(0, 0);
  page->btn_GecmisAc->click();
  QVERIFY(!page->lrv_GecmisCevap->isHidden() && page->txe_GecmisCevap->isHidden());
  QVERIFY(page->lrv_GecmisCevap->replyText());
  QCOMPARE(std::string(page->lrv_GecmisCevap->replyText()->text()), shown);
}

// A query's results take the pane while the field holds the program; clearing it brings the large
// reply back in its view, as it was.
void TestLargeReplyWindow::queryResultsOverALargeReply() {
  const auto reply = std::make_shared<std::string>(listingReply(3000));
  RawServer server(listingServer(reply));
  auto w = loggedInOn(server, 64);
  w->show();
  w->btn_Calistir->click();
  QVERIFY(w->largeReplyShown());
  const auto large = w->responseView()->replyText();
  w->queryField()->txt_Sorgu->setText(QStringLiteral(".result | length"));
  QTest::keyClick(w->queryField()->txt_Sorgu, Qt::Key_Return);
  QTRY_COMPARE(w->txe_Response->toPlainText(), QStringLiteral("3000"));
  QVERIFY(!w->largeReplyShown());
  // Results above the large-reply size go to the view as well.
  w->queryField()->txt_Sorgu->setText(QStringLiteral(".result"));
  QTest::keyClick(w->queryField()->txt_Sorgu, Qt::Key_Return);
  QTRY_VERIFY(w->largeReplyShown() && w->responseView()->replyText() != large);
  QVERIFY(w->responseView()->replyText()->text().substr(0, 1) == "[");
  w->queryField()->txt_Sorgu->clear();
  QTRY_VERIFY(w->largeReplyShown() && w->responseView()->replyText() == large);
}

// A reply above the size for the layout in parts shows the same text; its tree is read when the table
// or a query asks for it, and the statistics line and the history count its records without it.
void TestLargeReplyWindow::laidOutInParts() {
  const int records = 20000;
  const auto reply = std::make_shared<std::string>(listingReply(records));
  RawServer server(listingServer(reply));
  auto w = loggedInOn(server, 64);
  w->setInPartsBytes(kReadOnWorkerBytes);
  QVERIFY(reply->size() > w->inPartsBytes());
  w->show();
  w->btn_Calistir->click();
  QVERIFY(w->largeReplyShown());
  w->responseView()->selectAll();
  QCOMPARE(w->responseView()->selectedText() + "\n", laidOutByOrvws(*reply));
  QVERIFY(w->lbl_ResponseBilgi->text().startsWith(QStringLiteral("%1 sonuç bulundu.").arg(records)));
  QVERIFY(w->shownReply() && !w->shownReply()->value);
  w->historyPage()->waitForRecording();
  w->historyPage()->refresh();
  QTableWidget *runs = w->historyPage()->tbl_Gecmis;
  QVERIFY(runs->rowCount() >= 1);
  QStringList newest; // the listing's run: its code and its record count
  for (int column = 0; column < runs->columnCount(); ++column)
    newest << (runs->item(0, column) ? runs->item(0, column)->text() : QString());
  QVERIFY2(newest.contains(QStringLiteral("200")) && newest.contains(QString::number(records)),
           qPrintable(newest.join(QStringLiteral(" | "))));
  // Opened on the history page: the same text, and its query field reads the tree when a program runs.
  const std::string shown(w->responseView()->replyText()->text());
  HistoryPage *page = w->historyPage();
  page->largeReplyBytes = 64 * 1024;
  page->inPartsBytes = kReadOnWorkerBytes;
  runs->selectRow(0);
  runs->setCurrentCell(0, 0);
  page->btn_GecmisAc->click();
  QVERIFY(page->lrv_GecmisCevap->replyText());
  QCOMPARE(std::string(page->lrv_GecmisCevap->replyText()->text()), shown);
  page->queryField->txt_Sorgu->setText(QStringLiteral(".result | length"));
  QTest::keyClick(page->queryField->txt_Sorgu, Qt::Key_Return);
  QTRY_COMPARE(page->txe_GecmisCevap->toPlainText(), QString::number(records));

  // The table: its tab is offered, and choosing it reads the tree.
  auto *views = w->findChild<QTabBar *>("tab_ReplyView");
  auto *table = w->findChild<ReplyTableView *>("wdg_ReplyTable");
  QVERIFY(views && table);
  QVERIFY(views->isTabEnabled(1));
  views->setCurrentIndex(1);
  QVERIFY(w->shownReply()->value);
  QCOMPARE(table->model()->rowCount(), records);
  views->setCurrentIndex(0);

  // A query runs on the tree read for the table; on the next reply in parts, it reads the tree itself.
  w->queryField()->txt_Sorgu->setText(QStringLiteral(".result | length"));
  QTest::keyClick(w->queryField()->txt_Sorgu, Qt::Key_Return);
  QTRY_COMPARE(w->txe_Response->toPlainText(), QString::number(records));
  w->queryField()->txt_Sorgu->clear();
  w->btn_Calistir->click();
  QVERIFY(w->largeReplyShown() && !w->shownReply()->value);
  w->queryField()->txt_Sorgu->setText(QStringLiteral(".result[1].kod"));
  QTest::keyClick(w->queryField()->txt_Sorgu, Qt::Key_Return);
  QTRY_COMPARE(w->txe_Response->toPlainText(), QStringLiteral("'C1'"));
}

QTEST_MAIN(TestLargeReplyWindow)
#include "test_largereply_window.moc"
