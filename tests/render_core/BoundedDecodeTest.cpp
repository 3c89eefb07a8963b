// A decoding run in a child process held to a memory budget and a time limit: whatever the
// child does, the program learns why it ended and goes on.
#include "BoundedDecode.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <csignal>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

TEST(BoundedDecode, TheChildsEndIsToldAndTheProgramGoesOn) {
  TSharedMemory shared(4096);
  ASSERT_TRUE(shared.Mapped());
  const struct {
    const char* name;
    std::function<TPhotoError()> work;
    qint64 budget;
    TPhotoError expected;
  } cases[] = {
      {"a result and what it wrote back",
       [&] {
         std::strcpy(reinterpret_cast<char*>(shared.Data()), "decoded");
         return TPhotoError::Unsupported;
       },
       kPhotoDecodeBudgetBytes, TPhotoError::Unsupported},
      {"memory beyond the budget",
       [] {
         std::vector<char> block(size_t(256) << 20, 1);
         return block[12345] == 1 ? TPhotoError::None : TPhotoError::Damaged;
       },
       qint64(64) << 20, TPhotoError::OutOfMemory},
      {"a crash", [] { std::raise(SIGSEGV); return TPhotoError::None; }, kPhotoDecodeBudgetBytes,
       TPhotoError::Damaged},
      {"a crash after taking most of the budget",
       [] {
         std::vector<char> block(size_t(48) << 20, 1);
         if (block[1] == 1) std::raise(SIGSEGV);
         return TPhotoError::None;
       },
       qint64(64) << 20, TPhotoError::OutOfMemory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer's allocator reserves and ends a child its own way when memory runs out.
    if (c.expected == TPhotoError::OutOfMemory) continue;
#endif
    EXPECT_EQ(RunWithinBudget(c.work, c.budget), c.expected);
  }
  EXPECT_STREQ(reinterpret_cast<const char*>(shared.Data()), "decoded");
}

TEST(BoundedDecode, AChildPastItsTimeIsStopped) {
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(RunWithinBudget(
                [] {
                  std::this_thread::sleep_for(std::chrono::seconds(30));
                  return TPhotoError::None;
                },
                kPhotoDecodeBudgetBytes, 200),
            TPhotoError::Damaged);
  EXPECT_LT(clock.elapsed(), 5000);
}

}  // namespace
