// Shared main for tests that need a QApplication. Listing the tests (which the build does to
// register them) needs no display, so it runs without one.
#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing |= std::strcmp(argv[i], "--gtest_list_tests") == 0;
  // Each test process keeps its data, state and settings in a folder of its own: tests run side
  // by side never see each other's work journals as another running editor, and none touches
  // the user's own.
  QTemporaryDir home;
  if (home.isValid()) {
    for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      setenv(name, (home.path() + QLatin1Char('/') + QLatin1String(name)).toLocal8Bit().constData(), 1);
  }
  std::unique_ptr<QApplication> app;
  if (!listing) app = std::make_unique<QApplication>(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
