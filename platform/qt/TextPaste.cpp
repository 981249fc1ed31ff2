#include "platform/qt/TextPaste.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

#include "platform/Desktop.h"
#include "platform/qt/QtServices.h"

namespace platform {

namespace {

std::function<void()>& NoAnswer() {
  static std::function<void()> noAnswer;
  return noAnswer;
}

// A spin box's line edit and its step state are its own business; its paste and its menu are ours.
struct TSpinBoxParts : QAbstractSpinBox {
  using QAbstractSpinBox::lineEdit;
  using QAbstractSpinBox::stepEnabled;
};

QLineEdit* SpinBoxEdit(QAbstractSpinBox* s) { return (s->*(&TSpinBoxParts::lineEdit))(); }

// The line edit that a paste into the object goes to: itself, a spin box's, an editable combo box's.
QLineEdit* FieldOf(QObject* o) {
  if (auto* e = qobject_cast<QLineEdit*>(o)) return e;
  if (auto* s = qobject_cast<QAbstractSpinBox*>(o)) return SpinBoxEdit(s);
  if (auto* c = qobject_cast<QComboBox*>(o)) return c->isEditable() ? c->lineEdit() : nullptr;
  return nullptr;
}

// The menu a field's context menu event opens, as Qt's own but for its Paste, which is enabled by what the
// clipboard is known to offer (or while that is not known) and pastes through PasteInto.
void FieldMenu(QWidget* owner, QLineEdit* edit, const QPoint& at) {
  QMenu menu(owner);
  menu.setObjectName("qt_edit_menu");
  const bool writable = !edit->isReadOnly(), shown = edit->echoMode() == QLineEdit::Normal;
  auto add = [&](const char* name, const QString& text, QKeySequence::StandardKey key, bool enabled) {
    const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
    QAction* a = menu.addAction(shortcut.isEmpty() ? text : text + '\t' + shortcut);
    a->setObjectName(name);
    a->setEnabled(enabled);
    return a;
  };
  QPointer<QLineEdit> field(edit);
  auto on = [&](QAction* a, std::function<void()> f) {
    QObject::connect(a, &QAction::triggered, edit, [field, f] {
      if (field) f();
    });
  };
  if (writable) {
    on(add("edit-undo", QLineEdit::tr("&Undo"), QKeySequence::Undo, edit->isUndoAvailable()), [edit] { edit->undo(); });
    on(add("edit-redo", QLineEdit::tr("&Redo"), QKeySequence::Redo, edit->isRedoAvailable()), [edit] { edit->redo(); });
    menu.addSeparator();
    on(add("edit-cut", QLineEdit::tr("Cu&t"), QKeySequence::Cut, edit->hasSelectedText() && shown),
       [edit] { edit->cut(); });
  }
  on(add("edit-copy", QLineEdit::tr("&Copy"), QKeySequence::Copy, edit->hasSelectedText() && shown),
     [edit] { edit->copy(); });
  if (writable) {
    const TClipboardOffer offer = Service<IClipboardService>::Get().Offer();
    on(add("edit-paste", QLineEdit::tr("&Paste"), QKeySequence::Paste, offer.Text || !offer.Answered),
       [edit] { PasteInto(edit, false); });
    on(add("edit-delete", QLineEdit::tr("Delete"), QKeySequence::UnknownKey,
           !edit->text().isEmpty() && edit->hasSelectedText()),
       [edit] { edit->del(); });
  }
  menu.addSeparator();
  auto* spin = qobject_cast<QAbstractSpinBox*>(owner);
  QPointer<QAbstractSpinBox> spinBox(spin);
  QAction* all = add("select-all", spin ? QAbstractSpinBox::tr("&Select All") : QLineEdit::tr("Select All"),
                     QKeySequence::SelectAll, !edit->text().isEmpty() && edit->selectedText() != edit->text());
  on(all, [edit, spinBox] {
    if (spinBox) spinBox->selectAll();
    else edit->selectAll();
  });
  if (spin) {
    menu.addSeparator();
    const auto steps = (spin->*(&TSpinBoxParts::stepEnabled))();
    on(add("step-up", QAbstractSpinBox::tr("&Step up"), QKeySequence::UnknownKey,
           bool(steps & QAbstractSpinBox::StepUpEnabled)),
       [spinBox] {
         if (spinBox) spinBox->stepBy(1);
       });
    on(add("step-down", QAbstractSpinBox::tr("Step &down"), QKeySequence::UnknownKey,
           bool(steps & QAbstractSpinBox::StepDownEnabled)),
       [spinBox] {
         if (spinBox) spinBox->stepBy(-1);
       });
  }
  menu.exec(at);
}

class TextPasteFilter : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        if (!k->matches(QKeySequence::Paste)) return false;
        QLineEdit* edit = FieldOf(watched);
        if (!edit || edit->isReadOnly()) return false;
        // Ctrl+Shift+Insert pastes the primary selection, as in Qt's own fields on X11.
        const bool selection = k->key() == Qt::Key_Insert &&
                               k->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                               Service<IClipboardService>::Get().HasSelection();
        PasteInto(edit, selection);
        return true;
      }
      case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (m->button() != Qt::MiddleButton || !edit || edit->isReadOnly() ||
            !Service<IClipboardService>::Get().HasSelection())
          return false;
        edit->deselect();
        PasteInto(edit, true);
        return true;
      }
      case QEvent::ContextMenu: {
        auto* owner = qobject_cast<QWidget*>(watched);
        QLineEdit* edit = FieldOf(watched);
        // A field that shows a menu of its own (or none) keeps it.
        if (!owner || !edit || owner->contextMenuPolicy() != Qt::DefaultContextMenu) return false;
        FieldMenu(owner, edit, static_cast<QContextMenuEvent*>(e)->globalPos());
        return true;
      }
      default: return false;
    }
  }
};

}  // namespace

void PasteInto(QLineEdit* edit, bool selection) {
  if (!edit || edit->isReadOnly()) return;
  QPointer<QLineEdit> field(edit);
  Service<IClipboardService>::Get().ReadTextLater(selection, [field](std::optional<std::string> text) {
    // Its window closed meanwhile (a dialog is hidden, or gone): the paste has nowhere to go.
    if (!field || !field->isVisible()) return;
    if (!text) {
      if (NoAnswer()) NoAnswer()();
      return;
    }
    const QString pasted = QString::fromStdString(*text);
    if (pasted.isEmpty() && !field->hasSelectedText()) return;
    field->insert(pasted);
  });
}

void InstallTextPaste(std::function<void()> noAnswer) {
  NoAnswer() = std::move(noAnswer);
  InstallApplicationFilterOnce<TextPasteFilter>();
}

}  // namespace platform
