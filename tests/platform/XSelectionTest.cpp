// The X clipboard reader connects on its own thread: one that cannot reach its X server is found unusable
// and answers nothing, without keeping any caller waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/qt/XSelection.h"

namespace {

using namespace std::chrono_literals;

TEST(XSelectionReader, WithoutItsServerItIsNotUsedAndAnswersNothingAtOnce) {
  // No X server listens on this display.
  std::unique_ptr<platform::TXSelectionReader> reader = platform::TXSelectionReader::Open(":4093");
  if (!reader) GTEST_SKIP() << "built without libxcb";
  for (int i = 0; i < 200 && reader->Usable(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(reader->Usable());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(reader->Read("text/plain", 1500ms), std::nullopt);
  reader->Probe(7);
  platform::TXSelectionReader::TProbe p = reader->LastProbe();
  for (int i = 0; i < 100 && !p.Done; ++i) {
    std::this_thread::sleep_for(5ms);
    p = reader->LastProbe();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
  EXPECT_EQ(p.Generation, 7u);
  EXPECT_TRUE(p.Done);
  EXPECT_FALSE(p.Answered);
}

}  // namespace
