#include "update/qt/toplevelcheck.h"

#include <QApplication>
#include <QByteArray>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>

int scheduleOnTopLevelWidgets(const char *member, int delayMs) {
  const QByteArray name(member);
  const QByteArray signature = name + "()";
  int scheduled = 0;
  for (QWidget *widget : QApplication::topLevelWidgets()) {
    if (widget->metaObject()->indexOfMethod(signature.constData()) < 0)
      continue;
    // The widget is the timer's context, so a widget gone by then is not called.
    QTimer::singleShot(delayMs, widget, [widget, name] { QMetaObject::invokeMethod(widget, name.constData()); });
    ++scheduled;
  }
  return scheduled;
}
