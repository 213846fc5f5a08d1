#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <iostream>
#include <memory>
#include <sstream>

class WsTest;

// A temporary application folder (with json_files) and a temporary HOME for one window test.
class WindowFixture {
public:
  WindowFixture();
  ~WindowFixture();

  // Writes a template at json_files/<relativePath> (folders created as needed).
  void addTemplate(const QString &relativePath, const QByteArray &content = "{}\n");
  // Copies the shipped catalogue (json_files of the source tree) into the fixture's json_files.
  void copyShippedCatalogue();
  QString appDir() const;
  QString catalogueDir() const;
  QString homeDir() const;
  // Builds a fresh window over the fixture (answers of the dialog seam cleared).
  std::unique_ptr<WsTest> makeWindow();

private:
  QTemporaryDir app;
  QTemporaryDir home;
  QByteArray oldHome;
};

// Standard error, captured for the life of the object.
class CerrCapture {
public:
  CerrCapture() : old(std::cerr.rdbuf(captured.rdbuf())) {}
  ~CerrCapture() { std::cerr.rdbuf(old); }
  QString text() const { return QString::fromStdString(captured.str()); }

private:
  std::ostringstream captured;
  std::streambuf *old;
};

// The offscreen platform warns each time a shown window's size limits change; drops that warning
// (and only that one) from the test output.
void dropOffscreenSizeHintWarnings();

// Reads a whole file; an empty array when it cannot be read.
QByteArray readFileBytes(const QString &path);
