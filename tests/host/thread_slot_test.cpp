// The host's per-thread pointer: null in a new thread, each thread's own,
// and independent per tag.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host/thread_slot.h"

namespace {

struct FirstTag;
struct SecondTag;
using First = host::ThreadSlot<const int, FirstTag>;
using Second = host::ThreadSlot<const int, SecondTag>;

TEST(ThreadSlot, EachThreadSeesOnlyWhatItSet) {
  static const int values[4] = {10, 11, 12, 13};
  First::set(&values[0]);
  std::atomic<int> ready{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 1; t < 4; ++t) {
    threads.emplace_back([t, &ready, &wrong] {
      if (First::get() != nullptr) ++wrong;  // a new thread starts null
      First::set(&values[t]);
      ++ready;
      // All threads have set theirs before any reads back.
      while (ready.load() < 3) std::this_thread::yield();
      for (int k = 0; k < 1000; ++k)
        if (First::get() != &values[t]) ++wrong;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(First::get(), &values[0]);
  First::set(nullptr);
}

TEST(ThreadSlot, TagsAreSeparateSlots) {
  const int a = 1, b = 2;
  First::set(&a);
  Second::set(&b);
  EXPECT_EQ(First::get(), &a);
  EXPECT_EQ(Second::get(), &b);
  First::set(nullptr);
  EXPECT_EQ(Second::get(), &b);
  Second::set(nullptr);
  EXPECT_EQ(First::get(), nullptr);
  EXPECT_EQ(Second::get(), nullptr);
}

}  // namespace
