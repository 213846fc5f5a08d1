#include "app/query/queryfield.h"

#include "app/replyview/panetext.h"
#include "common/failure.h"
#include "query/jqmessages.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>

QueryField::QueryField(Target target, const QString &historyFile, QWidget *parent)
    : QWidget(parent), target_(std::move(target)), history_(std::filesystem::path(historyFile.toStdString())) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  txt_Sorgu = new QLineEdit(this);
  txt_Sorgu->setObjectName(QStringLiteral("txt_Sorgu"));
  // Short enough for the field at 1280 pixels; the keys are told in the tooltip.
  txt_Sorgu->setPlaceholderText(QStringLiteral("jq sorgusu, örn. .result[] | select(.il == \"Ankara\")"));
  txt_Sorgu->setClearButtonEnabled(true);
  txt_Sorgu->setToolTip(QStringLiteral("Son yanıt üzerinde çalışan jq programı. Sonuç, yanıt gibi düzenlenip "
                                       "yanıt alanında gösterilir; alan boşaltılınca yanıt geri gelir.\n"
                                       "Enter: çalıştır, Esc: durdur, ↓: son sorgular."));
  lbl_SorguMesaj = new QLabel(this);
  lbl_SorguMesaj->setObjectName(QStringLiteral("lbl_SorguMesaj"));
  lbl_SorguMesaj->setTextFormat(Qt::PlainText);
  lbl_SorguMesaj->setWordWrap(false);
  // Its line stays when empty, so that the pane under the field does not jump when a message comes.
  lbl_SorguMesaj->setMinimumHeight(lbl_SorguMesaj->fontMetrics().height());
  layout->addWidget(txt_Sorgu);
  layout->addWidget(lbl_SorguMesaj);

  offered_ = new QStringListModel(this);
  completer_ = new QCompleter(offered_, this);
  completer_->setCaseSensitivity(Qt::CaseSensitive);
  completer_->setFilterMode(Qt::MatchContains);
  completer_->setCompletionMode(QCompleter::PopupCompletion);
  txt_Sorgu->setCompleter(completer_);
  txt_Sorgu->installEventFilter(this);

  history_.load();
  connect(txt_Sorgu, &QLineEdit::returnPressed, this, &QueryField::runProgram);
  connect(txt_Sorgu, &QLineEdit::textChanged, this, &QueryField::textChanged);
}

bool QueryField::eventFilter(QObject *watched, QEvent *event) {
  // Down in the field opens the whole list of the service's programs, whatever is typed.
  if (watched == txt_Sorgu && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down && !completer_->popup()->isVisible() &&
      offered_->rowCount() > 0) {
    completer_->setCompletionPrefix(QString());
    completer_->complete();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void QueryField::say(const QString &text, Tone tone, const QString &detail) {
  lbl_SorguMesaj->setStyleSheet(tone == Tone::Error ? QStringLiteral("color: #c00000;") : QString());
  // One line: jq's messages may hold several.
  QString line = text;
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  lbl_SorguMesaj->setText(line);
  // jq's own words, when the line gives them in Turkish.
  lbl_SorguMesaj->setToolTip(detail.isEmpty() || detail == line ? line : line + QStringLiteral("\n\njq: ") + detail);
}

QuerySession &QueryField::sessionFor(const std::shared_ptr<const ShownReply> &reply, std::size_t memoryBytes) {
  if (!session_ || sessionReply_ != reply) {
    session_.reset();
    sessionReply_ = reply;
    session_ = std::make_unique<QuerySession>(reply->body, *reply->value);
    session_->start(memoryBytes);
  }
  return *session_;
}

void QueryField::textChanged(const QString &text) {
  if (!text.trimmed().isEmpty()) {
    // jq reads the reply while the program is being written. A large reply's numbers take a while
    // to look through: its session is made in the query's wait, which counts the seconds.
    if (const std::shared_ptr<const ShownReply> reply = target_.reply();
        reply && reply->value && reply->body.size() < kReadOnWorkerBytes)
      sessionFor(reply, limits.memoryBytes);
    return;
  }
  // jq's reading of a large reply takes several times its size: it goes with the program.
  session_.reset();
  sessionReply_.reset();
  say(QString(), Tone::Plain);
  if (showing_) {
    showing_ = false;
    target_.cleared();
  }
}

void QueryField::offerProgramsOf(const std::string &service) {
  QStringList programs;
  for (const std::string &p : history_.programs(service))
    programs << QString::fromStdString(p);
  offered_->setStringList(programs);
}

QStringList QueryField::offeredPrograms() const { return offered_->stringList(); }

void QueryField::replyChanged() {
  showing_ = false; // the pane has been rewritten with the new reply (or emptied)
  session_.reset();
  sessionReply_.reset();
  const std::shared_ptr<const ShownReply> reply = target_.reply();
  if (!reply) {
    say(QString(), Tone::Plain);
    return;
  }
  history_.load(); // the other field may have added to it
  offerProgramsOf(reply->service);
  // The program stays until the field is cleared: it applies to the new reply too, once the handler
  // that showed the reply is over.
  if (!txt_Sorgu->text().trimmed().isEmpty())
    QTimer::singleShot(0, this, [this] { runProgram(); });
}

void QueryField::runProgram() {
  const QString program = txt_Sorgu->text().trimmed();
  if (program.isEmpty())
    return;
  const std::shared_ptr<const ShownReply> reply = target_.reply();
  if (!reply || !(reply->value || reply->outline)) {
    say(QStringLiteral("Sorgulanacak bir yanıt yok: önce bir servis çalıştırın."), Tone::Error);
    return;
  }
  if (!reply->value && (!target_.readTree || !target_.readTree()))
    return; // stopped while the reply was read
  // The program is compiled where it runs, in the query's child: a compile error, or the refusal of a
  // program that names a module, comes back as the outcome and is said like any failure.
  const std::string text = program.toStdString();
  say(QString(), Tone::Plain);
  struct Answer {
    QueryOutcome outcome;
    std::string laidOut;
    std::shared_ptr<const WsValue> tree;
    std::size_t count = 0;
  };
  const QueryLimits queryLimits = limits;
  Answer answer = runWhileWaiting(target_.wait, [&](const std::atomic<bool> &cancel) {
    Answer a;
    a.outcome = sessionFor(reply, queryLimits.memoryBytes).run(text, queryLimits, &cancel);
    auto &results = a.outcome.results;
    try {
      a.laidOut = layOutResults(results);
      a.count = results.size();
      a.tree = std::make_shared<const WsValue>(results.size() == 1 ? std::move(results.front())
                                                                   : WsValue::list(std::move(results)));
    } catch (const WsFailure &failure) { // nested too deeply to lay out
      a.outcome.status = QueryStatus::Failed;
      a.outcome.message = failure.userText();
    }
    results.clear(); // their layout and their tree cross back
    return a;
  });
  const QueryOutcome &outcome = answer.outcome;
  if (outcome.status == QueryStatus::Ok || outcome.status == QueryStatus::RuntimeError) {
    target_.show(QString::fromStdString(answer.laidOut), std::move(answer.tree));
    showing_ = true;
    history_.load(); // another window may have added to it
    history_.remember(reply->service, text);
    offerProgramsOf(reply->service);
  } else if (showing_) {
    // The earlier program's results would read as this one's: the pane shows the reply again.
    showing_ = false;
    target_.cleared();
  }
  const QString note = QString::fromStdString(queryNumberUserNote(outcome));
  if (outcome.status == QueryStatus::Ok) {
    const QString count = answer.count == 0 ? QStringLiteral("Sorgu sonuç vermedi.")
                                            : QStringLiteral("Sorgu %1 sonuç verdi.").arg(answer.count);
    say(note.isEmpty() ? count : count + QLatin1Char(' ') + note, Tone::Plain);
  } else {
    const QString failure = QString::fromStdString(queryFailureUserText(outcome, text));
    say(note.isEmpty() ? failure : failure + QLatin1Char(' ') + note, Tone::Error,
        QString::fromStdString(jqMessagePlain(outcome.message)));
  }
}
