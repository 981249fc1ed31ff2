#pragma once
// The common dialogs. The program keeps its dialog objects (filters, folders, titles, options set up as the
// windows need them) and runs them through this service, so tests answer them with FakeDialogs
// (platform/qt/QtDoubles.h) and no test waits for a person.
#include <string>
#include <vector>

#include "platform/Color.h"
#include "platform/Services.h"
#include "platform/qt/Graphics.h"

class QFileDialog;
class QColorDialog;
class QWidget;

namespace platform {

class IDialogService {
 public:
  using Interface = IDialogService;
  virtual ~IDialogService() = default;
  // Runs an open or save dialog modally. On OK returns true with the chosen files (local paths) and the
  // 1-based index of the filter chosen; the dialog keeps the folder it ended in.
  virtual bool ExecFile(QFileDialog& dialog, std::vector<std::string>& files, int& filterIndex) = 0;
  // Runs a colour dialog starting at color; on OK returns true with the chosen colour.
  virtual bool ExecColor(QColorDialog& dialog, TColor& color) = 0;
  // The font dialog starting at font; on OK returns true with the chosen font (name, size, style, colour).
  virtual bool ExecFont(QWidget* parent, TFont& font) = 0;
};

template <>
IDialogService& Service<IDialogService>::Fallback();
inline IDialogService& Dialogs() { return Service<IDialogService>::Get(); }

}  // namespace platform
