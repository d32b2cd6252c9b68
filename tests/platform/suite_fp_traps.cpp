// Linked into a suite, HOST_FP_TRAPS=1 makes the whole suite's thread run as
// a host that traps on the invalid-operation, division-by-zero and overflow
// exceptions (thread_fp_state.h): every test starts in that state, whatever
// the one before left.
#include <gtest/gtest.h>

#include <cstdio>

#include "thread_fp_state.h"

namespace {

class HostFpTraps : public ::testing::EmptyTestEventListener {
 public:
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    m_state = test_fp::trapping(test_fp::read());
    std::printf("host floating-point state: %s (invalid, zero divide, overflow unmasked)\n",
                test_fp::describe(m_state).c_str());
  }
  void OnTestStart(const ::testing::TestInfo&) override { test_fp::writeClean(m_state); }

 private:
  test_fp::State m_state{};
};

const bool g_installed = [] {
  if (!test_fp::hostTraps()) return false;
  ::testing::UnitTest::GetInstance()->listeners().Append(new HostFpTraps);
  return true;
}();

}  // namespace
