// The window: members, construction in its fixed order, signal wiring and closing.
#include "app/wstest.h"
#include "app/profiles/profilebarsetup.h"

#include "app/connectionform/connectionform.h"
#include "app/feedback/dialogs.h"
#include "app/search/panesearch.h"
#include "app/table/replyswitch.h"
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
    : QWidget(nullptr), _tmpZipFileName(QDir(QDir::tempPath()).filePath(QStringLiteral("_ORV_JSON_tmpZip.zip"))),
      _jsonFilesPath(QStringLiteral("json_files")),
      configFileName(QDir(QDir::homePath()).filePath(QStringLiteral(".orvwstester.conf"))) {
  _ui.setupUi(this);
  _connectionForm = new ConnectionForm({_ui.txt_Adres, _ui.txt_KullaniciAdi, _ui.txt_Sifre, _ui.txt_FirmaKodu,
                                        _ui.txt_DonemKodu, _ui.cmb_Lang, _ui.txt_ApiKey},
                                       this);
  shareWidth();
  alignPaneFooters();
  // The form lists the first sample languages; the ones added since follow them.
  for (const std::string_view language : kSampleLanguages)
    if (_ui.cmb_Dil->findText(QString::fromUtf8(language.data(), qsizetype(language.size()))) < 0)
      _ui.cmb_Dil->addItem(QString::fromUtf8(language.data(), qsizetype(language.size())));
  applyTreeViewSettings();
  setUpSearch();
  connectSignals();
  _ui.txt_InputAra->installEventFilter(this);
  _ui.txt_ResponseAra->installEventFilter(this);
  txe_Input_cursorPositionChanged();
  txe_Response_cursorPositionChanged();
  // Plain-text paste into txe_Input comes with its class (InputEdit).

  const QPixmap logo(logoFile());
  if (!logo.isNull())
    _ui.lbl_Logo->setPixmap(logo.scaled(70, 70, Qt::KeepAspectRatio, Qt::SmoothTransformation));

  splash = createSplash();
  findAllServices();
  _kelimeAriyor = false;
  txe_Response_highlighter = new PgSqlHighlighter(_ui.txe_Response->document());
  txe_Input_highlighter = new PgSqlHighlighter(_ui.txe_Input->document());
  _inputSearch->setHighlighter(txe_Input_highlighter);
  _responseSearch->setHighlighter(txe_Response_highlighter);
  setUpReplyView();
  loadSettings();
  fontuAyarla();
  setUpHistoryPage();
  setUpReplyTable(*this, _ui);
  setUpQueryField();
  _profileBar = setUpProfileBar(*this, _ui);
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
  _ui.spl_Ana->setSizes({1000, 3000});        // catalogue : request and reply
  _ui.spl_IstekCevap->setSizes({2000, 3000}); // request : reply
}

void WsTest::alignPaneFooters() {
  // Under its cursor label the reply pane has the statistics line; the request pane keeps the same
  // room there, so that both editors end, and both search rows sit, at one height.
  const int footer = _ui.lbl_ResponseLineCharBilgi->sizeHint().height() + qMax(0, _ui.vbox_Response->spacing()) +
                     _ui.lbl_ResponseBilgi->sizeHint().height();
  _ui.lbl_InputLineCharBilgi->setMinimumHeight(footer);
}

void WsTest::applyTreeViewSettings() {
  _ui.lsv_Servisler->setColumnCount(1);
  _ui.lsv_Servisler->setLineWidth(1);
  _ui.lsv_Servisler->setUniformRowHeights(true);
  _ui.lsv_Servisler->setRootIsDecorated(true);
  _ui.lsv_Servisler->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  _ui.lsv_Servisler->header()->setDefaultAlignment(Qt::AlignLeft);
  _ui.lsv_Servisler->header()->setStretchLastSection(false);
  _ui.lsv_Servisler->header()->setSectionResizeMode(0, QHeaderView::Interactive);
}

void WsTest::connectSignals() {
  connect(_ui.btn_Baglanti, &QPushButton::clicked, this, &WsTest::btn_Baglanti_clicked);
  connect(_ui.btn_Calistir, &QPushButton::clicked, this, &WsTest::btn_Calistir_clicked);
  connect(_ui.btn_Kapat, &QPushButton::clicked, this, &WsTest::btn_Kapat_clicked);
  connect(_ui.btn_InputToFile, &QPushButton::clicked, this, &WsTest::btn_InputToFile_clicked);
  connect(_ui.btn_ParametreKaydet, &QPushButton::clicked, this, &WsTest::btn_ParametreKaydet_clicked);
  connect(_ui.btn_ServisLinki, &QPushButton::clicked, this, &WsTest::btn_ServisLinki_clicked);
  connect(_ui.cmb_Font, &QComboBox::currentIndexChanged, this, &WsTest::fontuAyarla);
  connect(_ui.lsv_Servisler, &QTreeWidget::itemSelectionChanged, this, &WsTest::lsv_Servisler_clicked);
  connect(_ui.lsv_Servisler, &QTreeWidget::currentItemChanged, this, &WsTest::currentItemChanged);
  connect(_ui.lsv_Servisler, &QTreeWidget::itemExpanded, this, &WsTest::fitTreeColumn);
  connect(_ui.txt_Ara, &QLineEdit::textChanged, this, &WsTest::txt_Ara_changed);
  connect(_ui.txt_Ara, &QLineEdit::selectionChanged, this, &WsTest::txt_Ara_selected);
  connect(_ui.txt_ResponseAra, &QLineEdit::textChanged, this, &WsTest::txt_ResponseAra_changed);
  connect(_ui.txt_InputAra, &QLineEdit::textChanged, this, &WsTest::txt_InputAra_changed);
  connect(_ui.tab_Genel, &QTabWidget::currentChanged, this, &WsTest::tab_Genel_changed);
  connect(_ui.btn_Login, &QPushButton::clicked, this, &WsTest::btn_Login_clicked);
  connect(_ui.txe_Input, &QPlainTextEdit::cursorPositionChanged, this, &WsTest::txe_Input_cursorPositionChanged);
  connect(_ui.txe_Response, &QPlainTextEdit::cursorPositionChanged, this, &WsTest::txe_Response_cursorPositionChanged);
  connect(_ui.txe_Input, &QPlainTextEdit::textChanged, this, &WsTest::txe_Input_changed);
  connect(_ui.txe_Response, &QPlainTextEdit::textChanged, this, &WsTest::txe_Response_changed);
  connect(_ui.btn_Logout, &QPushButton::clicked, this, &WsTest::btn_Logout_clicked);
  connect(_ui.btn_JsonGuncelle, &QPushButton::clicked, this, &WsTest::btn_JsonGuncelle_clicked);
  connect(_ui.cmb_Dil, &QComboBox::activated, this, &WsTest::cmb_Dil_activated);
  connect(_ui.btn_InputOnceki, &QPushButton::clicked, this, &WsTest::btn_InputOnceki_clicked);
  connect(_ui.btn_InputSonraki, &QPushButton::clicked, this, &WsTest::btn_InputSonraki_clicked);
  connect(_ui.btn_ResponseOnceki, &QPushButton::clicked, this, &WsTest::btn_ResponseOnceki_clicked);
  connect(_ui.btn_ResponseSonraki, &QPushButton::clicked, this, &WsTest::btn_ResponseSonraki_clicked);
  connect(_ui.btn_YetkiliFirmaDonemler, &QPushButton::clicked, this, &WsTest::btn_YetkiliFirmaDonemler_clicked);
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
