/*
 * Looks up the form's widgets by object name for the typed pointers of WindowUnderTest, and ends
 * the run through qFatal when a name or class does not fit.
 */
#include "tests/support/gui/windowundertest.h"

#include <QList>
#include <QMetaObject>
#include <QString>

#include <cstdlib>

QWidget *WindowUnderTest::formWidgetNamed(const char *name) const {
  const QList<QWidget *> found = findChildren<QWidget *>(QString::fromLatin1(name));
  // The search covers all levels below the window, so a name used twice anywhere in it is caught
  // too.
  if (found.size() != 1)
    qFatal("The window has %lld widgets named %s; the form has one.", static_cast<long long>(found.size()), name);
  return found.first();
}

void WindowUnderTest::failWrongClass(const char *name, const QWidget *widget) {
  qFatal("The window's widget %s is a %s, not of the class the form gives it.", name,
         widget->metaObject()->className());
  std::abort(); // not reached: qFatal ends the run, though MSVC is not told so
}
