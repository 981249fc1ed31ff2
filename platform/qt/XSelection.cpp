#include "platform/qt/XSelection.h"

#ifdef DRAVIK_HAVE_XCB

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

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

enum class TTransfer { Ok, Refused, Failed };  // Failed: no answer by the deadline, or the connection broke

struct TRequest {
  enum class TKind { Probe, Read };
  TKind Kind = TKind::Probe;
  uint64_t Generation = 0;
  std::string Mime;
  Clock::time_point Deadline;
  std::promise<std::optional<std::string>> ReadResult;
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
  int Wake = -1;  // an eventfd that ends every wait when the reader closes
  xcb_atom_t Clipboard = 0, TargetsAtom = 0, Incr = 0, Utf8 = 0;
  xcb_atom_t Properties[16] = {};
  unsigned NextProperty = 0;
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

  // The next event that Match takes, or nullptr at the deadline, when the reader closes or the connection
  // breaks. Events it does not take are dropped: this connection listens for nothing else.
  template <class M>
  xcb_generic_event_t* WaitFor(M match, Clock::time_point deadline) {
    for (;;) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(Conn)) {
        if (match(e)) return e;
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

  // Asks the owner to convert the clipboard to Target and takes what it gives. With Whole false an
  // incremental transfer is not fetched: Data then holds the size the owner announced (4 bytes).
  TTransfer Convert(xcb_atom_t target, Clock::time_point deadline, bool whole, std::string& data,
                    xcb_atom_t& type) {
    // Each request gets its own property, so that a late answer to an earlier one is never taken for it.
    const xcb_atom_t property = Properties[NextProperty++ % 16];
    xcb_delete_property(Conn, Window, property);
    xcb_convert_selection(Conn, Window, Clipboard, target, property, XCB_CURRENT_TIME);
    xcb_flush(Conn);
    xcb_generic_event_t* e = WaitFor(
        [&](xcb_generic_event_t* g) {
          if ((g->response_type & 0x7F) != XCB_SELECTION_NOTIFY) return false;
          auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(g);
          return n->requestor == Window && n->selection == Clipboard && n->target == target &&
                 (n->property == property || n->property == XCB_ATOM_NONE);
        },
        deadline);
    if (!e) return TTransfer::Failed;
    const bool refused = reinterpret_cast<xcb_selection_notify_event_t*>(e)->property == XCB_ATOM_NONE;
    std::free(e);
    if (refused) return TTransfer::Refused;
    if (!GetProperty(property, data, type)) return TTransfer::Failed;
    // An incremental transfer not to be fetched keeps its property: deleting it would ask the owner for the
    // first piece, and then wait for a deletion that never comes.
    if (type == Incr && !whole) return TTransfer::Ok;
    if (type != Incr) {
      xcb_delete_property(Conn, Window, property);
      xcb_flush(Conn);
      return TTransfer::Ok;
    }
    // Incremental: each deletion asks for the next piece; an empty piece ends it.
    data.clear();
    std::string piece;
    xcb_atom_t pieceType = XCB_ATOM_NONE;
    for (;;) {
      xcb_delete_property(Conn, Window, property);
      xcb_flush(Conn);
      xcb_generic_event_t* p = WaitFor(
          [&](xcb_generic_event_t* g) {
            if ((g->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
            auto* n = reinterpret_cast<xcb_property_notify_event_t*>(g);
            return n->window == Window && n->atom == property && n->state == XCB_PROPERTY_NEW_VALUE;
          },
          deadline);
      if (!p) return TTransfer::Failed;
      std::free(p);
      if (!GetProperty(property, piece, pieceType)) return TTransfer::Failed;
      if (piece.empty()) break;
      type = pieceType;
      data += piece;
      if (data.size() > kMaxBytes) return TTransfer::Failed;
    }
    xcb_delete_property(Conn, Window, property);
    xcb_flush(Conn);
    return TTransfer::Ok;
  }

  // The atoms the owner offers; nullopt without an answer, empty when it refused.
  std::optional<std::vector<xcb_atom_t>> OfferedTargets(Clock::time_point deadline) {
    std::string data;
    xcb_atom_t type = XCB_ATOM_NONE;
    const TTransfer t = Convert(TargetsAtom, deadline, true, data, type);
    if (t == TTransfer::Failed) return std::nullopt;
    std::vector<xcb_atom_t> atoms(t == TTransfer::Ok ? data.size() / 4 : 0);
    if (!atoms.empty()) std::memcpy(atoms.data(), data.data(), atoms.size() * 4);
    return atoms;
  }

  bool HasOwner() {
    xcb_get_selection_owner_reply_t* r =
        xcb_get_selection_owner_reply(Conn, xcb_get_selection_owner(Conn, Clipboard), nullptr);
    const bool owned = r && r->owner != XCB_WINDOW_NONE;
    std::free(r);
    return owned;
  }

  // Text in UTF-8 from the first text target the owner converts; "" when it converts none.
  std::optional<std::string> ReadText(Clock::time_point deadline) {
    for (xcb_atom_t target : TextTargets) {
      std::string data;
      xcb_atom_t type = XCB_ATOM_NONE;
      const TTransfer t = Convert(target, deadline, true, data, type);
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
    if (!HasOwner()) {
      p.Answered = true;
      return p;
    }
    std::optional<std::vector<xcb_atom_t>> targets = OfferedTargets(Clock::now() + kProbeWait);
    if (!targets) return p;
    xcb_atom_t text = XCB_ATOM_NONE;
    for (xcb_atom_t wanted : TextTargets)
      for (xcb_atom_t a : *targets)
        if (a == wanted && text == XCB_ATOM_NONE) text = a;
    std::vector<std::string> types;
    for (xcb_atom_t a : *targets) types.push_back(Name(a));
    bool nonEmptyText = false;
    if (text != XCB_ATOM_NONE) {
      std::string data;
      xcb_atom_t type = XCB_ATOM_NONE;
      const TTransfer t = Convert(text, Clock::now() + kProbeWait, false, data, type);
      if (t == TTransfer::Failed) return p;
      // An incremental transfer is announced only for more than a request holds: that is no empty text.
      nonEmptyText = t == TTransfer::Ok && (type == Incr || !data.empty());
    }
    const TClipboardOffer offer = OfferOf(nonEmptyText, types);
    p.Text = offer.Text;
    p.Picture = offer.Picture;
    p.Answered = true;
    return p;
  }

  void Run() {
    Ready = SetUp();
    Failed = !Ready;
    for (;;) {
      std::shared_ptr<TRequest> r;
      {
        std::unique_lock<std::mutex> l(Lock);
        Work.wait(l, [&] { return Stop || !Queue.empty(); });
        if (Stop) return;
        r = Queue.front();
        Queue.pop_front();
      }
      if (!Ready) {  // there is no connection: nothing is answered
        if (r->Kind == TRequest::TKind::Read) r->ReadResult.set_value(std::nullopt);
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
        case TRequest::TKind::Read:
          if (r->Mime == "text/plain") {
            r->ReadResult.set_value(ReadText(r->Deadline));
          } else {
            std::string data;
            xcb_atom_t type = XCB_ATOM_NONE;
            const TTransfer t = Convert(Intern(r->Mime), r->Deadline, true, data, type);
            if (t == TTransfer::Failed) r->ReadResult.set_value(std::nullopt);
            else r->ReadResult.set_value(t == TTransfer::Ok ? data : std::string());
          }
          break;
      }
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
    if (r->Kind == TRequest::TKind::Read) r->ReadResult.set_value(std::nullopt);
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

std::optional<std::string> TXSelectionReader::Read(const std::string& mime, std::chrono::milliseconds bound) {
  auto r = std::make_shared<TRequest>();
  r->Kind = TRequest::TKind::Read;
  r->Mime = mime;
  r->Deadline = Clock::now() + bound;
  std::future<std::optional<std::string>> f = r->ReadResult.get_future();
  {
    std::lock_guard<std::mutex> l(state_->Lock);
    state_->Queue.push_front(r);  // ahead of the probes: someone waits for it
    state_->Work.notify_one();
  }
  if (f.wait_for(bound) != std::future_status::ready) return std::nullopt;
  return f.get();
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
std::optional<std::string> TXSelectionReader::Read(const std::string&, std::chrono::milliseconds) { return std::nullopt; }

}  // namespace platform

#endif
