// The X clipboard reader connects on its own thread: one that cannot reach its X server is found unusable
// and answers nothing, without keeping any caller waiting. On an X server of its own, a drag source that
// serves only the request at its drop's time, as Qt's does, is read when asked at that time, and its refusal of
// any other request ends the read at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "XvfbChild.h"
#include "platform/qt/XSelection.h"

#if __has_include(<xcb/xcb.h>)
#include <poll.h>
#include <xcb/xcb.h>
#define DRAVIK_TEST_XCB 1
#endif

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

#ifdef DRAVIK_TEST_XCB
TEST(XSelectionReader, ADropIsReadAtItsTimeAndARefusalEndsTheReadAtOnce) {
  if (!xvfbchild::Have("Xvfb")) GTEST_SKIP() << "Xvfb missing";
  xvfbchild::Run("DRAVIK_XSELECTION_CHILD", "XSelectionReaderChild.*");
}

// The drag source: owns XdndSelection and gives "file:///a" for a request at time 4242, refusing every other
// one as Qt does (naming neither a property nor a target).
void ServeDropAt4242(xcb_connection_t* c, const std::atomic<bool>& stop) {
  pollfd server{xcb_get_file_descriptor(c), POLLIN, 0};
  while (!stop && !xcb_connection_has_error(c)) {
    ::poll(&server, 1, 20);
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      if ((e->response_type & 0x7F) == XCB_SELECTION_REQUEST) {
        auto* q = reinterpret_cast<xcb_selection_request_event_t*>(e);
        xcb_selection_notify_event_t n = {};
        n.response_type = XCB_SELECTION_NOTIFY;
        n.time = q->time;
        n.requestor = q->requestor;
        n.selection = q->selection;
        if (q->time == 4242) {
          n.target = q->target;
          n.property = q->property;
          xcb_change_property(c, XCB_PROP_MODE_REPLACE, q->requestor, q->property, q->target, 8, 9, "file:///a");
        }
        xcb_send_event(c, 0, q->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
        xcb_flush(c);
      }
      std::free(e);
    }
  }
}

TEST(XSelectionReaderChild, ReadsTheDropAtItsTime) {
  if (!std::getenv("DRAVIK_XSELECTION_CHILD")) GTEST_SKIP() << "runs inside its parent's X server only";
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t w = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    screen->root_visual, 0, nullptr);
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 13, "XdndSelection"), nullptr);
  ASSERT_NE(atom, nullptr);
  xcb_set_selection_owner(c, w, atom->atom, XCB_CURRENT_TIME);
  std::free(atom);
  xcb_flush(c);
  std::atomic<bool> stop{false};
  std::thread source(ServeDropAt4242, c, std::cref(stop));
  std::unique_ptr<platform::TXSelectionReader> reader = platform::TXSelectionReader::Open();
  ASSERT_NE(reader, nullptr);
  struct Case {
    const char* Mime;
    uint32_t Time;
    std::optional<std::string> Gives;
  } cases[] = {{"text/uri-list", 4242, "file:///a"},
               {"text/uri-list", 0, ""},  // the server's current time is not the drop's: refused
               {"text/uri-list", 4241, ""},
               {"text/plain", 4242, "file:///a"},
               {"text/plain", 1, ""}};  // each text type refused in turn
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.Mime) + " at " + std::to_string(k.Time));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(reader->ReadNamed("XdndSelection", k.Mime, 1500ms, k.Time), k.Gives);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 700ms) << "the read waited for its bound";
  }
  stop = true;
  source.join();
  xcb_disconnect(c);
}
#endif

}  // namespace
