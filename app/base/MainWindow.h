#pragma once
// What the small dialogs use of the main window, without the whole window class: their place over it and the
// board's animation speed. Each does nothing while there is no main window.
class QWidget;

// Moves Window so that its middle stands over the main window's, frames included; FitFirst first sizes it
// to its contents.
void CentreOverMainWindow(QWidget& window, bool fitFirst = false);
// Sets the speed of the board's move animation.
void SetMainBoardAnimationSpeed(int speed);
