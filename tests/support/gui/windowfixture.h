#pragma once

#include "tests/support/core/testfolders.h"
#include "tests/support/gui/windowundertest.h"

#include <QByteArray>

#include <memory>

// The temporary folders of one window test, made the window's application folder and HOME, with the
// dialog seam answering instead of showing boxes.
class WindowFixture : public TestFolders {
public:
  WindowFixture();
  ~WindowFixture();
  WindowFixture(const WindowFixture &) = delete;
  WindowFixture &operator=(const WindowFixture &) = delete;

  // Builds a fresh window over the fixture (answers of the dialog seam cleared).
  std::unique_ptr<WindowUnderTest> makeWindow();

private:
  QByteArray oldHome;
};

// The offscreen platform warns each time a shown window's size limits change; drops that warning
// (and only that one) from the test output.
void dropOffscreenSizeHintWarnings();
