// The colour swatch button: code sets the colour silently, every OK of the dialog reports, Cancel does not.
#include <gtest/gtest.h>

#include "app/base/ColorButton.h"
#include "platform/qt/QtDoubles.h"

namespace {

TEST(ColorButton, OnlyAnOkOfTheDialogFiresTheEvent) {
  platform::FakeDialogs dlg;
  platform::ScopedService<platform::IDialogService> use(dlg);
  TColorButton b;
  b.setObjectName("cbtnTest");
  int fired = 0;
  b.OnColorChange = [&](TColorButton*) { ++fired; };
  b.SetColor(clRed);
  EXPECT_EQ(fired, 0);

  dlg.Colors = {{true, clRed}, {false, clBlue}, {true, clLime}};
  b.click();  // the same colour confirmed
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(b.GetColor(), clRed);
  b.click();  // cancelled
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(b.GetColor(), clRed);
  b.click();
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(b.GetColor(), clLime);
  EXPECT_EQ(dlg.Asked, (std::vector<std::string>{"cbtnTestDialog", "cbtnTestDialog", "cbtnTestDialog"}));
}

}  // namespace
