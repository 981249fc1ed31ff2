// The later services are installed and removed as the first five are.
#include <gtest/gtest.h>

#include "platform/Desktop.h"
#include "platform/qt/QtDoubles.h"

using namespace platform;

TEST(ServiceSlots, DoubleReplacesFallbackForItsScope) {
  FakeClipboard clip;
  FakePrinter printer;
  FakeDialogs dialogs;
  FakeHelp help;
  {
    ScopedService a(clip);
    ScopedService b(printer);
    ScopedService c(dialogs);
    ScopedService d(help);
    // Each ScopedService installs its double only for this block, so every accessor must return
    // the double's address here.
    EXPECT_EQ(&Clipboard(), &clip);
    EXPECT_EQ(&Printer(), &printer);
    EXPECT_EQ(&Dialogs(), &dialogs);
    EXPECT_EQ(&Help(), &help);
    // The fake records the context as the string "100"; the check after the block shows that the
    // record outlives the scope.
    Help().Context(100);
    ASSERT_TRUE(Clipboard().SetText("x"));
    EXPECT_EQ(clip.Text(), "x");
  }
  // Once the block ends, the accessors must no longer return the doubles.
  EXPECT_NE(&Clipboard(), &clip);
  EXPECT_NE(&Printer(), &printer);
  EXPECT_EQ(help.Calls, std::vector<std::string>{"100"});
  // Without a printer every job fails with an error, never silently.
  if (!Printer().HasPrinter()) {
    EXPECT_THROW(Printer().BeginDoc(), EPrinter);
  }
}

TEST(ServiceSlots, FakePrinterRecordsPagesAndRefusesToStart) {
  FakePrinter p;
  p.SetTitle("T");
  p.BeginDoc();
  p.Canvas().TextOut(10, 20, "abc");
  p.NewPage();
  p.Canvas().MoveTo(0, 0);
  p.Canvas().LineTo(5, 0);
  p.EndDoc();
  ASSERT_EQ(p.Jobs.size(), 1u);
  EXPECT_EQ(p.Jobs[0].Title, "T");
  // Two pages: the one BeginDoc opened and the one NewPage added, each holding what was drawn on
  // it.
  ASSERT_EQ(p.Jobs[0].Pages.size(), 2u);
  EXPECT_EQ(p.Page(0, 0).at(0).Text, "abc");
  EXPECT_EQ(p.Page(0, 1).at(0).Kind, "line");
  // With FailBeginDoc set, BeginDoc must throw EPrinter and leave no job printing.
  p.FailBeginDoc = "No printers";
  EXPECT_THROW(p.BeginDoc(), EPrinter);
  EXPECT_FALSE(p.Printing());
}
