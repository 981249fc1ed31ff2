#include "platform/qt/XSelection.h"

#ifdef DRAVIK_HAVE_XCB

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/Desktop.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// More than this from another program is refused rather than held in memory.
constexpr size_t kMaxBytes = size_t(64) << 20;
// How long one probe waits for each answer of the owner.
constexpr std::chrono::milliseconds kProbeWait{500};
// An incremental transfer that is not wanted any more is still taken to its end: each piece within kPieceWait,
// all of them within kDrainLimit.
constexpr std::chrono::milliseconds kPieceWait{1000};
constexpr std::chrono::milliseconds kDrainLimit{10000};
// An owner that answers after the deadline is still heard this long, so that an incremental transfer it starts
// then is taken to its end too.
constexpr std::chrono::seconds kLateAnswers{60};

enum class TTransfer { Ok, Refused, Failed };  // Failed: no answer by the deadline, or the connection broke

struct TRequest {
  enum class TKind { Probe, Read };
  TKind Kind = TKind::Probe;
  uint64_t Generation = 0;
  std::string Mime;
  bool Primary = false;
  std::string Selection;             // a selection by name, in place of CLIPBOARD or PRIMARY
  uint32_t Time = XCB_CURRENT_TIME;  // the time the selection's data is asked for at (a drop's own)
  Clock::time_point Deadline;
  TXSelectionReader::TDone Done;
};

std::string Latin1ToUtf8(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (unsigned char c : s) {
    if (c < 0x80) {
      r += char(c);
    } else {
      r += char(0xC0 | (c >> 6));
      r += char(0x80 | (c & 0x3F));
    }
  }
  return r;
}

}  // namespace

struct TXSelectionReader::State {
  xcb_connection_t* Conn = nullptr;
  std::optional<std::string> Display;  // nullopt: $DISPLAY
  xcb_window_t Window = 0;
  bool Ready = false;  // connected, the window and the atoms made (by the worker, before it takes any request)
  std::atomic<bool> Failed{false};  // it could not connect: nothing is asked of it
  int Wake = -1;                    // an eventfd that ends every wait when the reader closes
  xcb_atom_t Clipboard = 0, TargetsAtom = 0, Incr = 0, Utf8 = 0;
  xcb_atom_t Properties[16] = {};
  unsigned NextProperty = 0;
  // The requests that the owner did not answer by their deadline, by their property, heard until Until. An
  // owner answers one request after the other: while one of them is still before it, a new one would only
  // wait behind it, and every one more that is asked makes the owner later for the next.
  struct TPending {
    Clock::time_point Until;
    xcb_window_t Owner = 0;
    xcb_atom_t Selection = 0, Target = 0;
    bool Probe = false;  // a probe's TARGETS, with its generation
    uint64_t Generation = 0;
  };
  std::map<xcb_atom_t, TPending> Unanswered;
  bool Probing = false;  // a probe runs (its request is marked so, should it be given up on)
  uint64_t ProbeGeneration = 0;
  std::vector<xcb_atom_t> LateAnswers;  // of those, the ones the owner has answered meanwhile
  std::vector<xcb_atom_t> TextTargets;  // in the order they are asked for
  std::map<xcb_atom_t, std::string> Names;

  std::mutex Lock;
  std::condition_variable Work;
  std::deque<std::shared_ptr<TRequest>> Queue;
  bool Stop = false;
  TProbe Last;
  std::thread Worker;

  ~State() {
    if (Wake >= 0) ::close(Wake);
    if (Conn) xcb_disconnect(Conn);
  }

  xcb_intern_atom_cookie_t AskAtom(const std::string& name) {
    return xcb_intern_atom(Conn, 0, uint16_t(name.size()), name.c_str());
  }
  xcb_atom_t TakeAtom(xcb_intern_atom_cookie_t cookie) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(Conn, cookie, nullptr);
    xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }
  xcb_atom_t Intern(const std::string& name) { return TakeAtom(AskAtom(name)); }

  // Connects, and makes the window the owners answer to and the atoms, asking for all of them before taking
  // any answer; false when no X server could be reached or the connection broke.
  bool SetUp() {
    int screenNumber = 0;
    Conn = xcb_connect(Display ? Display->c_str() : nullptr, &screenNumber);
    if (!Conn || xcb_connection_has_error(Conn)) return false;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(Conn));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return false;
    const xcb_window_t root = it.data->root;
    Window = xcb_generate_id(Conn);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(Conn, XCB_COPY_FROM_PARENT, Window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    const xcb_intern_atom_cookie_t clipboard = AskAtom("CLIPBOARD"), targets = AskAtom("TARGETS"),
                                   incr = AskAtom("INCR"), utf8 = AskAtom("UTF8_STRING"),
                                   utf8Plain = AskAtom("text/plain;charset=utf-8"), plain = AskAtom("text/plain");
    xcb_intern_atom_cookie_t properties[16];
    for (int i = 0; i < 16; ++i) properties[i] = AskAtom("_DRAVIK_SELECTION_" + std::to_string(i));
    Clipboard = TakeAtom(clipboard);
    TargetsAtom = TakeAtom(targets);
    Incr = TakeAtom(incr);
    Utf8 = TakeAtom(utf8);
    TextTargets = {Utf8, TakeAtom(utf8Plain), XCB_ATOM_STRING, TakeAtom(plain)};
    for (int i = 0; i < 16; ++i) Properties[i] = TakeAtom(properties[i]);
    return !xcb_connection_has_error(Conn) && Clipboard && TargetsAtom;
  }

  std::string Name(xcb_atom_t a) {
    auto it = Names.find(a);
    if (it != Names.end()) return it->second;
    std::string name;
    if (xcb_get_atom_name_reply_t* r = xcb_get_atom_name_reply(Conn, xcb_get_atom_name(Conn, a), nullptr)) {
      name.assign(xcb_get_atom_name_name(r), size_t(xcb_get_atom_name_name_length(r)));
      std::free(r);
    }
    return Names[a] = name;
  }

  // Notes a late answer to a request given up on; the event is its own. A late refusal names no property:
  // it answers the oldest request given up on for that selection and target.
  // An owner window that has gone answers nothing more: its requests are no longer before anyone, though a
  // later window may get its number.
  void HearLate(xcb_generic_event_t* e) {
    xcb_window_t gone = XCB_WINDOW_NONE;
    if ((e->response_type & 0x7F) == XCB_DESTROY_NOTIFY)
      gone = reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window;
    if (e->response_type == 0 && reinterpret_cast<xcb_generic_error_t*>(e)->error_code == XCB_WINDOW)
      gone = reinterpret_cast<xcb_generic_error_t*>(e)->resource_id;
    if (gone != XCB_WINDOW_NONE) {
      for (auto it = Unanswered.begin(); it != Unanswered.end();)
        it = it->second.Owner == gone ? Unanswered.erase(it) : std::next(it);
      return;
    }
    if ((e->response_type & 0x7F) != XCB_SELECTION_NOTIFY) return;
    auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
    if (n->requestor != Window) return;
    if (n->property != XCB_ATOM_NONE) {
      if (Unanswered.count(n->property)) LateAnswers.push_back(n->property);
      return;
    }
    auto oldest = Unanswered.end();
    for (auto it = Unanswered.begin(); it != Unanswered.end(); ++it)
      if (it->second.Selection == n->selection && (it->second.Target == n->target || n->target == XCB_ATOM_NONE) &&
          (oldest == Unanswered.end() || it->second.Until < oldest->second.Until))
        oldest = it;
    if (oldest != Unanswered.end()) Unanswered.erase(oldest);
  }

  xcb_window_t OwnerOf(xcb_atom_t selection) {
    xcb_get_selection_owner_reply_t* r =
        xcb_get_selection_owner_reply(Conn, xcb_get_selection_owner(Conn, selection), nullptr);
    const xcb_window_t owner = r ? r->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(r);
    return owner;
  }

  // Whether the owner of Selection still has a request of ours before it that it has not answered.
  bool OwnerBusy(xcb_atom_t selection, xcb_window_t owner) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(Conn)) {
      HearLate(e);
      std::free(e);
    }
    TakeLateAnswers();
    for (const auto& [property, pending] : Unanswered)
      if (pending.Owner == owner && pending.Selection == selection) return true;
    return false;
  }

  // Waits, until Deadline, for the owner of Selection to answer the requests of ours it still has before it;
  // false when it has not by then (or the connection broke).
  bool WaitUntilOwnerFree(xcb_atom_t selection, xcb_window_t owner, Clock::time_point deadline) {
    while (OwnerBusy(selection, owner)) {
      xcb_generic_event_t* e = WaitFor([](xcb_generic_event_t*) { return true; }, deadline);
      if (!e) return false;
      HearLate(e);
      std::free(e);
    }
    return true;
  }

  // The next event that Match takes, or nullptr at the deadline, when the reader closes or the connection
  // breaks. Of the events it does not take, late answers are noted and the rest dropped: this connection
  // listens for nothing else.
  template <class M>
  xcb_generic_event_t* WaitFor(M match, Clock::time_point deadline) {
    for (;;) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(Conn)) {
        if (match(e)) return e;
        HearLate(e);
        std::free(e);
      }
      if (xcb_connection_has_error(Conn)) return nullptr;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return nullptr;
      pollfd fds[2] = {{xcb_get_file_descriptor(Conn), POLLIN, 0}, {Wake, POLLIN, 0}};
      if (::poll(fds, 2, int(left)) < 0 && errno != EINTR) return nullptr;
      if (fds[1].revents) return nullptr;
    }
  }

  // The whole value of a property of our window; false when the connection broke.
  bool GetProperty(xcb_atom_t property, std::string& data, xcb_atom_t& type) {
    data.clear();
    type = XCB_ATOM_NONE;
    uint32_t offset = 0;  // in 32-bit units
    for (;;) {
      xcb_get_property_reply_t* r = xcb_get_property_reply(
          Conn, xcb_get_property(Conn, 0, Window, property, XCB_GET_PROPERTY_TYPE_ANY, offset, 1u << 20), nullptr);
      if (!r) return false;
      type = r->type;
      const int n = xcb_get_property_value_length(r);
      data.append(static_cast<const char*>(xcb_get_property_value(r)), size_t(n > 0 ? n : 0));
      const uint32_t after = r->bytes_after;
      std::free(r);
      if (after == 0) return true;
      if (data.size() + after > kMaxBytes) return false;
      offset += uint32_t(n / 4);
    }
  }

  // The type of a property of our window and the size of its value in bytes, without its value; false when
  // the connection broke.
  bool PropertySize(xcb_atom_t property, xcb_atom_t& type, uint32_t& size) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        Conn, xcb_get_property(Conn, 0, Window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr);
    if (!r) return false;
    type = r->type;
    size = r->bytes_after;
    std::free(r);
    return true;
  }

  void DeleteProperty(xcb_atom_t property) {
    xcb_delete_property(Conn, Window, property);
    xcb_flush(Conn);
  }

  // Waits for the next piece of an incremental transfer on Property.
  bool WaitForPiece(xcb_atom_t property, Clock::time_point deadline) {
    xcb_generic_event_t* p = WaitFor(
        [&](xcb_generic_event_t* g) {
          if ((g->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
          auto* n = reinterpret_cast<xcb_property_notify_event_t*>(g);
          return n->window == Window && n->atom == property && n->state == XCB_PROPERTY_NEW_VALUE;
        },
        deadline);
    std::free(p);
    return p != nullptr;
  }

  // Takes the rest of an incremental transfer on Property that nobody wants any more and throws it away: the
  // owner serves no other program until the transfer ends with its empty piece, and each deletion of the
  // property asks it for the next one. An owner that stops giving pieces is left.
  void Drain(xcb_atom_t property) {
    const Clock::time_point end = Clock::now() + kDrainLimit;
    for (;;) {
      DeleteProperty(property);
      if (!WaitForPiece(property, std::min(end, Clock::now() + kPieceWait))) break;
      xcb_atom_t type = XCB_ATOM_NONE;
      uint32_t size = 0;
      if (!PropertySize(property, type, size) || size == 0) break;
    }
    DeleteProperty(property);
  }

  // The answers the owner gave after their deadline: an incremental transfer is taken to its end, any other
  // value deleted.
  void TakeLateAnswers() {
    const Clock::time_point now = Clock::now();
    for (auto it = Unanswered.begin(); it != Unanswered.end();)
      it = it->second.Until < now ? Unanswered.erase(it) : std::next(it);
    while (!LateAnswers.empty()) {
      const xcb_atom_t property = LateAnswers.back();
      LateAnswers.pop_back();
      auto pending = Unanswered.find(property);
      if (pending == Unanswered.end()) continue;
      const TPending request = pending->second;
      Unanswered.erase(pending);
      xcb_atom_t type = XCB_ATOM_NONE;
      uint32_t size = 0;
      if (!PropertySize(property, type, size)) return;
      if (type == Incr) {
        Drain(property);
        continue;
      }
      // A probe's answer that came late is still the answer to that probe, while no newer one was asked.
      std::string data;
      if (request.Probe && GetProperty(property, data, type)) {
        std::vector<xcb_atom_t> atoms(data.size() / 4);
        if (!atoms.empty()) std::memcpy(atoms.data(), data.data(), atoms.size() * 4);
        TProbe p = ProbeOf(atoms);
        p.Generation = request.Generation;
        std::lock_guard<std::mutex> l(Lock);
        if (Last.Generation == p.Generation && !(Last.Done && Last.Answered)) Last = p;
      }
      DeleteProperty(property);
    }
  }

  // Each request gets its own property, so that a late answer to an earlier one is never taken for it: the
  // next one that no unanswered request holds.
  xcb_atom_t FreeProperty() {
    for (int i = 0; i < 16; ++i) {
      const xcb_atom_t p = Properties[NextProperty++ % 16];
      if (!Unanswered.count(p)) return p;
    }
    return Properties[NextProperty++ % 16];
  }

  // Asks the owner of Selection to convert it to Target and takes what it gives, incremental transfers too.
  // A transfer that fails on the way is still taken to its end (and thrown away).
  // A refusal names no property, and some owners name no target in it either: a refusal of this selection
  // that names none is this request's, as the owner has no other of ours before it.
  TTransfer Convert(xcb_atom_t selection, xcb_atom_t target, Clock::time_point deadline, std::string& data,
                    xcb_atom_t& type, uint32_t time = XCB_CURRENT_TIME) {
    const xcb_atom_t property = FreeProperty();
    Unanswered.erase(property);
    xcb_delete_property(Conn, Window, property);
    xcb_convert_selection(Conn, Window, selection, target, property, time);
    xcb_flush(Conn);
    xcb_generic_event_t* e = WaitFor(
        [&](xcb_generic_event_t* g) {
          if ((g->response_type & 0x7F) != XCB_SELECTION_NOTIFY) return false;
          auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(g);
          if (n->requestor != Window || n->selection != selection) return false;
          if (n->property == XCB_ATOM_NONE) return n->target == target || n->target == XCB_ATOM_NONE;
          return n->target == target && n->property == property;
        },
        deadline);
    if (!e) {
      if (!xcb_connection_has_error(Conn)) {
        TPending& p = Unanswered[property];
        p.Until = Clock::now() + kLateAnswers;
        p.Owner = OwnerOf(selection);
        // Told when that window goes (or at once, when it has gone already).
        const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        if (p.Owner != XCB_WINDOW_NONE) xcb_change_window_attributes(Conn, p.Owner, XCB_CW_EVENT_MASK, &events);
        xcb_flush(Conn);
        p.Selection = selection;
        p.Target = target;
        p.Probe = Probing && target == TargetsAtom;
        p.Generation = ProbeGeneration;
      }
      return TTransfer::Failed;
    }
    const bool refused = reinterpret_cast<xcb_selection_notify_event_t*>(e)->property == XCB_ATOM_NONE;
    std::free(e);
    if (refused) return TTransfer::Refused;
    uint32_t size = 0;
    if (!PropertySize(property, type, size)) return TTransfer::Failed;
    if (type != Incr) {
      const bool whole = size <= kMaxBytes && GetProperty(property, data, type);
      DeleteProperty(property);
      return whole ? TTransfer::Ok : TTransfer::Failed;
    }
    // Incremental: each deletion asks for the next piece; an empty piece ends it.
    data.clear();
    std::string piece;
    xcb_atom_t pieceType = XCB_ATOM_NONE;
    for (;;) {
      DeleteProperty(property);
      if (!WaitForPiece(property, deadline)) {
        if (xcb_connection_has_error(Conn)) return TTransfer::Failed;
        // The next piece may still come: then the rest is taken.
        if (WaitForPiece(property, Clock::now() + kPieceWait) && PropertySize(property, pieceType, size) && size)
          Drain(property);
        else DeleteProperty(property);
        return TTransfer::Failed;
      }
      if (!PropertySize(property, pieceType, size)) return TTransfer::Failed;
      if (size == 0) break;
      if (data.size() + size > kMaxBytes) {
        Drain(property);
        return TTransfer::Failed;
      }
      if (!GetProperty(property, piece, pieceType)) return TTransfer::Failed;
      type = pieceType;
      data += piece;
    }
    DeleteProperty(property);
    return TTransfer::Ok;
  }

  // The atoms the owner offers; nullopt without an answer, empty when it refused.
  std::optional<std::vector<xcb_atom_t>> OfferedTargets(Clock::time_point deadline) {
    std::string data;
    xcb_atom_t type = XCB_ATOM_NONE;
    const TTransfer t = Convert(Clipboard, TargetsAtom, deadline, data, type);
    if (t == TTransfer::Failed) return std::nullopt;
    std::vector<xcb_atom_t> atoms(t == TTransfer::Ok ? data.size() / 4 : 0);
    if (!atoms.empty()) std::memcpy(atoms.data(), data.data(), atoms.size() * 4);
    return atoms;
  }

  bool HasOwner(xcb_atom_t selection) { return OwnerOf(selection) != XCB_WINDOW_NONE; }

  // What a list of offered targets says.
  TProbe ProbeOf(const std::vector<xcb_atom_t>& targets) {
    TProbe p;
    p.Done = p.Answered = true;
    bool text = false;
    std::vector<std::string> types;
    for (xcb_atom_t a : targets) {
      types.push_back(Name(a));
      text = text || std::find(TextTargets.begin(), TextTargets.end(), a) != TextTargets.end();
    }
    const TClipboardOffer offer = OfferOf(text, types);
    p.Text = offer.Text;
    p.Picture = offer.Picture;
    return p;
  }

  // Text in UTF-8 from the first text target the owner converts; "" when it converts none.
  std::optional<std::string> ReadText(xcb_atom_t selection, Clock::time_point deadline, uint32_t time) {
    for (xcb_atom_t target : TextTargets) {
      std::string data;
      xcb_atom_t type = XCB_ATOM_NONE;
      const TTransfer t = Convert(selection, target, deadline, data, type, time);
      if (t == TTransfer::Failed) return std::nullopt;
      if (t == TTransfer::Refused) continue;
      if (type == XCB_ATOM_STRING) return Latin1ToUtf8(data);
      if (type == Utf8 || Name(type).rfind("text/plain", 0) == 0) return data;
    }
    return std::string();
  }

  TProbe RunProbe(uint64_t generation) {
    TProbe p;
    p.Generation = generation;
    p.Done = true;
    const xcb_window_t owner = OwnerOf(Clipboard);
    if (owner == XCB_WINDOW_NONE) {
      p.Answered = true;
      return p;
    }
    // An owner that has not yet answered an earlier request is not asked again: its late answer to an earlier
    // probe is taken as this one's.
    const Clock::time_point deadline = Clock::now() + kProbeWait;
    if (!WaitUntilOwnerFree(Clipboard, owner, deadline)) return p;
    {
      std::lock_guard<std::mutex> l(Lock);
      if (Last.Generation == generation && Last.Done) return Last;
    }
    // The types on offer only: asking for the text itself would make the owner give all of it (megabytes,
    // maybe, in pieces) to learn whether it is empty. A text type on offer counts as text.
    Probing = true;
    ProbeGeneration = generation;
    std::optional<std::vector<xcb_atom_t>> targets = OfferedTargets(deadline);
    Probing = false;
    if (!targets) return p;
    p = ProbeOf(*targets);
    p.Generation = generation;
    return p;
  }

  std::optional<std::string> RunRead(const TRequest& r) {
    // A read that waited behind others past its deadline asks nothing: its caller has gone on.
    if (Clock::now() >= r.Deadline) return std::nullopt;
    const xcb_atom_t selection = !r.Selection.empty() ? Intern(r.Selection)
                                 : r.Primary          ? xcb_atom_t(XCB_ATOM_PRIMARY)
                                                      : Clipboard;
    if (selection == XCB_ATOM_NONE) return std::nullopt;
    const xcb_window_t owner = OwnerOf(selection);
    if (owner == XCB_WINDOW_NONE) return std::string();
    // Our request waits behind the ones the owner has not answered yet; its answer to them comes first.
    if (!WaitUntilOwnerFree(selection, owner, r.Deadline)) return std::nullopt;
    if (r.Mime == "text/plain") return ReadText(selection, r.Deadline, r.Time);
    std::string data;
    xcb_atom_t type = XCB_ATOM_NONE;
    const TTransfer t = Convert(selection, Intern(r.Mime), r.Deadline, data, type, r.Time);
    if (t == TTransfer::Failed) return std::nullopt;
    return t == TTransfer::Ok ? data : std::string();
  }

  void QueueRead(std::shared_ptr<TRequest> r) {
    std::lock_guard<std::mutex> l(Lock);
    // Behind the other reads, in the order they were asked, and ahead of the probes: someone waits for it.
    auto it = Queue.begin();
    while (it != Queue.end() && (*it)->Kind == TRequest::TKind::Read) ++it;
    Queue.insert(it, std::move(r));
    Work.notify_one();
  }

  // Takes the events that came while no request ran: late answers.
  void Listen() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(Conn)) {
      HearLate(e);
      std::free(e);
    }
    TakeLateAnswers();
  }

  void Run() {
    Ready = SetUp();
    Failed = !Ready;
    for (;;) {
      std::shared_ptr<TRequest> r;
      {
        std::unique_lock<std::mutex> l(Lock);
        const auto wanted = [&] { return Stop || !Queue.empty(); };
        // While an owner may still answer a request given up on, its answer is listened for.
        while (!wanted() && Ready && !Unanswered.empty()) {
          if (Work.wait_for(l, std::chrono::milliseconds(100), wanted)) break;
          l.unlock();
          Listen();
          l.lock();
        }
        Work.wait(l, wanted);
        if (Stop) return;
        r = Queue.front();
        Queue.pop_front();
      }
      if (!Ready) {  // there is no connection: nothing is answered
        if (r->Kind == TRequest::TKind::Read) r->Done(std::nullopt);
        std::lock_guard<std::mutex> l(Lock);
        if (r->Kind == TRequest::TKind::Probe && Last.Generation == r->Generation) Last.Done = true;
        continue;
      }
      switch (r->Kind) {
        case TRequest::TKind::Probe: {
          TProbe p = RunProbe(r->Generation);
          std::lock_guard<std::mutex> l(Lock);
          if (Last.Generation == p.Generation) Last = p;
          break;
        }
        case TRequest::TKind::Read: r->Done(RunRead(*r)); break;
      }
      TakeLateAnswers();
    }
  }
};

std::unique_ptr<TXSelectionReader> TXSelectionReader::Open(const char* display) {
  auto s = std::make_unique<State>();
  if (display) s->Display = display;
  s->Wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (s->Wake < 0) return nullptr;
  // The connection, the window and the atoms take round trips to the server: the worker makes them before its
  // first request, so that they cost the caller nothing. A request asked meanwhile waits for them within its
  // own deadline.
  s->Worker = std::thread([raw = s.get()] { raw->Run(); });
  return std::unique_ptr<TXSelectionReader>(new TXSelectionReader(std::move(s)));
}

TXSelectionReader::TXSelectionReader(std::unique_ptr<State> state) : state_(std::move(state)) {}

TXSelectionReader::~TXSelectionReader() {
  {
    std::lock_guard<std::mutex> l(state_->Lock);
    state_->Stop = true;
  }
  const uint64_t one = 1;
  ssize_t w = ::write(state_->Wake, &one, sizeof one);
  (void)w;
  state_->Work.notify_all();
  state_->Worker.join();
  // Requests still queued are answered as unanswered.
  for (auto& r : state_->Queue) {
    if (r->Kind == TRequest::TKind::Read) r->Done(std::nullopt);
  }
}

void TXSelectionReader::Probe(uint64_t generation) {
  auto r = std::make_shared<TRequest>();
  r->Generation = generation;
  std::lock_guard<std::mutex> l(state_->Lock);
  for (auto it = state_->Queue.begin(); it != state_->Queue.end();)
    it = (*it)->Kind == TRequest::TKind::Probe ? state_->Queue.erase(it) : it + 1;
  state_->Queue.push_back(r);
  state_->Last = TProbe();
  state_->Last.Generation = generation;
  state_->Work.notify_one();
}

bool TXSelectionReader::Usable() const { return !state_->Failed; }

TXSelectionReader::TProbe TXSelectionReader::LastProbe() const {
  std::lock_guard<std::mutex> l(state_->Lock);
  return state_->Last;
}

namespace {
std::shared_ptr<TRequest> NewRead(const std::string& mime, std::chrono::milliseconds bound, bool primary,
                                  TXSelectionReader::TDone done) {
  auto r = std::make_shared<TRequest>();
  r->Kind = TRequest::TKind::Read;
  r->Mime = mime;
  r->Primary = primary;
  r->Deadline = Clock::now() + bound;
  r->Done = std::move(done);
  return r;
}
}  // namespace


void TXSelectionReader::ReadLater(const std::string& mime, std::chrono::milliseconds bound, bool primary, TDone done) {
  state_->QueueRead(NewRead(mime, bound, primary, std::move(done)));
}

namespace {
template <class Ask>
std::optional<std::string> WaitForAnswer(std::chrono::milliseconds bound, Ask ask) {
  auto result = std::make_shared<std::promise<std::optional<std::string>>>();
  std::future<std::optional<std::string>> f = result->get_future();
  ask([result](std::optional<std::string> answer) { result->set_value(std::move(answer)); });
  if (f.wait_for(bound) != std::future_status::ready) return std::nullopt;
  return f.get();
}
}  // namespace

std::optional<std::string> TXSelectionReader::Read(const std::string& mime, std::chrono::milliseconds bound,
                                                   bool primary) {
  return WaitForAnswer(bound, [&](TDone done) { ReadLater(mime, bound, primary, std::move(done)); });
}

std::optional<std::string> TXSelectionReader::ReadNamed(const std::string& selection, const std::string& mime,
                                                        std::chrono::milliseconds bound, uint32_t time) {
  return WaitForAnswer(bound, [&](TDone done) {
    std::shared_ptr<TRequest> r = NewRead(mime, bound, false, std::move(done));
    r->Selection = selection;
    r->Time = time;
    state_->QueueRead(std::move(r));
  });
}

}  // namespace platform

#else  // without libxcb the reader is never there

namespace platform {

struct TXSelectionReader::State {};
std::unique_ptr<TXSelectionReader> TXSelectionReader::Open(const char*) { return nullptr; }
TXSelectionReader::TXSelectionReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
TXSelectionReader::~TXSelectionReader() = default;
void TXSelectionReader::Probe(uint64_t) {}
bool TXSelectionReader::Usable() const { return false; }
TXSelectionReader::TProbe TXSelectionReader::LastProbe() const { return {}; }
std::optional<std::string> TXSelectionReader::Read(const std::string&, std::chrono::milliseconds, bool) {
  return std::nullopt;
}
void TXSelectionReader::ReadLater(const std::string&, std::chrono::milliseconds, bool, TDone done) {
  done(std::nullopt);
}
std::optional<std::string> TXSelectionReader::ReadNamed(const std::string&, const std::string&,
                                                        std::chrono::milliseconds, uint32_t) {
  return std::nullopt;
}

}  // namespace platform

#endif
