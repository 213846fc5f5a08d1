// The window: members, construction in its fixed order, signal wiring and closing.
#include "app/wstest.h"
#include "app/profiles/profilebarsetup.h"

#include "app/connectionform/connectionform.h"
#include "app/feedback/dialogs.h"
#include "app/search/panesearch.h"
#include "app/table/replyswitch.h"
#include "buildconfig.h"
#include "catalogue/datafolder.h"
#include "samples/samplecode.h"
#include "search/pgsqlhighlighter.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSplashScreen>

QSplashScreen *createSplash(); // wstest_feedback.cpp

namespace {
QString appDirOverride;
}

void WsTest::setAppDirOverride(const QString &dir) { appDirOverride = dir; }

QString WsTest::getAppDir() const {
  const QString dir = appDirOverride.isEmpty() ? QCoreApplication::applicationDirPath() : appDirOverride;
  return QDir::cleanPath(QDir(dir).absolutePath());
}

QString WsTest::logoFile() const {
  const QString name = QStringLiteral("orv_ws.png");
  const QString dataFolder =
      QString::fromStdU16String(shippedDataFolder(std::filesystem::path(getAppDir().toStdU16String())).u16string());
  for (const QString &folder : {getAppDir(), dataFolder, QDir::currentPath()}) {
    const QString path = QDir(folder).filePath(name);
    if (QFileInfo(path).isFile())
      return path;
  }
  return QString();
}

WsTest::WsTest()
    : QWidget(nullptr), _jsonFilesWebPath(QString::fromUtf8(buildconfig::templateArchiveUrl)),
      _tmpZipFileName(QDir(QDir::tempPath()).filePath(QStringLiteral("_ORV_JSON_tmpZip.zip"))),
      _jsonFilesPath(QStringLiteral("json_files")),
      configFileName(QDir(QDir::homePath()).filePath(QStringLiteral(".orvwstester.conf"))) {
  setupUi(this);
  _connectionForm = new ConnectionForm(
      {txt_Adres, txt_KullaniciAdi, txt_Sifre, txt_FirmaKodu, txt_DonemKodu, cmb_Lang, txt_ApiKey}, this);
  shareWidth();
  alignPaneFooters();
  // The form lists the first sample languages; the ones added since follow them.
  for (const std::string_view language : kSampleLanguages)
    if (cmb_Dil->findText(QString::fromUtf8(language.data(), qsizetype(language.size()))) < 0)
      cmb_Dil->addItem(QString::fromUtf8(language.data(), qsizetype(language.size())));
  applyTreeViewSettings();
  setUpSearch();
  connectSignals();
  txt_InputAra->installEventFilter(this);
  txt_ResponseAra->installEventFilter(this);
  txe_Input_cursorPositionChanged();
  txe_Response_cursorPositionChanged();
  // Plain-text paste into txe_Input comes with its class (InputEdit).

  const QPixmap logo(logoFile());
  if (!logo.isNull())
    lbl_Logo->setPixmap(logo.scaled(70, 70, Qt::KeepAspectRatio, Qt::SmoothTransformation));

  splash = createSplash();
  findAllServices();
  _kelimeAriyor = false;
  txe_Response_highlighter = new PgSqlHighlighter(txe_Response->document());
  txe_Input_highlighter = new PgSqlHighlighter(txe_Input->document());
  inputSearch->setHighlighter(txe_Input_highlighter);
  responseSearch->setHighlighter(txe_Response_highlighter);
  setUpReplyView();
  loadSettings();
  fontuAyarla();
  setUpHistoryPage();
  setUpReplyTable(*this);
  setUpQueryField();
  profileBar = setUpProfileBar(*this);
  fitToScreen();
}

// The window is shown maximised; without a window manager to do that it would open at the form's
// size, taller than a laptop screen. It never starts larger than the screen's free area.
void WsTest::fitToScreen() {
  if (const QScreen *shown = screen())
    resize(size().boundedTo(shown->availableGeometry().size()).expandedTo(minimumSizeHint()));
}

WsTest::~WsTest() { delete splash; }

void WsTest::shareWidth() {
  // Shares rather than pixels: each splitter hands out any window width in these proportions, so a
  // wider window also widens the tree. (A splitter raises a share below a pane's minimum to it.)
  spl_Ana->setSizes({1000, 3000});        // catalogue : request and reply
  spl_IstekCevap->setSizes({2000, 3000}); // request : reply
}

void WsTest::alignPaneFooters() {
  // Under its cursor label the reply pane has the statistics line; the request pane keeps the same
  // room there, so that both editors end, and both search rows sit, at one height.
  const int footer = lbl_ResponseLineCharBilgi->sizeHint().height() + qMax(0, vbox_Response->spacing()) +
                     lbl_ResponseBilgi->sizeHint().height();
  lbl_InputLineCharBilgi->setMinimumHeight(footer);
}

void WsTest::applyTreeViewSettings() {
  lsv_Servisler->setColumnCount(1);
  lsv_Servisler->setLineWidth(1);
  lsv_Servisler->setUniformRowHeights(true);
  lsv_Servisler->setRootIsDecorated(true);
  lsv_Servisler->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  lsv_Servisler->header()->setDefaultAlignment(Qt::AlignLeft);
  lsv_Servisler->header()->setStretchLastSection(false);
  lsv_Servisler->header()->setSectionResizeMode(0, QHeaderView::Interactive);
}

void WsTest::connectSignals() {
  connect(btn_Baglanti, &QPushButton::clicked, this, &WsTest::btn_Baglanti_clicked);
  connect(btn_Calistir, &QPushButton::clicked, this, &WsTest::btn_Calistir_clicked);
  connect(btn_Kapat, &QPushButton::clicked, this, &WsTest::btn_Kapat_clicked);
  connect(btn_InputToFile, &QPushButton::clicked, this, &WsTest::btn_InputToFile_clicked);
  connect(btn_ParametreKaydet, &QPushButton::clicked, this, &WsTest::btn_ParametreKaydet_clicked);
  connect(btn_ServisLinki, &QPushButton::clicked, this, &WsTest::btn_ServisLinki_clicked);
  connect(cmb_Font, &QComboBox::currentIndexChanged, this, &WsTest::fontuAyarla);
  connect(lsv_Servisler, &QTreeWidget::itemSelectionChanged, this, &WsTest::lsv_Servisler_clicked);
  connect(lsv_Servisler, &QTreeWidget::currentItemChanged, this, &WsTest::currentItemChanged);
  connect(lsv_Servisler, &QTreeWidget::itemExpanded, this, &WsTest::fitTreeColumn);
  connect(txt_Ara, &QLineEdit::textChanged, this, &WsTest::txt_Ara_changed);
  connect(txt_Ara, &QLineEdit::selectionChanged, this, &WsTest::txt_Ara_selected);
  connect(txt_ResponseAra, &QLineEdit::textChanged, this, &WsTest::txt_ResponseAra_changed);
  connect(txt_InputAra, &QLineEdit::textChanged, this, &WsTest::txt_InputAra_changed);
  connect(tab_Genel, &QTabWidget::currentChanged, this, &WsTest::tab_Genel_changed);
  connect(btn_Login, &QPushButton::clicked, this, &WsTest::btn_Login_clicked);
  connect(txe_Input, &QPlainTextEdit::cursorPositionChanged, this, &WsTest::txe_Input_cursorPositionChanged);
  connect(txe_Response, &QPlainTextEdit::cursorPositionChanged, this, &WsTest::txe_Response_cursorPositionChanged);
  connect(txe_Input, &QPlainTextEdit::textChanged, this, &WsTest::txe_Input_changed);
  connect(txe_Response, &QPlainTextEdit::textChanged, this, &WsTest::txe_Response_changed);
  connect(btn_Logout, &QPushButton::clicked, this, &WsTest::btn_Logout_clicked);
  connect(btn_JsonGuncelle, &QPushButton::clicked, this, &WsTest::btn_JsonGuncelle_clicked);
  connect(cmb_Dil, &QComboBox::activated, this, &WsTest::cmb_Dil_activated);
  connect(btn_InputOnceki, &QPushButton::clicked, this, &WsTest::btn_InputOnceki_clicked);
  connect(btn_InputSonraki, &QPushButton::clicked, this, &WsTest::btn_InputSonraki_clicked);
  connect(btn_ResponseOnceki, &QPushButton::clicked, this, &WsTest::btn_ResponseOnceki_clicked);
  connect(btn_ResponseSonraki, &QPushButton::clicked, this, &WsTest::btn_ResponseSonraki_clicked);
  connect(btn_YetkiliFirmaDonemler, &QPushButton::clicked, this, &WsTest::btn_YetkiliFirmaDonemler_clicked);
}

bool WsTest::showExitDialog() {
  return Dialogs::ask(QStringLiteral("Kapat"), QStringLiteral("Uygulama kapatılacaktır, devam etmek ister misiniz?"),
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

// With an unsaved template edit the three-way question of switching templates stands for the exit
// question: Kaydet and Kaydetme close, Vazgeç stays.
void WsTest::btn_Kapat_clicked() {
  if (hasUnsavedEdits() ? !settleUnsavedEdits() : !showExitDialog())
    return;
  _closeSettled = true;
  if (!close())
    _closeSettled = false;
}

void WsTest::closeEvent(QCloseEvent *event) {
  if (!_closeSettled && hasUnsavedEdits() && !settleUnsavedEdits()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}
