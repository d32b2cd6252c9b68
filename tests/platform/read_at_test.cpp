// Reads at offsets with a cursor, mixed as the WAVE reader mixes them: runs
// one after another, jumps, reads at and past the end, failed reads, and the
// caller's own moves and reads with the cursor set unknown. Every byte must
// be the file's, whether or not the read could leave out its move.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fixtures/temp_folder.h"
#include "platform/file_io.h"

namespace {

constexpr int64_t kFileBytes = 5000;

std::vector<uint8_t> fileBytes() {
  std::vector<uint8_t> bytes(kFileBytes);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return bytes;
}

class ReadAtCursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_bytes = fileBytes();
    ASSERT_TRUE(platform::openForReading(m_folder.write("run.bin", m_bytes).c_str(), &m_file));
  }
  void TearDown() override { platform::close(m_file); }

  // The bytes a read of count at offset must give.
  std::vector<uint8_t> expected(int64_t offset, uint32_t count) const {
    if (offset >= kFileBytes) return {};
    const int64_t end = std::min<int64_t>(kFileBytes, offset + count);
    return {m_bytes.begin() + offset, m_bytes.begin() + end};
  }

  std::vector<uint8_t> readAt(int64_t offset, uint32_t count, platform::ReadAtCursor* cursor) {
    std::vector<uint8_t> buffer(count, 0xEE);
    uint32_t got = 0;
    EXPECT_TRUE(platform::readAt(m_file, offset, buffer.data(), count, &got, cursor));
    buffer.resize(got);
    return buffer;
  }

  fixtures::TempFolder m_folder;
  std::vector<uint8_t> m_bytes;
  platform::FileHandle m_file{};
};

TEST_F(ReadAtCursorTest, RunsJumpsAndTheEnd) {
  platform::ReadAtCursor cursor;
  struct Read {
    int64_t offset;
    uint32_t count;
  };
  const Read reads[] = {{0, 1000},    {1000, 1000}, {2000, 999},  {2999, 1},    {10, 20},
                        {30, 4000},   {4030, 2000}, {5000, 100},  {5000, 100},  {6000, 1},
                        {4999, 1},    {0, 1},       {1, 4999},    {5000, 0},    {0, 0},
                        {0, 5000}};
  for (const Read& r : reads)
    EXPECT_EQ(readAt(r.offset, r.count, &cursor), expected(r.offset, r.count))
        << "at " << r.offset << ", " << r.count << " bytes";
}

TEST_F(ReadAtCursorTest, AFailedReadLeavesTheCursorUnknown) {
  platform::ReadAtCursor cursor;
  EXPECT_EQ(readAt(0, 100, &cursor), expected(0, 100));
  uint8_t byte = 0;
  uint32_t got = 7;
  EXPECT_FALSE(platform::readAt(m_file, -1, &byte, 1, &got, &cursor));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(cursor.next, -1);
  EXPECT_EQ(readAt(100, 50, &cursor), expected(100, 50));
}

// Random mixes over many starting values: the reader's runs, mostly where
// the last one ended, now and then elsewhere or by the caller's own moves.
TEST_F(ReadAtCursorTest, RandomMixesGiveTheFilesBytes) {
  for (uint32_t start = 1; start <= 200; ++start) {
    std::mt19937 random(start);
    platform::ReadAtCursor cursor;
    int64_t offset = 0;
    for (int step = 0; step < 60; ++step) {
      const uint32_t count = random() % 1100;
      const uint32_t choice = random() % 10;
      if (choice == 0) {
        offset = random() % (kFileBytes + 200);
      } else if (choice == 1) {
        // The caller moves and reads on its own, then says so.
        const int64_t at = random() % kFileBytes;
        ASSERT_EQ(platform::seek(m_file, at, platform::SeekFrom::BEGINNING), at);
        std::vector<uint8_t> buffer(count);
        uint32_t got = 0;
        ASSERT_TRUE(platform::read(m_file, buffer.data(), count, &got));
        buffer.resize(got);
        ASSERT_EQ(buffer, expected(at, count)) << "start " << start << ", step " << step;
        cursor = {};
        continue;
      }
      ASSERT_EQ(readAt(offset, count, &cursor), expected(offset, count))
          << "start " << start << ", step " << step << ": at " << offset << ", " << count;
      offset += std::min<int64_t>(count, std::max<int64_t>(0, kFileBytes - offset));
    }
  }
}

}  // namespace
