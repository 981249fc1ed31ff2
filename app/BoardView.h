#pragma once
// A plain widget that shows the board: it paints the board's rendered diagram, follows the board's size and
// repaints when the board asks. Mouse input is handed to the board by the board widget proper.
#include <QImage>
#include <QWidget>

class TqxChessBrd;

class BoardView : public QWidget {
  Q_OBJECT
 public:
  BoardView(TqxChessBrd& board, QWidget* parent);
  ~BoardView() override;

  // Renders the board now and resizes the widget to the diagram's size.
  void RenderNow();

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  TqxChessBrd& board_;
  QImage image_;         // the last rendered diagram
  bool pending_ = false;  // a render is queued
};
