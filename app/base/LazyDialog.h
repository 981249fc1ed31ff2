#pragma once
// A window's dialog that is built when a command first uses it. Building Qt's file and colour dialogs costs
// more than the rest of the main window together, and nothing needs them before a command runs, so the window
// holds each behind one of these: `Dialog->...` and `*Dialog` build it on first use with what its maker sets
// (filters, options, object name) and then apply, in order, what was configured while it did not exist yet.
#include <functional>
#include <utility>
#include <vector>

template <class D>
class TLazyDialog {
 public:
  using TMaker = std::function<D*()>;
  void SetMaker(TMaker make) { make_ = std::move(make); }

  D* get() {
    if (!dialog_ && make_) {
      dialog_ = make_();
      std::vector<std::function<void(D&)>> pending = std::move(pending_);
      pending_.clear();
      for (auto& f : pending) f(*dialog_);
    }
    return dialog_;
  }
  D* operator->() { return get(); }
  D& operator*() { return *get(); }
  // The dialog when it has been built, else null; builds nothing.
  D* IfBuilt() const { return dialog_; }
  // Applies a setting now when the dialog exists, else once it is built.
  void Configure(std::function<void(D&)> f) {
    if (dialog_) f(*dialog_);
    else pending_.push_back(std::move(f));
  }

 private:
  TMaker make_;
  D* dialog_ = nullptr;  // owned by its Qt parent
  std::vector<std::function<void(D&)>> pending_;
};
