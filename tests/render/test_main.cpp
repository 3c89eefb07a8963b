#include <gtest/gtest.h>

#include <QApplication>
#include <cstring>
#include <memory>

// Pictures, image readers and GL widgets all want an application object. Listing the tests
// happens at build time without a display, so no application is made then.
int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing |= std::strcmp(argv[i], "--gtest_list_tests") == 0;
  std::unique_ptr<QApplication> app;
  if (!listing) app = std::make_unique<QApplication>(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
