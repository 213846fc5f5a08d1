#pragma once

#include "history/historystore.h"
#include "ui_wstest.h"

#include "app/feedback/statuscolour.h"
#include "app/replyview/panetext.h"
#include "app/shownreply.h"
#include "settings/storedsettings.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>
#include <string>

class ConnectionForm;
struct PasswordAnswer;
class HistoryPage;
class LargeReplyView;
class PaneSearch;
class QueryField;
class ProfileBar;
class ReplyPane;
class QSplashScreen;
class QTreeWidgetItem;
class PgSqlHighlighter;
struct HttpReply;

// The program's only window. It owns all state of the run; its handlers read the controls, call
// the core and write the results back. The handlers are spread over app/wstest_*.cpp by concern.
// The form's widgets are its own: others reach them by object name (findChild) or through the
// components below, which are given the widgets they work on.
class WsTest : public QWidget {
  Q_OBJECT

public:
  WsTest();
  ~WsTest() override;

  // Folder of the executable, without a trailing separator. Tests point it elsewhere.
  QString getAppDir() const;
  static void setAppDirOverride(const QString &dir);
  // The template folder: json_files in the application directory, or, for a program installed with
  // its templates under share/, the user's own copy of them in userDataFolder() (made on first use).
  QString catalogueFolder() const;
  // The user's data folder of this program ($XDG_DATA_HOME/OrvWSTester on Linux).
  static QString userDataFolder();
  // orv_ws.png beside the executable (or in the installed data folder), else in the working folder;
  // empty when none holds it. A
  // desktop launcher starts the program in the home folder, so the working folder alone is not enough.
  // Both the window icon and the logo come from it.
  QString logoFile() const;
  // The request editor's text as the template file holds it: what is written back, run and sampled.
  QString requestText() const;

  // --- window (wstest.cpp) ---
  bool showExitDialog();

  // --- catalogue and templates (wstest_catalogue.cpp) ---
  void findAllServices(const QString &serviceName = QString());
  void createDataTree(const QStringList &jsonList);
  void servisLinkiAc();
  // The address servisLinkiAc opens; split out so it can be checked without a browser.
  QString currentDocumentationUrl() const;
  // The templates found: a leaf's name to its path under the template folder.
  const QMap<QString, QString> &catalogue() const { return jsonFileDict; }
  // Forgets one template, leaving its leaf in the tree (a leaf the catalogue does not know).
  void dropFromCatalogue(const QString &leaf) { jsonFileDict.remove(leaf); }

  // --- feedback (wstest_feedback.cpp) ---
  void splashMessage(const QString &message);
  // The window the confirmations are shown in; none on Windows, and none after dropSplash.
  QSplashScreen *splashScreen() const { return splash; }
  // No confirmations from now on, as on Windows (their half second is left out of a timing).
  void dropSplash();
  void showWarningDialog(const QString &title, const QString &msg);
  bool showDialog();
  using StatusColour = ::StatusColour;
  void setStatus(const QString &text, StatusColour colour);
  QString getInputLineCharInfo() const;
  QString getResponseLineCharInfo() const;

  // --- session and request run (wstest_session.cpp) ---
  // The login exchange: the identifier, an empty text on refusal, nothing on failure. Throws WsCancelled
  // when the user cancelled the wait (the reply pane says so).
  std::optional<QString> getSessionId();
  // The session the runs use: none before a login and after a logout, an empty text after a refusal.
  const std::optional<QString> &sessionId() const { return _sessionId; }
  // Ends the session on the server of the fields. The session is forgotten unless the user cancelled
  // the wait; a failure goes to the reply pane when asked, else only to the log, so that the last reply
  // stays in view. The status line is the caller's.
  enum class LogoutOutcome { Confirmed, NotConfirmed, Failed, Cancelled };
  LogoutOutcome endSession(bool failureToReplyPane);
  // Takes a session opened elsewhere (by a test or a bench against the server) as the window's own.
  void setSessionId(std::optional<QString> id) { _sessionId = std::move(id); }

  // --- settings (wstest_settings.cpp) ---
  void loadSettings();
  // The settings file (~/.orvwstester.conf) and the font size the window applies.
  const QString &settingsFile() const { return configFileName; }
  int fontSize() const { return fontBoyu; }

  // --- search (wstest_search.cpp) ---
  // The search of each pane: its matches and its current one.
  PaneSearch *inputSearch() const { return _inputSearch; }
  PaneSearch *responseSearch() const { return _responseSearch; }
  // The pane that the index operations and the keys F11 and F12 act on; none until a search field has
  // had the focus or a previous or next button was pressed.
  PaneSearch *searchTarget() const { return searched; }
  void setSearchTarget(PaneSearch *pane) { searched = pane; }
  // The highlighter of the reply's text, which the reply's search colours through.
  PgSqlHighlighter *responseHighlighter() const { return txe_Response_highlighter; }
  // Whether a pane's matches are being coloured; a search asked for meanwhile is not run again.
  bool searchRunning() const { return _kelimeAriyor; }
  void setSearchRunning(bool running) { _kelimeAriyor = running; }
  // The current match of the searched pane (of the reply pane while none is).
  int getIndexOfSearch() const;
  void setIndexOfSearch(int index);
  void incIndexOfSearch();
  void decIndexOfSearch();

  // --- samples (wstest_samples.cpp) ---
  void ornekKullanimGoster();

  // --- template set update (wstest_update.cpp) ---
  // Both throw std::runtime_error with a one-line description on failure. The download runs while the
  // window waits, cancelled by Escape or btn_Iptal (WsCancelled, a runtime_error too).
  void serverdanJsonlariGetir(const QString &serverPath, const QString &outputFileName);
  QString unZipFiles(const QString &kaynak, const QString &hedef);
  // Where the template set is downloaded from (the connection setting "sablonarsivi", else the
  // build's address), and the temporary file it is downloaded to. Setting it sets the connection's.
  QString templateArchiveUrl() const;
  void setTemplateArchiveUrl(const QString &url);
  void setTemplateDownloadFile(const QString &file) { _tmpZipFileName = file; }

  // --- run history (wstest_history.cpp) ---
  // Records the run begun here when the returned note goes out of scope, after the reply is shown:
  // the exchange and a failure shown in the reply pane fill it in meanwhile.
  class HistoryNote {
  public:
    explicit HistoryNote(WsTest *window) : window_(window) {}
    HistoryNote(const HistoryNote &) = delete;
    HistoryNote &operator=(const HistoryNote &) = delete;
    ~HistoryNote();

  private:
    WsTest *window_;
  };
  [[nodiscard]] HistoryNote noteRunForHistory(const QString &service, const std::string &endpoint,
                                              const std::string &body, const std::string &sessionId);
  HistoryPage *historyPage() const { return _historyPage; }

  // --- server profiles (app/profiles/) ---
  ProfileBar *profileBar() const { return _profileBar; }

  // --- the connection fields and settings (app/connectionform/) ---
  ConnectionForm &connectionForm() const { return *_connectionForm; }

  // --- the reply pane over txe_Response (wstest_reply.cpp) ---
  ReplyPane *replyPane() const { return _replyPane; }
  // The last reply read from the server; empty while a run is under way and after a failure.
  std::shared_ptr<const ShownReply> shownReply() const;
  // Whether the pane's large-reply view (lrv_Response) shows the reply in place of txe_Response.
  bool largeReplyShown() const;
  // The pane's large-reply view and its query field.
  LargeReplyView *responseView() const { return _responseView; }
  QueryField *queryField() const { return _queryField; }
  // From this size on a reply with a long list of records is laid out in parts (lowered by tests).
  std::size_t inPartsBytes() const { return _inPartsBytes; }
  void setInPartsBytes(std::size_t bytes) { _inPartsBytes = bytes; }

  // --- update hooks (wstest_hooks.cpp) ---
  Q_INVOKABLE void macCheckForUpdates();

public slots:
  void btn_Kapat_clicked();
  void txt_Ara_changed();
  void txt_Ara_selected();
  void currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
  void lsv_Servisler_clicked();
  void btn_InputToFile_clicked();
  void btn_ServisLinki_clicked();
  void fontuAyarla();
  void txe_Input_cursorPositionChanged();
  void txe_Response_cursorPositionChanged();
  void btn_Login_clicked();
  void btn_Logout_clicked();
  void btn_Calistir_clicked();
  void btn_YetkiliFirmaDonemler_clicked();
  void btn_ParametreKaydet_clicked();
  void btn_Baglanti_clicked();
  void txe_Input_changed();
  void txe_Response_changed();
  void txt_InputAra_changed();
  void txt_ResponseAra_changed();
  void inputIcindeAra();
  void responseIcindeAra();
  void btn_InputOnceki_clicked();
  void btn_InputSonraki_clicked();
  void btn_ResponseOnceki_clicked();
  void btn_ResponseSonraki_clicked();
  void tab_Genel_changed();
  void cmb_Dil_activated();
  void btn_JsonGuncelle_clicked();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  // Closing from the window frame (or the system) with an unsaved template edit asks first.
  void closeEvent(QCloseEvent *event) override;

private:
  Ui_WsTest _ui; // the form: its widgets are children of the window, which deletes them
  // State of the run.
  QString _tmpZipFileName;
  QString _jsonFilesPath;
  std::optional<QString> _sessionId;
  QMap<QString, QString> jsonFileDict;
  QString configFileName;
  QSplashScreen *splash = nullptr;
  bool _kelimeAriyor = false;
  PgSqlHighlighter *txe_Response_highlighter = nullptr;
  PgSqlHighlighter *txe_Input_highlighter = nullptr;
  int fontBoyu = 14;
  PaneSearch *_inputSearch = nullptr;
  PaneSearch *_responseSearch = nullptr;
  PaneSearch *searched = nullptr;
  HistoryPage *_historyPage = nullptr;
  ProfileBar *_profileBar = nullptr;
  ReplyPane *_replyPane = nullptr;
  LargeReplyView *_responseView = nullptr;
  QueryField *_queryField = nullptr;
  std::size_t _inPartsBytes = kInPartsBytes;

  ConnectionForm *_connectionForm = nullptr;
  // From this size on a laid-out reply goes to the large-reply view (the connection's setting).
  std::size_t largeReplyBytes() const;
  void shareWidth();
  void fitToScreen();
  void alignPaneFooters();
  void applyTreeViewSettings();
  void connectSignals();
  QTreeWidgetItem *currentServiceLeaf() const;
  void fitTreeColumn();
  bool hasUnsavedEdits() const;
  bool settleUnsavedEdits();
  void reselectLoadedTemplate();
  bool writeTemplate(const QString &relativePath);
  bool writeLoadedTemplate();

  // --- session and request run: private helpers ---
  // The failure's Turkish text into the reply pane, drawn at once, and its English description on standard error.
  void showFailureInResponse(const std::exception &failure, const char *step);
  void showFailureText(const QString &text);
  void offerLoginAfterSessionEnd();

  // --- the reply pane (wstest_reply.cpp) ---
  void setUpReplyView();
  void setUpQueryField();

  // One POST on a worker thread while the window waits with waitText in the status line; Escape and
  // btn_Iptal cancel it (WsCancelled). A reply that comes is given to the history at once unless
  // `replyToHistoryLater` (then noteShownReply or noteReplyBytes give it); a refused one always is.
  HttpReply exchange(const std::string &address, const std::string &body, const QString &waitText,
                     bool replyToHistoryLater = false);

  // --- run history: private helpers ---
  void setUpHistoryPage();
  // `body` is the history's own copy of the reply's body.
  void noteExchange(const HttpReply &reply, double seconds, std::string body);
  // The reply of the run being noted, as the pane shows it: its bytes and tree are shared, not copied.
  void noteShownReply(const std::shared_ptr<const ShownReply> &shown);
  void noteReplyBytes(std::string body);
  void noteFailure(const std::exception &failure);
  std::unique_ptr<RunFacts> _historyNote; // the run being noted, between noteRunForHistory and its end

  // --- settings: private helpers ---
  // The password and the key's passphrase of the start, asked without holding the window: a keyring
  // may be waiting to be unlocked. Each fills its field when it comes, unless the user has meanwhile
  // typed one (or, for the password, another user name).
  void askStoredPassword(const QString &userName);
  void takeStoredPassword(const QString &userName, const PasswordAnswer &answer);
  void askStoredPassphrase();

  // --- search: private helpers ---
  void setUpSearch();
  PaneSearch &searchedPane() const;
  // A previous or next button of one pane.
  void stepIn(PaneSearch *pane, bool forward);

  // --- catalogue: private helpers ---
  // The template as last loaded: the editor's text then, and the file's bytes after the line-end rule.
  struct LoadedTemplate {
    QString name;         // its leaf's text; empty when no template is loaded
    QString relativePath; // as jsonFileDict gave it
    QString text;
    QByteArray bytes;
  };
  LoadedTemplate _loadedTemplate;
  // The close button has asked already; the close that follows asks nothing more.
  bool _closeSettled = false;

  // --- samples: private helpers ---

  // --- template set update: private helpers ---
};

// True for a tree item whose text ends with ".json": only those stand for a template file.
bool isServiceLeaf(const QTreeWidgetItem *item);
