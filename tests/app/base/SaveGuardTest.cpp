// A save over a file that another program wrote after this one read it: the question, and what each
// answer does to the other program's file.
#include <fstream>

#include "AppTestSupport.h"
#include "app/base/SaveGuard.h"
#include "platform/Files.h"

namespace {

namespace fs = std::filesystem;

// The tests use dir_ as a scratch folder and messages_ as the message-box recorder: Answers are
// queued before each save and given out in order, and Calls lists every box shown, which the
// checks below read.
class SaveGuardTest : public apptest::AppTest {};

TEST_F(SaveGuardTest, AChangedFileIsReplacedOnlyWhenTheUserSaysSo) {
  // What another program does after this one took its stamp. RewritesDuringTheQuestion also
  // rewrites the file a second time, just after the first question has been answered.
  enum Other { Nothing, Rewrites, Removes, WritesTheSame, RewritesDuringTheQuestion };
  struct Case {
    const char* what;
    Other other;
    std::vector<int> answers;
    // The number of questions the save is expected to ask. It also sets how many entries of
    // answers are used.
    size_t asked;
    TSaveOutcome outcome;
    const char* after;  // the file afterwards ("" when there is none)
  } cases[] = {
      {"untouched", Nothing, {}, 0, TSaveOutcome::Saved, "mine"},
      {"the same bytes written again", WritesTheSame, {}, 0, TSaveOutcome::Saved, "mine"},
      {"rewritten, Yes", Rewrites, {platform::mrYes}, 1, TSaveOutcome::Saved, "mine"},
      {"rewritten, No", Rewrites, {platform::mrNo}, 1, TSaveOutcome::Elsewhere, "theirs"},
      {"rewritten, Cancel", Rewrites, {platform::mrCancel}, 1, TSaveOutcome::Cancelled, "theirs"},
      {"removed, Yes", Removes, {platform::mrYes}, 1, TSaveOutcome::Saved, "mine"},
      {"removed, No", Removes, {platform::mrNo}, 1, TSaveOutcome::Elsewhere, ""},
      {"rewritten again while asked",
       RewritesDuringTheQuestion,
       {platform::mrYes, platform::mrYes},
       2,
       TSaveOutcome::Saved,
       "mine"},
  };
  // The same path serves every case, so each case first rewrites it to a known state.
  const std::string file = dir_ / "f.zdg";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from "read", so the stamp below stands for the file as this program opened
    // it.
    platform::WriteFileAtomic(file, "read");
    const platform::TFileStamp read = platform::StampFile(file);
    if (c.other == Rewrites || c.other == RewritesDuringTheQuestion) platform::WriteFileAtomic(file, "theirs");
    // The bytes are the same, but the file is written again; the case expects no question, so same
    // content counts as unchanged.
    if (c.other == WritesTheSame) platform::WriteFileAtomic(file, "read");
    if (c.other == Removes) fs::remove(file);
    // The recorder is reset for each case, so the count and the texts checked below belong to this
    // case only.
    messages_.Calls.clear();
    messages_.Answers.assign(c.answers.begin(), c.answers.end());
    // This case rewrites the file once more, and only once, so the save asks a second time and
    // then saves: 2 questions, "mine" at the end.
    bool again = c.other == RewritesDuringTheQuestion;
    // The writer receives the stamp that the save checks against and passes it to WriteFileAtomic
    // as the expected state of the file.
    const TSaveOutcome outcome = SaveUnlessChanged(file, read, [&](const platform::TFileStamp& against) {
      // A question has been shown, so the rewrite here comes after the user answered Yes but
      // before the write itself.
      if (again && !messages_.Calls.empty()) {
        again = false;
        platform::WriteFileAtomic(file, "theirs, once more");
      }
      platform::WriteFileAtomic(file, "mine", 0666, against);
    });
    EXPECT_EQ(outcome, c.outcome);
    // ASSERT stops this case if the count is wrong, so the loop below never reads boxes that were
    // not expected.
    ASSERT_EQ(messages_.Calls.size(), c.asked);
    for (const auto& box : messages_.Calls) {
      // A file that is gone is said to be gone, not changed.
      EXPECT_EQ(box.Msg,
                c.other == Removes
                    ? file +
                          "\r\nThe file has been deleted or renamed since it was opened.\r\n\r\n"
                          "Save it again under this name?\r\n(No lets you save under another name.)"
                    : file +
                          "\r\nThe file has been changed by another program since it was opened.\r\n\r\n"
                          "Do you want to replace it?\r\n(No keeps it, and lets you save under another name.)");
      EXPECT_EQ(box.Type, platform::mtWarning);
      EXPECT_EQ(box.Buttons, platform::mbYesNoCancel);
    }
    // A file that no longer exists reads as "", which matches the after field of the "removed, No"
    // case.
    EXPECT_EQ(platform::FileExists(file) ? platform::ReadWholeFileOrThrow(file) : std::string(), c.after);
  }
  // A name that was free when the save began and is taken meanwhile.
  fs::remove(file);
  // The stamp of a path that has no file yet, taken after the remove above.
  const platform::TFileStamp free = platform::StampFile(file);
  platform::WriteFileAtomic(file, "theirs");
  messages_.Calls.clear();
  messages_.Answers = {platform::mrNo};
  // Answering No to "made in the meantime" gives Elsewhere and leaves the other program's file
  // untouched.
  EXPECT_EQ(SaveUnlessChanged(file, free,
                              [&](const platform::TFileStamp& e) { platform::WriteFileAtomic(file, "mine", 0666, e); }),
            TSaveOutcome::Elsewhere);
  ASSERT_EQ(messages_.Calls.size(), 1u);
  EXPECT_NE(messages_.Calls[0].Msg.find("Another program has made this file in the meantime."), std::string::npos);
  EXPECT_EQ(platform::ReadWholeFileOrThrow(file), "theirs");
  // The file's folder renamed: the question names the folder; Yes saves under another name, No saves nothing.
  const std::string sub = dir_ / "sub", inSub = sub + "/f.zdg";
  // Each answer gets a fresh folder. Yes leads to Elsewhere and No to Cancelled, the reverse of
  // the changed-file cases, where No leads to Elsewhere.
  for (int answer : {platform::mrYes, platform::mrNo}) {
    fs::create_directories(sub);
    platform::WriteFileAtomic(inSub, "read");
    const platform::TFileStamp read = platform::StampFile(inSub);
    // Clears "moved" from the previous pass, because renaming onto a non-empty folder fails.
    fs::remove_all(dir_ / "moved");
    // The file now has no folder at its path, so the save cannot write there whatever the answer
    // is.
    fs::rename(sub, dir_ / "moved");
    messages_.Calls.clear();
    messages_.Answers = {answer};
    EXPECT_EQ(
        SaveUnlessChanged(inSub, read,
                          [&](const platform::TFileStamp& e) { platform::WriteFileAtomic(inSub, "mine", 0666, e); }),
        answer == platform::mrYes ? TSaveOutcome::Elsewhere : TSaveOutcome::Cancelled);
    ASSERT_EQ(messages_.Calls.size(), 1u);
    EXPECT_EQ(messages_.Calls[0].Msg, inSub + "\r\nThe folder \"" + sub +
                                          "\" has been deleted or renamed since the "
                                          "file was opened.\r\n\r\nDo you want to save it under another name?");
    // Only Yes and No are offered here, with no Cancel.
    EXPECT_EQ(messages_.Calls[0].Buttons, platform::mbYesNo);
  }
}

}  // namespace
