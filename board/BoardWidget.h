#pragma once
// The widget that shows a TqxChessBrd on a window: it renders the board outside the paint handler, keeps
// the last picture while the board's update lock is on, takes the board's direct drawing (single squares,
// animation frames), and turns mouse and key input into the board's press, move, drag and drop calls.
#include <QImage>
#include <QWidget>
#include <memory>

class QLabel;
class TqxChessBrd;

class TBoardWidget : public QWidget {
  Q_OBJECT

 public:
  // The board must outlive the widget or be detached with SetBoard(nullptr) first.
  explicit TBoardWidget(QWidget* parent = nullptr, TqxChessBrd* board = nullptr);
  ~TBoardWidget() override;

  void SetBoard(TqxChessBrd* board);
  TqxChessBrd* Board() const { return board_; }
  // Renders now when a render is due (normally done from the event loop right after a change).
  void RenderNow();
  // The picture the widget shows.
  const QImage& Picture() const { return picture_; }
  // The floating drag image while a drag runs (nullptr otherwise); tests read its position.
  QWidget* DragImageWindow() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void ScheduleRender();
  void Connect();
  void Disconnect();
  void PaintDirect(const class TBitmap& bitmap, int x, int y);
  void BeginDragImage(const class TBitmap& image, int hotX, int hotY);
  void MoveDragImage(int x, int y);
  void EndDragImage();
  void SyncBounds();

  TqxChessBrd* board_ = nullptr;
  QImage picture_;
  bool renderPending_ = false;
  std::unique_ptr<QLabel> dragImage_;
  bool keyboardFocus_ = false;  // the focus came by Tab, Backtab or a shortcut
  int hotX_ = 0, hotY_ = 0;
};
