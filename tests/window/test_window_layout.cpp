// The window on laptop screens: every control inside and usable, fields sized for their content,
// eliding labels, fixed-width panes, and the logo found from any working folder.
#include "app/query/queryfield.h"
#include "app/widgets/elidinglabel.h"
#include "app/widgets/sizedlineedit.h"
#include "app/wstest.h"
#include "tests/support/gui/windowfixture.h"

#include <QFontInfo>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

namespace {
// The controls of the window, with the cancel button that shows while an exchange waits.
const char *const controlNames[] = {
    "lsv_Servisler",
    "txt_Ara",
    "lbl_ServisSayisi",
    "lbl_ServisYolu",
    "btn_ServisLinki",
    "btn_InputToFile",
    "btn_JsonGuncelle",
    "txt_Adres",
    "txt_KullaniciAdi",
    "txt_Sifre",
    "txt_ApiKey",
    "cmb_Lang",
    "txt_FirmaKodu",
    "txt_DonemKodu",
    "btn_Login",
    "btn_Logout",
    "btn_ParametreKaydet",
    "lbl_ServisBilgiDurum",
    "btn_Iptal",
    "btn_YetkiliFirmaDonemler",
    "txe_Input",
    "txe_Response",
    "txt_WsAdres",
    "btn_Calistir",
    "lbl_ResponseBilgi",
    "lbl_InputLineCharBilgi",
    "lbl_ResponseLineCharBilgi",
    "txt_InputAra",
    "txt_ResponseAra",
    "btn_InputOnceki",
    "btn_InputSonraki",
    "btn_ResponseOnceki",
    "btn_ResponseSonraki",
    "cmb_Font",
    "tab_Genel",
    "txt_SeciliServis",
    "cmb_Dil",
    "txe_Code",
    "lbl_Logo",
    "btn_Kapat",
    "btn_Baglanti",
};

// Sizes given to the whole window, not to a screen's free area. Tests that loop over both make a
// new window for each, so no layout state carries over from one size to the next.
const QSize laptopScreens[] = {{1280, 720}, {1366, 768}};

// Shows the window at the given size (or its minimum, when larger) with its layouts settled.
void show(WsTest &w, QSize size) {
  w.resize(size);
  w.show();
  // A failed check here returns from this helper only. The test is marked failed, but its body
  // goes on after the call.
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  // Layout requests are posted events. Running them now means that positions and widths read by
  // the caller are the final ones.
  QCoreApplication::processEvents();
}

// Stricter than show(): Qt raises a size below the window's minimum, so the comparison fails when
// the form no longer fits. Each test that calls this also checks that.
void showAt(WsTest &w, QSize size) {
  show(w, size);
  QCOMPARE(w.size(), size);
}

// Puts the page that holds `control` in front, for controls on a page of the tab widget.
void bringPageForward(QWidget *control) {
  // Climbs from the control to the window. QTabWidget keeps its pages in an inner QStackedWidget,
  // so the ancestor directly below a stack is the page to raise. Nested stacks work too, the inner
  // one first; a control outside any stack changes nothing.
  for (QWidget *page = control; page->parentWidget() != nullptr; page = page->parentWidget())
    if (auto *stack = qobject_cast<QStackedWidget *>(page->parentWidget()))
      stack->setCurrentWidget(page);
  // A page just raised gets its geometry here, before the caller measures anything on it.
  QCoreApplication::processEvents();
}

// Sends the tooltip request a resting mouse would send; what QToolTip then shows.
QString toolTipShownFor(QWidget *widget) {
  const QPoint centre = widget->rect().center();
  QHelpEvent help(QEvent::ToolTip, centre, widget->mapToGlobal(centre));
  // Delivered synchronously, so the result can be read in the next statement. QToolTip has one tip
  // for the whole application: a tip left up by an earlier call would be reported as this
  // widget's.
  QCoreApplication::sendEvent(widget, &help);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Works in another folder for the life of the object.
class WorkingFolder {
public:
  // The old path is read in the initialiser, before the body changes folder. The destructor goes
  // back even when a failed check returns early from the test.
  explicit WorkingFolder(const QString &path) : old(QDir::currentPath()) { QDir::setCurrent(path); }
  ~WorkingFolder() { QDir::setCurrent(old); }

private:
  QString old;
};

// Only the shape matters to the caller. The fill is needed because QImage leaves a new image's
// pixels uninitialised.
QImage sizedImage(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::darkCyan);
  return image;
}
} // namespace

// Qt Test runs each slot ending in _data first and then calls the slot of the same name once per
// row, which reads its columns by name with QFETCH. A column renamed in one place must be renamed
// in the other.
class TestWindowLayout : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { dropOffscreenSizeHintWarnings(); }
  void init();
  void cleanup();
  void controlsFit_data();
  void controlsFit();
  void minimumSize();
  void opensWithinTheScreen();
  void cancelButtonHiddenAtFirst();
  void fieldWidths_data();
  void fieldWidths();
  void apiKeyHintWhole();
  void queryHintWhole();
  void treeGrowsWithWindow();
  void panesLineUp();
  void labelsShowTypicalTextsWhole_data();
  void labelsShowTypicalTextsWhole();
  void templatePathKeepsFileName();
  void statusTakesWhatItNeeds();
  void longStatusElided();
  void paneFonts_data();
  void paneFonts();
  void logoFromAnyWorkingFolder_data();
  void logoFromAnyWorkingFolder();

private:
  // Made anew by init() and dropped by cleanup() around each test row. The windows are locals of
  // the test functions, so they are gone before their fixture is.
  std::unique_ptr<WindowFixture> fixture;
};

void TestWindowLayout::init() {
  fixture = std::make_unique<WindowFixture>();
  fixture->copyShippedCatalogue();
}

void TestWindowLayout::cleanup() { fixture.reset(); }

// Crosses both sizes with the 41 control names, giving 82 rows, each with its own window. A
// failure names both parts, as in "1280x720 txt_Ara".
void TestWindowLayout::controlsFit_data() {
  QTest::addColumn<QSize>("screen");
  QTest::addColumn<QString>("name");
  for (const QSize screen : laptopScreens)
    for (const char *name : controlNames)
      QTest::addRow("%dx%d %s", screen.width(), screen.height(), name) << screen << QString::fromLatin1(name);
}

void TestWindowLayout::controlsFit() {
  QFETCH(QSize, screen);
  QFETCH(QString, name);
  auto w = fixture->makeWindow();
  w->btn_Iptal->show(); // the row must hold it too when an exchange waits
  // Looked up by object name, so a control renamed in the form fails here at run time and not when
  // compiling.
  auto *control = w->findChild<QWidget *>(name);
  QVERIFY(control != nullptr);
  showAt(*w, screen);
  // A control on a page at the back counts as not visible, so its page must be raised before the
  // checks.
  bringPageForward(control);
  QVERIFY(control->isVisible());

  // A control's own position is relative to its parent; mapping it to the window makes it
  // comparable with the window's rectangle.
  const QRect inWindow(control->mapTo(w.get(), QPoint(0, 0)), control->size());
  QVERIFY2(w->rect().contains(inWindow), qPrintable(QStringLiteral("at %1,%2 %3x%4")
                                                        .arg(inWindow.x())
                                                        .arg(inWindow.y())
                                                        .arg(inWindow.width())
                                                        .arg(inWindow.height())));
  // Not cut by a narrower parent either.
  for (QWidget *parent = control->parentWidget(); parent != w.get(); parent = parent->parentWidget())
    QVERIFY2(parent->rect().contains(QRect(control->mapTo(parent, QPoint(0, 0)), control->size())),
             qPrintable(parent->objectName()));
  // The larger of hint and set minimum, taken separately for width and height: a hint of 60x24 and
  // a minimum of 80x0 ask for 80x24. Being inside the window is not enough, since a squeezed
  // control can be inside and still unreadable.
  const QSize least = control->minimumSizeHint().expandedTo(control->minimumSize());
  QVERIFY2(control->width() >= least.width() && control->height() >= least.height(),
           qPrintable(QStringLiteral("%1x%2, needs %3x%4")
                          .arg(control->width())
                          .arg(control->height())
                          .arg(least.width())
                          .arg(least.height())));
}

// The cancel button is shown first so that the minimum includes its room; hidden widgets take none
// in a layout.
void TestWindowLayout::minimumSize() {
  auto w = fixture->makeWindow();
  w->btn_Iptal->show();
  showAt(*w, {1280, 720});
  QVERIFY2(w->minimumSize().width() <= 1280 && w->minimumSize().height() <= 700,
           qPrintable(QStringLiteral("%1x%2").arg(w->minimumSize().width()).arg(w->minimumSize().height())));
  // Reading minimumSize() alone would not prove that the window accepts this height, so it is
  // really resized: a larger minimum would push it back above 700.
  w->resize(1280, 700);
  QCoreApplication::processEvents();
  QCOMPARE(w->size(), QSize(1280, 700));
}

// Without a window manager to maximise it, the window opens at its own size: never larger than the
// screen's free area, as far as its minimum allows (the offscreen
// screen is narrower than the form).
void TestWindowLayout::opensWithinTheScreen() {
  auto w = fixture->makeWindow();
  const QSize free = w->screen()->availableGeometry().size();
  // Takes the larger value in each direction. With a free area of 800x800 and a minimum hint of
  // 1200x680 the bound is 1200x800: the width may exceed the screen, the height may not.
  const QSize bound = free.expandedTo(w->minimumSizeHint());
  QVERIFY2(w->width() <= bound.width() && w->height() <= bound.height(),
           qPrintable(
               QStringLiteral("%1x%2 on %3x%4").arg(w->width()).arg(w->height()).arg(free.width()).arg(free.height())));
}

void TestWindowLayout::cancelButtonHiddenAtFirst() {
  auto w = fixture->makeWindow();
  // The window must be on screen first: isVisible() is false for every child of a hidden window,
  // and the check would pass without proving anything.
  showAt(*w, {1366, 768});
  QVERIFY(!w->btn_Iptal->isVisible());
  QCOMPARE(w->btn_Iptal->text(), QStringLiteral("İptal"));
}

void TestWindowLayout::fieldWidths_data() {
  QTest::addColumn<int>("pointSize"); // of the application font; 0: the platform's own
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("chars");
  for (const int pointSize : {0, 13}) {
    // Four fields at two font settings make eight rows. The last column is how many characters the
    // field must show at once.
    const auto row = [&](const char *name, int chars) {
      QTest::addRow("%s at %d pt", name, pointSize) << pointSize << QString::fromLatin1(name) << chars;
    };
    row("txt_KullaniciAdi", 12);
    row("txt_Sifre", 12);
    row("txt_FirmaKodu", 6);
    row("txt_DonemKodu", 6);
  }
}

void TestWindowLayout::fieldWidths() {
  QFETCH(int, pointSize);
  QFETCH(QString, name);
  QFETCH(int, chars);
  // The application font is shared by the whole process, so it has to be kept and put back for the
  // rows and tests that follow.
  const QFont original = QApplication::font();
  if (pointSize > 0) {
    QFont larger = original;
    larger.setPointSize(pointSize);
    QApplication::setFont(larger);
  }
  // Made after the font change, so the fields are built and sized with the row's font.
  auto w = fixture->makeWindow();
  // Uses show() and not showAt(), because a larger font may raise the window's minimum above this
  // size, which is no failure here.
  show(*w, {1366, 768});
  auto *field = w->findChild<SizedLineEdit *>(name);
  QVERIFY(field != nullptr);
  const QFontMetrics metrics = field->fontMetrics();
  // The wider of two estimates, as digits can be wider than the average letter. For 6 characters,
  // with an average of 7 px and a zero of 8 px, it is max(42, 48) = 48 px. Measured before the old
  // font returns, since that changes the field's font too.
  const int needed = qMax(metrics.averageCharWidth() * chars, metrics.horizontalAdvance(QString(chars, u'0')));
  // Put back ahead of the check, whose failure would return at once and leave the larger font in
  // force.
  QApplication::setFont(original);
  QVERIFY2(field->textAreaWidth() >= needed,
           qPrintable(QStringLiteral("%1 px for text, %2 needed").arg(field->textAreaWidth()).arg(needed)));
}

void TestWindowLayout::apiKeyHintWhole() {
  for (const QSize screen : laptopScreens) {
    auto w = fixture->makeWindow();
    showAt(*w, screen);
    auto *field = qobject_cast<SizedLineEdit *>(w->txt_ApiKey);
    QVERIFY(field != nullptr);
    const QString hint = field->placeholderText();
    QCOMPARE(hint, QStringLiteral("isteğe bağlı"));
    // elidedText() returns its input unchanged when it fits, so equality means that no letter of
    // the hint is cut.
    QCOMPARE(field->fontMetrics().elidedText(hint, Qt::ElideRight, field->textAreaWidth()), hint);
  }
}

// The query field's hint is read whole at both laptop sizes: it ends before the clear button beside it.
void TestWindowLayout::queryHintWhole() {
  for (const QSize screen : laptopScreens) {
    auto w = fixture->makeWindow();
    showAt(*w, screen);
    const QLineEdit *field = w->queryField()->txt_Sorgu;
    QVERIFY(field->isVisible());
    const QString hint = field->placeholderText();
    QVERIFY2(hint.contains(QStringLiteral(".il ==")), qPrintable(hint));
    // Starts at the field's inner right edge and moves left to the leftmost tool button inside the
    // field. Without a button the whole inner width counts.
    int right = field->contentsRect().right();
    for (const QToolButton *button : field->findChildren<QToolButton *>())
      right = std::min(right, button->geometry().left());
    const int frame = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field);
    // What is left for text after the margins on the left: with right at 300, contents and text
    // margin at 0 and a frame of 1, the hint may take 300 - 0 - 0 - 1 - 2 = 297 px.
    const int room = right - field->contentsRect().left() - field->textMargins().left() - frame - 2;
    QVERIFY2(field->fontMetrics().horizontalAdvance(hint) <= room,
             qPrintable(QStringLiteral("%1x%2: %3 > %4")
                            .arg(screen.width())
                            .arg(screen.height())
                            .arg(field->fontMetrics().horizontalAdvance(hint))
                            .arg(room)));
    QVERIFY2(field->toolTip().contains(QStringLiteral("Enter: çalıştır, Esc: durdur, ↓: son sorgular")),
             qPrintable(field->toolTip()));
  }
}

void TestWindowLayout::treeGrowsWithWindow() {
  auto w = fixture->makeWindow();
  showAt(*w, {1280, 720});
  // Widths at 1280 are the baseline. Of the 640 px added below, the tree must get more than 100
  // and the panes more than 300; how the rest is shared is left open.
  const int narrow = w->lsv_Servisler->width();
  const int panes = w->tab_Genel->width();
  w->resize(1920, 1080);
  QCoreApplication::processEvents();
  // Both sides get a share of the extra width, the tree enough for a long template name at 14 pt.
  QVERIFY2(w->lsv_Servisler->width() > narrow + 100, qPrintable(QString::number(w->lsv_Servisler->width())));
  QVERIFY(w->tab_Genel->width() > panes + 300);
  const QFontMetrics metrics(w->lsv_Servisler->font());
  QCOMPARE(w->lsv_Servisler->font().pointSize(), 14);
  // Two indentation steps come off before the name: at 20 px each, a 400 px name needs a viewport
  // of 440 px. The viewport is measured because it leaves out frame and scroll bar.
  const int indent = 2 * w->lsv_Servisler->indentation();
  QVERIFY(w->lsv_Servisler->viewport()->width() >=
          indent + metrics.horizontalAdvance(QStringLiteral("sis_yetkili_firma_donem_sube_depo.json")));
}

void TestWindowLayout::panesLineUp() {
  for (const QSize screen : laptopScreens) {
    auto w = fixture->makeWindow();
    showAt(*w, screen);
    // A filled reply summary is part of the check: if its label grew taller with the text, the
    // reply side would no longer line up with the input side.
    w->lbl_ResponseBilgi->setText(QStringLiteral("50 sonuç bulundu. 0.4050 saniye sürdü. 14.39 Kilobyte."));
    QCoreApplication::processEvents();
    // Both edges are taken in window coordinates, because y() counts from each control's own
    // parent and could not be compared across the two sides.
    const auto top = [&](const QWidget *control) { return control->mapTo(w.get(), QPoint(0, 0)).y(); };
    const auto bottom = [&](const QWidget *control) { return top(control) + control->height(); };
    QCOMPARE(top(w->txe_Input), top(w->txe_Response));
    QCOMPARE(bottom(w->txe_Input), bottom(w->txe_Response));
    QCOMPARE(top(w->txt_InputAra), top(w->txt_ResponseAra));
    QCOMPARE(top(w->lbl_InputLineCharBilgi), top(w->lbl_ResponseLineCharBilgi));
  }
}

// The two lists run in parallel: texts[i] goes into names[i], so both need the same length. Labels
// in one row are filled together, which tests them while they compete for room.
void TestWindowLayout::labelsShowTypicalTextsWhole_data() {
  QTest::addColumn<QStringList>("names");
  QTest::addColumn<QStringList>("texts");
  QTest::newRow("status") << QStringList{"lbl_ServisBilgiDurum"}
                          << QStringList{"JSONLAR BAŞARILI ŞEKİLDE GÜNCELLENDİ."};
  QTest::newRow("cursors") << QStringList{"lbl_InputLineCharBilgi", "lbl_ResponseLineCharBilgi"}
                           << QStringList{"Satır : 1234, Sütun : 120 Karakter : 123456",
                                          "Satır : 346000, Sütun : 120 Karakter : 15000000"};
  QTest::newRow("large reply") << QStringList{"lbl_ResponseLineCharBilgi", "lbl_ResponseBilgi"}
                               << QStringList{"Satır : 346000, Sütun : 120 Karakter : 15000000",
                                              "20000 sonuç bulundu. 1.3456 saniye sürdü. 15123.45 Kilobyte."};
}

void TestWindowLayout::labelsShowTypicalTextsWhole() {
  QFETCH(QStringList, names);
  QFETCH(QStringList, texts);
  for (const QSize screen : laptopScreens) {
    auto w = fixture->makeWindow();
    showAt(*w, screen);
    QList<ElidingLabel *> labels;
    for (qsizetype i = 0; i < names.size(); ++i) {
      labels << w->findChild<ElidingLabel *>(names[i]);
      QVERIFY(labels.last() != nullptr);
      labels.last()->setText(texts[i]);
    }
    // All texts are set before the layout runs and before any label is checked, as a later text
    // can still take width from an earlier label.
    QCoreApplication::processEvents();
    for (const ElidingLabel *label : labels)
      QVERIFY2(
          !label->isElided(),
          qPrintable(
              QStringLiteral("%1 at %2 px: %3").arg(label->objectName()).arg(label->width()).arg(label->shownText())));
  }
}

void TestWindowLayout::templatePathKeepsFileName() {
  const QString path = QStringLiteral("sis/sis_yetki/sis_yetkili_firma_donem_sube_depo.json");
  for (const QSize screen : laptopScreens) {
    auto w = fixture->makeWindow();
    showAt(*w, screen);
    w->lbl_ServisYolu->setText(path);
    QCoreApplication::processEvents();
    auto *label = qobject_cast<ElidingLabel *>(w->lbl_ServisYolu);
    QVERIFY(label != nullptr);
    // The folders at the front may be elided, but the slash and the whole file name must stay. A
    // path that fits uncut passes as well.
    QVERIFY2(label->shownText().endsWith(QStringLiteral("/sis_yetkili_firma_donem_sube_depo.json")),
             qPrintable(label->shownText()));
  }
}

void TestWindowLayout::statusTakesWhatItNeeds() {
  auto w = fixture->makeWindow();
  showAt(*w, {1366, 768});
  w->setStatus(QStringLiteral("KULLANICI GİRİŞİ YAPILDI."), WsTest::StatusColour::Green);
  QCoreApplication::processEvents();
  auto *status = qobject_cast<ElidingLabel *>(w->lbl_ServisBilgiDurum);
  QVERIFY(status != nullptr);
  QCOMPARE(status->text(), QStringLiteral("KULLANICI GİRİŞİ YAPILDI."));
  QCOMPARE(status->styleSheet(), QStringLiteral("color: green"));
  QVERIFY(!status->isElided());
  // Equal, not just wide enough: a short status must not hold more width than its text needs.
  QCOMPARE(status->width(), status->sizeHint().width());
  // An uncut label offers no tooltip; longStatusElided() checks the opposite case, where the tip
  // gives the full text.
  QCOMPARE(toolTipShownFor(status), QString());
}

void TestWindowLayout::longStatusElided() {
  auto w = fixture->makeWindow();
  showAt(*w, {1280, 720});
  const QString description = QStringLiteral("Sunucuya bağlanılamadı: ") + QString(300, u'ş');
  w->setStatus(description, WsTest::StatusColour::Red);
  QCoreApplication::processEvents();
  auto *status = qobject_cast<ElidingLabel *>(w->lbl_ServisBilgiDurum);
  // text() keeps the whole description while shownText() is the cut form, ending in the ellipsis
  // U+2026.
  QCOMPARE(status->text(), description);
  QCOMPARE(status->styleSheet(), QStringLiteral("color: red"));
  QVERIFY(status->isElided());
  QVERIFY(status->shownText().startsWith(QStringLiteral("Sunucuya")));
  QVERIFY(status->shownText().endsWith(QChar(0x2026)));
  QVERIFY(status->fontMetrics().horizontalAdvance(status->shownText()) <= status->contentsRect().width());
  // The buttons keep their places beside a long status.
  QVERIFY(w->btn_Kapat->width() >= w->btn_Kapat->minimumSizeHint().width());
  QVERIFY(w->rect().contains(QRect(w->btn_Kapat->mapTo(w.get(), QPoint(0, 0)), w->btn_Kapat->size())));
  QCOMPARE(toolTipShownFor(status), description);
  // The tip is shared by the application, so it is taken down before a later toolTipShownFor()
  // could read it.
  QToolTip::hideText();
}

// Entries 8 and 14 are applied as they are, while 30 must come out as 22, so the size applied to
// the panes has an upper bound.
void TestWindowLayout::paneFonts_data() {
  QTest::addColumn<QString>("entry");
  QTest::addColumn<int>("applied");
  QTest::newRow("14") << "14" << 14;
  QTest::newRow("8") << "8" << 8;
  QTest::newRow("30") << "30" << 22;
}

void TestWindowLayout::paneFonts() {
  QFETCH(QString, entry);
  QFETCH(int, applied);
  auto w = fixture->makeWindow();
  // Taken before the size changes, to show at the end that the code pane does not follow the font
  // box.
  const QFont codeFont = w->txe_Code->font();
  // setCurrentText() on a box that is not editable ignores a text missing from its list, so the
  // entry is added first.
  if (w->cmb_Font->findText(entry) < 0)
    w->cmb_Font->addItem(entry);
  w->cmb_Font->setCurrentText(entry);
  for (QWidget *pane : {static_cast<QWidget *>(w->txe_Input), static_cast<QWidget *>(w->txe_Response)}) {
    QCOMPARE(pane->font().pointSize(), applied);
    // What the reply layout needs: narrow and wide letters take the same room.
    const QFontMetrics metrics(pane->font());
    QCOMPARE(metrics.horizontalAdvance(QStringLiteral("iiiiii")), metrics.horizontalAdvance(QStringLiteral("WWWWWW")));
    // Turkish letters are measured apart from the plain ones: a font without them borrows glyphs
    // from another font, whose widths may differ.
    QCOMPARE(metrics.horizontalAdvance(QStringLiteral("ğüşİıç")), metrics.horizontalAdvance(QStringLiteral("WWWWWW")));
  }
  // The tree follows the chosen size but keeps the application's font family; only the two panes
  // need letters of equal width.
  QCOMPARE(w->lsv_Servisler->font().family(), QFont().family());
  QCOMPARE(w->lsv_Servisler->font().pointSize(), applied);
  QCOMPARE(w->txe_Code->font(), codeFont);
}

// Beside the program lies a 200x100 image, which scaled by 0.35 gives 70x35; the working folder's
// 100x200 image gives 35x70. An empty QSize stands for no logo at all.
void TestWindowLayout::logoFromAnyWorkingFolder_data() {
  QTest::addColumn<bool>("besideProgram");
  QTest::addColumn<bool>("inWorkingFolder");
  QTest::addColumn<QString>("found"); // "app", "cwd" or empty
  QTest::addColumn<QSize>("shown");
  // The two images differ in shape, so the logo tells which one was taken (scaled into 70 x 70).
  QTest::newRow("beside the program") << true << false << "app" << QSize(70, 35);
  QTest::newRow("in the working folder") << false << true << "cwd" << QSize(35, 70);
  QTest::newRow("both: beside the program wins") << true << true << "app" << QSize(70, 35);
  QTest::newRow("nowhere") << false << false << "" << QSize();
}

void TestWindowLayout::logoFromAnyWorkingFolder() {
  QFETCH(bool, besideProgram);
  QFETCH(bool, inWorkingFolder);
  QFETCH(QString, found);
  QFETCH(QSize, shown);
  QTemporaryDir workingFolder;
  const QString appImage = fixture->appDir() + QStringLiteral("/orv_ws.png");
  const QString cwdImage = workingFolder.path() + QStringLiteral("/orv_ws.png");
  if (besideProgram)
    QVERIFY(sizedImage(200, 100).save(appImage));
  if (inWorkingFolder)
    QVERIFY(sizedImage(100, 200).save(cwdImage));
  QString file;
  QPixmap logo;
  {
    // The block keeps the changed folder only while the window is made and asked for its logo. The
    // old folder is back before workingFolder is deleted; file and logo are declared outside to
    // outlive the window.
    const WorkingFolder elsewhere(workingFolder.path());
    QCOMPARE(QDir::currentPath(), workingFolder.path());
    auto w = fixture->makeWindow();
    file = w->logoFile();
    logo = w->lbl_Logo->pixmap();
  }

  const QString expected = found == "app" ? appImage : found == "cwd" ? cwdImage : QString();
  // Canonical paths, so that a symbolic link in the temporary folder's path makes no difference.
  QCOMPARE(QFileInfo(file).canonicalFilePath(), QFileInfo(expected).canonicalFilePath());
  // Needed besides the path comparison: canonicalFilePath() is empty for a file that does not
  // exist, so a wrong name would otherwise equal the empty path expected in the "nowhere" row.
  QCOMPARE(file.isEmpty(), expected.isEmpty());
  QCOMPARE(logo.isNull(), shown.isEmpty());
  if (!shown.isEmpty())
    QCOMPARE(logo.size(), shown);
}

QTEST_MAIN(TestWindowLayout)
#include "test_window_layout.moc"
