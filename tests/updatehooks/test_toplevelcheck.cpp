// The macOS updater's found-update handler: the interactive check reaches each top-level widget that offers it.
#include "app/wstest.h"
#include "update/qt/toplevelcheck.h"

#include <QElapsedTimer>
#include <QtTest>
#include <QWidget>

#include <memory>

namespace {
class CheckingWidget : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;
  Q_INVOKABLE void macCheckForUpdates() { ++calls; }
  int calls = 0;
};
} // namespace

class TestTopLevelCheck : public QObject {
  Q_OBJECT
private slots:
  void reachesOfferingTopLevelWidgetsLater();
  void skipsWidgetDeletedBeforeTheTimer();
  void windowOffersTheCheck();
};

void TestTopLevelCheck::reachesOfferingTopLevelWidgetsLater() {
  CheckingWidget first;
  CheckingWidget second;
  QWidget plain;
  auto *child = new CheckingWidget(&plain); // not top-level: never asked
  QElapsedTimer clock;
  clock.start();

  QCOMPARE(scheduleOnTopLevelWidgets("macCheckForUpdates", 100), 2);
  QCOMPARE(first.calls, 0); // deferred, not run in the handler itself

  QTRY_COMPARE(first.calls, 1);
  QTRY_COMPARE(second.calls, 1);
  QVERIFY2(clock.elapsed() >= 90, qPrintable(QString::number(clock.elapsed())));
  QTest::qWait(50);
  QCOMPARE(first.calls, 1);
  QCOMPARE(child->calls, 0);
}

void TestTopLevelCheck::skipsWidgetDeletedBeforeTheTimer() {
  CheckingWidget kept;
  auto gone = std::make_unique<CheckingWidget>();
  QCOMPARE(scheduleOnTopLevelWidgets("macCheckForUpdates", 20), 2);
  gone.reset();
  QTRY_COMPARE(kept.calls, 1);
}

// The scan finds the window only through its meta-object.
void TestTopLevelCheck::windowOffersTheCheck() {
  QVERIFY(WsTest::staticMetaObject.indexOfMethod("macCheckForUpdates()") >= 0);
}

QTEST_MAIN(TestTopLevelCheck)
#include "test_toplevelcheck.moc"
