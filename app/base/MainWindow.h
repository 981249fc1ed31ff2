#pragma once
// What the other windows use of the main window, without the whole window class: the document's board, its
// undo history and modified mark, the caption, the shared save dialogs, and the window itself to stand over.
// The main window implements it and registers itself while it exists.
class QFileDialog;
class QWidget;
class TQXSaveDialog;
class TqxChessBrd;

class IMainWindow {
 public:
  // The window itself: the parent of dialogs, the frame they centre over.
  virtual QWidget& Window() = 0;
  // The document's board; null while the window is being built or taken down.
  virtual TqxChessBrd* Board() = 0;
  // The panel that holds the board: the browsers stand above its top edge.
  virtual QWidget* BoardPanel() = 0;
  // Caption := title + " - " + file name (or "Untitled") + "*" while modified.
  virtual void UpdateCaption() = 0;
  // The first change after a load or save sets Modified and rewrites the caption.
  virtual void MarkModified() = 0;
  // One undo snapshot of the board, header and footer.
  virtual void AddUndoStep() = 0;
  // MarkModified, then AddUndoStep: how every edit ends.
  virtual void EditEnding() = 0;
  // A browser that closes gives the Open command back.
  virtual void EnableOpenFile() = 0;
  // The shared save dialogs: the picture dialog with its colour-depth strip, and the diagram dialog.
  virtual TQXSaveDialog& PictureSaveDialog() = 0;
  virtual QFileDialog& DiagramSaveDialog() = 0;

 protected:
  ~IMainWindow() = default;
};

// The main window while it exists, else null.
IMainWindow* MainWindow();
// Called by the main window as it is made (with itself) and as it goes (with null).
void SetMainWindow(IMainWindow* window);

// The main window's board; throws std::logic_error while there is none.
TqxChessBrd& MainBoard();
// The main window's board, or null while there is none.
TqxChessBrd* MainBoardIfAny();

// Moves Window so that its middle stands over the main window's, frames included, inside the screen; FitFirst
// first sizes it to its contents. Nothing happens while there is no main window.
void CentreOverMainWindow(QWidget& window, bool fitFirst = false);
// A window whose controls are placed by hand for the default font grows, its controls with it, by as much as the
// font in force needs for every text to show whole, within the screen; at the default font it keeps its size.
void FitPlacedControlsToFont(QWidget& window);
// The same over another window (a browser, for its dialogs).
void CentreOver(QWidget& window, const QWidget& over);
// Places a browser over the main window: centred across it, the lower edge of its frame at the top of the board
// panel; inside the screen and beside the windows that stay on top. Nothing happens while there is no main
// window.
void PlaceOverBoard(QWidget& window);
// Sets the speed of the board's move animation; nothing happens while there is no main window.
void SetMainBoardAnimationSpeed(int speed);
