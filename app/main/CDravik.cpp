// The main window: the board, menus, toolbars, status bar and the state timer.
#include "app/main/CDravik.h"
#include "app/base/MainWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <fstream>

#include "app/dialogs/About.h"
#include "app/dialogs/Animation.h"
#include "app/dialogs/BrdSet.h"
#include "app/dialogs/Header.h"
#include "app/base/GenUtil.h"
#include "app/base/HourGlass.h"
#include "app/pgn/Pgn.h"
#include "app/dialogs/QXSaveDialog.h"
#include "app/dialogs/Tips.h"
#include "app/epd/epd.h"
#include "app/base/uUndoList.h"
#include "board/BoardWidget.h"
#include "helpers/QXUtil.h"
#include "platform/Desktop.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Services.h"
#include "platform/qt/DropRead.h"
#include "platform/qt/KeyLocks.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/QtHelp.h"

// Set by the constructor only when no main window was made before it; the destructor and a failed
// construction set it back to nullptr, but only while it still points at that window.
TfrmCDravik* frmCDravik = nullptr;

// False until FormShow has placed the window and shown the board. While it is false, FormResize
// neither centres the board nor writes the bounds, so the resizes made during construction and
// placement never reach the store.
bool TrackGeometry = false;
// When not empty, WMAfterShow opens its first entry instead of starting on an empty, freshly shown
// diagram.
std::vector<std::string> ParamStr;

namespace {

// Restores the cursor on every way out of a command that shows the hourglass.

// Toolbar glyphs, drawn in a 16 x 16 box.
QIcon ToolGlyph(const char* name) {
  // Every glyph starts as a transparent 16 x 16 pixmap, so a name that no branch below knows gives
  // an empty icon rather than an error.
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const std::string n = name;
  QPen pen(QColor(40, 40, 40), 1.2);
  p.setPen(pen);
  // A sheet of paper with its top right corner cut off, placed by the offset X and Y; "copy" draws
  // it twice, at (0, 0) and at (4, 2), so the second sheet lies over the first.
  auto page = [&](double x, double y, const QColor& fill) {
    QPainterPath path;
    path.moveTo(x + 2, y + 1);
    path.lineTo(x + 9, y + 1);
    path.lineTo(x + 12, y + 4);
    path.lineTo(x + 12, y + 14);
    path.lineTo(x + 2, y + 14);
    path.closeSubpath();
    p.setBrush(fill);
    p.drawPath(path);
  };
  // A blue curved stroke ending in a filled triangle; Left true points the head to the left for
  // undo, false draws the mirror image for redo.
  auto arrow = [&](bool left) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(20, 90, 170), 2));
    QPainterPath path;
    if (left) {
      path.moveTo(13, 12);
      path.cubicTo(13, 5, 8, 4, 4, 6);
    } else {
      path.moveTo(3, 12);
      path.cubicTo(3, 5, 8, 4, 12, 6);
    }
    p.drawPath(path);
    p.setBrush(QColor(20, 90, 170));
    // The head is filled with no outline, so the 2-pixel pen set for the stroke does not make the
    // triangle larger than its three points.
    p.setPen(Qt::NoPen);
    QPolygonF head;
    if (left) head << QPointF(1, 6) << QPointF(6, 2) << QPointF(6, 10);
    else head << QPointF(15, 6) << QPointF(10, 2) << QPointF(10, 10);
    p.drawPolygon(head);
  };
  // A 4 by 4 checker of 3-pixel squares from (2, 2), a square grey where rank plus file is odd,
  // framed by a 12-pixel outline in the pen set above.
  auto board = [&]() {
    for (int r = 0; r < 4; ++r)
      for (int f = 0; f < 4; ++f)
        p.fillRect(2 + f * 3, 2 + r * 3, 3, 3, (r + f) % 2 ? QColor(120, 120, 120) : Qt::white);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(1.5, 1.5, 12, 12));
  };
  // Branches that set no pen of their own draw with the 1.2-pixel dark pen set above; "cut" and
  // "flip" replace it, and later branches see their change only within the same call.
  if (n == "new") {
    page(1, 0, Qt::white);
  } else if (n == "open") {
    p.setBrush(QColor(240, 200, 90));
    p.drawRect(QRectF(1.5, 4.5, 13, 9));
    p.drawRect(QRectF(1.5, 3, 5, 2));
  } else if (n == "save") {
    p.setBrush(QColor(60, 80, 160));
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.fillRect(4, 2, 8, 5, Qt::white);
    p.fillRect(5, 10, 6, 4, QColor(200, 200, 200));
  } else if (n == "image") {
    p.setBrush(QColor(170, 210, 250));
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    p.setBrush(QColor(60, 150, 60));
    QPolygonF hill;
    hill << QPointF(2, 13) << QPointF(7, 7) << QPointF(10, 10) << QPointF(12, 8) << QPointF(14, 13);
    p.drawPolygon(hill);
  } else if (n == "cut") {
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.drawLine(QPointF(4, 1), QPointF(11, 10));
    p.drawLine(QPointF(12, 1), QPointF(5, 10));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(4, 12), 2.5, 2.5);
    p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
  } else if (n == "copy") {
    page(0, 0, Qt::white);
    page(4, 2, Qt::white);
  } else if (n == "paste") {
    p.setBrush(QColor(190, 150, 90));
    p.drawRect(QRectF(1.5, 2.5, 11, 12));
    p.fillRect(4, 1, 5, 3, QColor(120, 120, 120));
    page(5, 4, Qt::white);
  } else if (n == "undo") {
    arrow(true);
  } else if (n == "redo") {
    arrow(false);
  } else if (n == "print") {
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(1.5, 6.5, 13, 6));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.drawRect(QRectF(4.5, 10.5, 7, 4));
  } else if (n == "preview") {
    page(0, 0, Qt::white);
    p.setBrush(QColor(200, 230, 255));
    p.drawEllipse(QPointF(9, 8), 3.5, 3.5);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.drawLine(QPointF(11.5, 10.5), QPointF(15, 14));
  } else if (n == "start") {
    board();
    p.fillRect(2, 11, 12, 3, QColor(40, 40, 40));
  } else if (n == "clear") {
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
  } else if (n == "flip") {
    p.setPen(QPen(QColor(20, 90, 170), 2));
    p.drawLine(QPointF(5, 2), QPointF(5, 14));
    p.drawLine(QPointF(11, 2), QPointF(11, 14));
    p.drawLine(QPointF(5, 2), QPointF(2, 6));
    p.drawLine(QPointF(5, 2), QPointF(8, 6));
    p.drawLine(QPointF(11, 14), QPointF(8, 10));
    p.drawLine(QPointF(11, 14), QPointF(14, 10));
  } else if (n == "header" || n == "footer") {
    page(1, 0, Qt::white);
    // Header and footer share the page glyph and differ only in where the red bar lies: near the
    // top (y 3) for the header, near the bottom (y 10) for the footer.
    p.fillRect(3, n == "header" ? 3 : 10, 8, 3, QColor(200, 40, 40));
  } else if (n == "board") {
    board();
  }
  return QIcon(pm);
}

// The size the user chose, where the screen made the window smaller: while the window keeps the size it was
// given for the screen, that choice is what the store keeps (a height cut at scale 2 would cut the board at
// scale 1). Each side on its own; a side the user resizes is the user's again.
struct TFittedSize {
  // Chosen is the size the store held; Fitted is the size the screen cut that side to, or -1 when
  // the side was not cut or its fit has been forgotten.
  int ChosenWidth = 0, ChosenHeight = 0, FittedWidth = -1, FittedHeight = -1;
  // While the window keeps the fitted width, the chosen width is reported; the first other width
  // forgets the fit for good. Example: chosen 900, fitted 700: a width of 700 gives 900, then 720
  // gives 720, and a later 700 gives 700.
  int Width(int now) {
    if (now != FittedWidth) FittedWidth = -1;
    return FittedWidth < 0 ? now : ChosenWidth;
  }
  int Height(int now) {
    if (now != FittedHeight) FittedHeight = -1;
    return FittedHeight < 0 ? now : ChosenHeight;
  }
};
// Written by PlaceWindow and read on every resize by FormResize, so both agree on which sides
// still carry the user's chosen size.
TFittedSize FittedSize;

// Applies the stored bounds so that the window can be reached: inside the available area of its screen, with
// room for the frame; the settings take the bounds applied, the size as chosen where the screen cut it. The stored
// corner is the frame's, as x() and y() report it, so it is given to the window as its frame position: a window manager
// then puts the title bar there, not the client.
void PlaceWindow(QWidget& w, TProgramSettings& ps) {
  // FitOnScreen gives the bounds actually applied; they can differ from the stored ones in corner
  // and in size.
  const TWindowBounds b = FitOnScreen(w, {ps.Left, ps.Top, ps.Width, ps.Height});
  // A side counts as fitted only when the screen made it smaller. Example: a stored height of 900
  // on a screen with room for 700 gives FittedHeight 700, while a width that fits keeps -1.
  FittedSize = {ps.Width, ps.Height, b.Width < ps.Width ? b.Width : -1, b.Height < ps.Height ? b.Height : -1};
  ps.Left = b.Left;
  ps.Top = b.Top;
  // Read through FittedSize, so a cut side keeps the chosen value in the settings (900 in the
  // example) and a side that fitted keeps the applied one.
  ps.Width = FittedSize.Width(b.Width);
  ps.Height = FittedSize.Height(b.Height);
  w.resize(b.Width, b.Height);
  w.move(b.Left, b.Top);
  // Moved by its frame: a window manager puts the title bar at the corner. The widget's geometry is set
  // first, so that showing the window leaves this placement as it is.
  if (QWindow* handle = w.windowHandle()) handle->setFramePosition(QPoint(b.Left, b.Top));
}

// Short part of a hint for the tooltip, long part for the status bar.
void SetHint(QWidget* w, const char* hint) {
  // Example: "Open a File|Open a chess file" gives the tooltip "Open a File" and the status tip
  // "Open a chess file"; a hint without a bar gives both the whole text.
  QString h = QString::fromUtf8(hint);
  int bar = h.indexOf('|');
  w->setToolTip(bar < 0 ? h : h.left(bar));
  w->setStatusTip(bar < 0 ? h : h.mid(bar + 1));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Creation and destruction

TfrmCDravik::TfrmCDravik(QWidget* parent) : QMainWindow(parent) {
  // Both globals are taken only when still empty, so a second main window leaves them pointing at
  // the first.
  if (!frmCDravik) frmCDravik = this;
  if (!MainWindow()) SetMainWindow(this);
  setObjectName("frmCDravik");
  platform::SetHelpContext(this, 1010);
  // Title, system menu, minimise and close buttons, with no maximise button among the flags.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  QFont font = this->font();
  font.setPointSize(8);
  setFont(font);
  setMinimumSize(300, 350);
  resize(443, 511);

  // The board model must exist before BuildComponents, which hands it to the board view; it stays
  // hidden until FormShow makes it visible.
  qxChessBrd1 = std::make_unique<TqxChessBrd>();
  qxChessBrd1->SetVisible(false);
  qxChessBrd1->SetAnimationSpeed(settings::AnimationSpeed.Maximum);
  qxChessBrd1->SetCoordenateBackColor(clWhite);
  TBoardFont boardFont = qxChessBrd1->GetFont();
  boardFont.Name = "MS Sans Serif";
  boardFont.Size = 12;  // 16 pixels
  boardFont.Style = 1;
  qxChessBrd1->SetFont(boardFont);

  // Any step here may throw, the last one from the settings store; the catch then undoes what the
  // constructor has done so far and passes the error on.
  try {
    BuildComponents();
    BuildToolbars();
    BuildMenus();
    ConnectBoard();

    // The creation handler proper.
    InitIconResources();
    if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(QIcon(":/icons/chess-dravik.png"));
    setWindowIcon(QApplication::windowIcon());
    HelpFile = platform::Services::Paths().ProgramDir() + "DRAVIK.HLP";
    StatusPanels[0]->setText(QString::fromStdString(ApplicationTitle));
    TrackGeometry = false;
    // The undo list is owned by this window: the destructor and the catch below both delete it.
    UndoList = new TUndoList(GetTempDir());
    // The recent lists are emptied first, so that after loading they hold only what the store
    // holds.
    ProgramSettings.EPDFiles.clear();
    ProgramSettings.PGNFiles.clear();
    ProgramSettings.ZDGFiles.clear();
    LoadRecentFiles();  // a value of the wrong type raises the store's error
  } catch (...) {
    // The destructor does not run for a window that was never made: undo its work here, so that neither
    // the board view outlives the board nor the global points at the dead window.
    delete boardView;
    boardView = nullptr;
    delete UndoList;
    UndoList = nullptr;
    if (frmCDravik == this) frmCDravik = nullptr;
    if (MainWindow() == this) SetMainWindow(nullptr);
    throw;
  }
  // Reached only by a window whose construction succeeded: the board panel takes drops and its
  // events go through eventFilter.
  TryingOtherKind = false;
  pnlBoard->setAcceptDrops(true);
  pnlBoard->installEventFilter(this);

  // Every 100 ms the handler refreshes the toolbar buttons, the key indicators and the piece
  // button mode from the board, the clipboard and the undo list.
  tmrButtonsEnable = new QTimer(this);
  tmrButtonsEnable->setObjectName("tmrButtonsEnable");
  tmrButtonsEnable->setInterval(100);
  connect(tmrButtonsEnable, &QTimer::timeout, this, [this]() { tmrButtonsEnableTimer(); });
  tmrButtonsEnable->start();
  // Menu shortcuts see the same enabling as the opened menus.
  qApp->installEventFilter(this);
}

TfrmCDravik::~TfrmCDravik() {
  // The application-wide filter goes first, so no event of any window is passed to a window
  // already being torn down.
  qApp->removeEventFilter(this);
  pnlBoard->removeEventFilter(this);
  delete boardView;  // it refers to the board, which goes first
  boardView = nullptr;
  delete UndoList;
  UndoList = nullptr;
  if (frmCDravik == this) frmCDravik = nullptr;
  if (MainWindow() == this) SetMainWindow(nullptr);
}

// A vertical stack of the bevel, the command toolbar, the piece toolbar and the scroll area; only
// the scroll area stretches, so it takes every change of the window's height.
void TfrmCDravik::BuildComponents() {
  auto* central = new QWidget(this);
  central->setObjectName("centralWidget");
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Bevel1 = new QFrame(central);
  Bevel1->setObjectName("Bevel1");
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1->setFixedHeight(4);
  layout->addWidget(Bevel1);

  pnlToolbar = new QWidget(central);
  pnlToolbar->setObjectName("pnlToolbar");
  // The fixed heights of both toolbars are what ToggleToolbar adds to or takes from the window's
  // height when a bar is shown or hidden.
  pnlToolbar->setFixedHeight(32);
  layout->addWidget(pnlToolbar);

  pnlFakeCoolBar = new QWidget(central);
  pnlFakeCoolBar->setObjectName("pnlFakeCoolBar");
  pnlFakeCoolBar->setFixedHeight(50);
  layout->addWidget(pnlFakeCoolBar);

  scbMainArea = new QScrollArea(central);
  scbMainArea->setObjectName("scbMainArea");
  scbMainArea->setFrameShape(QFrame::StyledPanel);
  scbMainArea->setWidgetResizable(true);
  scbMainArea->setFocusPolicy(Qt::NoFocus);  // no invisible stop in the Tab chain; keys reach it from the board
  auto* area = new QWidget;
  area->setObjectName("scbMainAreaClient");
  area->setAutoFillBackground(true);
  QPalette pal = area->palette();
  pal.setColor(QPalette::Window, platform::ToQColor(clAppWorkSpace));
  area->setPalette(pal);
  scbMainArea->setWidget(area);
  layout->addWidget(scbMainArea, 1);

  // The board panel is not in a layout: CentreBoardPanel places it by hand inside the scroll
  // client, and qxChessBrd1Resize sets its size to the board's.
  pnlBoard = new QWidget(area);
  pnlBoard->setObjectName("pnlBoard");
  // The view is a child of the panel but is deleted explicitly by the destructor, before the board
  // it draws goes with the window's members.
  boardView = new TBoardWidget(pnlBoard, qxChessBrd1.get());
  boardView->move(0, 0);
  pnlBoard->resize(292, 292);
  boardView->hide();

  setCentralWidget(central);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(true);
  // Panels 1 and 2 keep their 40 pixels. The hint panel takes up to its width (335, later the bar width
  // - 100) and the last panel what is left, so that neither holds the window wider than it is.
  const int widths[4] = {335, 40, 40, 30};
  // Panels 0 and 3 may shrink to nothing and grow to their maximum; panels 1 and 2 stay 40 pixels
  // wide for CAPS and NUM.
  for (int i = 0; i < 4; ++i) {
    auto* l = new QLabel(StatusBar1);
    l->setObjectName(QString("StatusPanel%1").arg(i));
    l->setTextFormat(Qt::PlainText);  // hints carry file names
    if (i == 1 || i == 2) {
      l->setFixedWidth(widths[i]);
      l->setAlignment(Qt::AlignCenter);
      l->setFrameShape(QFrame::Panel);
      l->setFrameShadow(QFrame::Sunken);
    } else {
      l->setMinimumWidth(0);
      l->setMaximumWidth(widths[i]);
      l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    // Only the hint panel takes the spare width of the bar.
    StatusBar1->addWidget(l, i == 0 ? 1 : 0);
    StatusPanels[i] = l;
  }
  setStatusBar(StatusBar1);

  // The status bar shows the title again once the pointer moves over an empty part of the window.
  for (QWidget* w :
       {static_cast<QWidget*>(area), pnlToolbar, pnlFakeCoolBar, static_cast<QWidget*>(boardView), central}) {
    w->setMouseTracking(true);
    w->installEventFilter(this);
  }

  // Each dialog is built by its maker on first use. The filter lets eventFilter see it being
  // shown, to stop the PGN viewer's autoplay, and blocks input to it while a command pumps events.
  auto makeDialog = [this](const char* name, const char* filter, QFileDialog::AcceptMode mode) {
    auto* d = new platform::TFileDialog(this);
    d->setObjectName(name);
    d->setAcceptMode(mode);
    // The filter text is split at ";;" into one name filter per entry, in the order written.
    d->setNameFilters(QString::fromLatin1(filter).split(";;"));
    d->installEventFilter(this);
    return d;
  };
  // Only an existing file can be chosen; the first filter offers the three chess file kinds
  // together.
  OpenDialog1.SetMaker([makeDialog]() {
    QFileDialog* d = makeDialog("OpenDialog1",
                                "Chess Files (*.zdg *.pgn *.epd);;Chess Diagrams (*.zdg);;PGN Files (*.pgn);;"
                                "EPD Files (*.epd);;All Files (*)",
                                QFileDialog::AcceptOpen);
    d->setFileMode(QFileDialog::ExistingFile);
    return d;
  });
  // Both commands ask their own question (the diagram once its extension is forced); EPD records are appended.
  SaveDialog2.SetMaker([makeDialog]() {
    QFileDialog* d = makeDialog("SaveDialog2", "EPD File (*.epd);;All Files (*)", QFileDialog::AcceptSave);
    d->setOption(QFileDialog::DontConfirmOverwrite);
    return d;
  });
  SaveDlgZDG.SetMaker([makeDialog]() {
    QFileDialog* d = makeDialog("SaveDlgZDG", "Chess Dravik Diagram (*.zdg);;All Files (*)", QFileDialog::AcceptSave);
    d->setOption(QFileDialog::DontConfirmOverwrite);
    return d;
  });
  QXSaveDialog1.SetMaker([this]() {
    auto* d = new TQXSaveDialog(this);
    d->setObjectName("QXSaveDialog1");
    d->installEventFilter(this);
    return d;
  });
  // The colour dialog is built non-native, as a widget the application's event filter can reach.
  ColorDialog1.SetMaker([this]() {
    auto* d = new QColorDialog(this);
    d->setObjectName("ColorDialog1");
    d->setOption(QColorDialog::DontUseNativeDialog);
    d->installEventFilter(this);
    return d;
  });
}

void TfrmCDravik::BuildToolbars() {
  struct ButtonDef {
    QToolButton** target;
    const char* name;
    const char* glyph;
    const char* hint;
    int group;
    void (TfrmCDravik::*handler)();
  };
  // Group numbers only separate the buttons: each change of group leaves a 5-pixel gap before the
  // next button.
  const ButtonDef defs[] = {
      {&spbNew, "spbNew", "new", "New Diagram|Start editing a new diagram", 0, &TfrmCDravik::mnuFileNewClick},
      {&spbOpenFile, "spbOpenFile", "open", "Open a File|Open a chess file", 0, &TfrmCDravik::mnuFileOpenClick},
      {&spbSaveEPD, "spbSaveEPD", "save", "Save Diagram|Save current chess diagram", 0, &TfrmCDravik::mnuFileSaveClick},
      {&spbSaveImg, "spbSaveImg", "image", "Save Diagram as Image|Save current diagram as an image", 0,
       &TfrmCDravik::spbSaveImgClick},
      {&spbCut, "spbCut", "cut", "Cut Diagram to Clipboard|Copy current diagram to the clipboard and clear board", 1,
       &TfrmCDravik::mnuEditCutClick},
      {&spbClipboard, "spbClipboard", "copy", "Copy Diagram to Clipboard|Copy current diagram to the clipboard", 1,
       &TfrmCDravik::spbClipboardClick},
      {&spbPaste, "spbPaste", "paste",
       "Paste|Paste text from the clipboard and translate it into a diagram (if possible)", 1,
       &TfrmCDravik::spbPasteClick},
      {&spbUndo, "spbUndo", "undo", "Undo Changes|Undo your latest changes to the current diagram", 1,
       &TfrmCDravik::mnuEditUndoClick},
      {&spbRedo, "spbRedo", "redo", "Redo Changes|Redo any undone changes to the current diagram", 1,
       &TfrmCDravik::mnuEditRedoClick},
      {&spbPrint, "spbPrint", "print", "Print Diagram|Print the current diagram", 2, &TfrmCDravik::spbPrintClick},
      {&spbPreview, "spbPreview", "preview", "Print Preview|Preview how your diagrams will look when printed", 2,
       &TfrmCDravik::mnuFilePreviewClick},
      {&spbStartPos, "spbStartPos", "start", "Starting Position|Setup the starting position", 3,
       &TfrmCDravik::spbStartPosClick},
      {&spbClearBoard, "spbClearBoard", "clear", "Clear Board|Remove all pieces from the chess board", 3,
       &TfrmCDravik::spbClearBoardClick},
      {&spbFlipBoard, "spbFlipBoard", "flip", "Invert Chess Board|Flip the chess board around", 3,
       &TfrmCDravik::mnuBrdSwitchClick},
      {&spbHeader, "spbHeader", "header", "Customize Header|Configure the diagram header", 4,
       &TfrmCDravik::mnuConfigHeaderClick},
      {&spbCustomize, "spbCustomize", "board", "Customize Board|Change one or more of the many board layout settings",
       4, &TfrmCDravik::mnuConfigBoardClick},
      {&spbFooter, "spbFooter", "footer", "Customize Footer|Configure the diagram footer", 4,
       &TfrmCDravik::mnuConfigFooterClick},
  };
  // Buttons are 24 pixels wide, starting at x 4. Example: the four group 0 buttons sit at 4, 28,
  // 52 and 76; Cut starts group 1, so x becomes 100 + 5 = 105.
  int x = 4, lastGroup = 0;
  for (const ButtonDef& d : defs) {
    if (d.group != lastGroup) x += 5;
    lastGroup = d.group;
    auto* b = new QToolButton(pnlToolbar);
    b->setObjectName(d.name);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::TabFocus);  // a click leaves the focus where it is
    b->setIcon(ToolGlyph(d.glyph));
    b->setIconSize(QSize(16, 16));
    b->setGeometry(x, 4, 24, 22);
    SetHint(b, d.hint);
    // The member handler is copied into the lambda, since the definition table lives only for this
    // call.
    auto handler = d.handler;
    connect(b, &QToolButton::clicked, this, [this, handler]() { (this->*handler)(); });
    *d.target = b;
    x += 24;
  }
  spbUndo->setEnabled(false);
  spbRedo->setEnabled(false);
  auto* line = new QFrame(pnlToolbar);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  // 2000 pixels spans any window width; the part beyond the toolbar is clipped.
  line->setGeometry(0, 30, 2000, 2);

  static const char* const names[6] = {"king", "queen", "bishop", "knight", "rook", "pawn"};
  // Twelve piece buttons with tags 1 to 12: 1 to 6 white king, queen, bishop, knight, rook, pawn,
  // then 7 to 12 the same in black. White button i sits at 8 + 34 i, black starts at 218, leaving
  // 6 pixels after the white pawn at 178.
  for (int i = 0; i < 12; ++i) {
    auto* b = new QToolButton(pnlFakeCoolBar);
    b->setObjectName(QString("SpeedButton%1").arg(i + 1));
    b->setProperty("tag", i + 1);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::TabFocus);  // a click leaves the focus where it is
    b->setCheckable(true);
    b->setIconSize(QSize(32, 32));
    int x0 = i < 6 ? 8 + 34 * i : 218 + 34 * (i - 6);
    b->setGeometry(x0, 7, 34, 34);
    QString hint = QString("Insert %1 %2 on chess board").arg(i < 6 ? "white" : "black").arg(names[i % 6]);
    b->setToolTip(hint);
    b->setStatusTip(hint);
    const int tag = i + 1;
    // Checking one piece button unchecks the others, yet, unlike an exclusive group, every button
    // may also be left unchecked.
    connect(b, &QToolButton::toggled, this, [this, b](bool on) {
      if (!on) return;
      for (QToolButton* other : SpeedButtons)
        if (other != b) other->setChecked(false);
    });
    // A click counts only in push mode, which the timer turns on while squares are selected;
    // otherwise the button just toggles.
    connect(b, &QToolButton::clicked, this, [this, tag]() {
      if (pieceButtonsPush_) PieceButtonClick(tag);
    });
    SpeedButtons[i] = b;
  }
  auto* line2 = new QFrame(pnlFakeCoolBar);
  line2->setFrameShape(QFrame::HLine);
  line2->setFrameShadow(QFrame::Sunken);
  line2->setGeometry(0, 48, 2000, 2);
  // Tab goes from the board through the toolbar buttons to the piece buttons, and round again.
  QWidget* previous = boardView;
  for (QToolButton* b : pnlToolbar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
    QWidget::setTabOrder(previous, b);
    previous = b;
  }
  for (QToolButton* b : SpeedButtons) {
    QWidget::setTabOrder(previous, b);
    previous = b;
  }
}

namespace {

// The hint becomes the status tip only; menu items get no tooltip. An empty key sequence sets no
// shortcut.
QAction* AddItem(QMenu* menu, const char* name, const char* caption, const char* hint,
                 const QKeySequence& key = QKeySequence()) {
  QAction* a = menu->addAction(QString::fromUtf8(caption));
  a->setObjectName(name);
  a->setStatusTip(QString::fromUtf8(hint));
  if (!key.isEmpty()) a->setShortcut(key);
  return a;
}

// The sub-menu's own action is named with "Item" appended, so the menu and the action that opens
// it have distinct names.
QMenu* AddSub(QMenu* menu, const char* name, const char* caption, const char* hint) {
  QMenu* m = menu->addMenu(QString::fromUtf8(caption));
  m->setObjectName(name);
  m->menuAction()->setObjectName(QString(name) + "Item");
  m->menuAction()->setStatusTip(QString::fromUtf8(hint));
  return m;
}

}  // namespace

// The same items are built twice: into the Board menu with names starting "mnuBrd" and into the
// pop-up with names starting "pop"; Popup chooses which set of handlers the items call.
void TfrmCDravik::BuildBoardItems(QMenu* menu, BoardItems& it, bool popup) {
  const char* p = popup ? "pop" : "mnuBrd";
  auto n = [p](const char* suffix) {
    // Example: in the pop-up, n("Defect") gives "popDefect"; AddItem copies the name into the
    // object at once.
    static std::vector<std::string> keep;  // names live as long as the program
    keep.push_back(std::string(p) + suffix);
    return keep.back().c_str();
  };
  it.Defect = AddItem(menu, n("Defect"), "De&fect", "Swap the colour of the pieces on the selected squares");
  it.Delete = AddItem(menu, n("Delete"), "&Delete", "Remove the pieces from the selected squares");
  it.HL = AddSub(menu, n("HL"), "&Highlighting", "Highlight the selected squares");
  it.HLClear = AddItem(it.HL, n("HLClear"), "C&lear", "Remove the highlighting from the selected squares");
  it.HLMerge = AddItem(it.HL, n("HLMerge"), "&Merge", "Merge the highlighting with the square colour");
  it.HLUnmerge = AddItem(it.HL, n("HLUnmerge"), "&Unmerge", "Cover the square colour with the highlighting");
  it.HL->addSeparator();
  // Four highlight presets, numbered 1 to 4 in both caption and handler argument.
  for (int i = 0; i < 4; ++i) {
    std::string caption = "Option &" + std::to_string(i + 1);
    std::string suffix = "HLSetting" + std::to_string(i + 1);
    std::string hint = "Highlight with the colour of option " + std::to_string(i + 1);
    it.HLSettings[i] = AddItem(it.HL, n(suffix.c_str()), caption.c_str(), hint.c_str());
    const int preset = i + 1;
    connect(it.HLSettings[i], &QAction::triggered, this,
            [this, preset, popup]() { popup ? popHLSettingClick(preset) : mnuBrdHLSettingClick(preset); });
  }
  it.HL->addSeparator();
  it.HLCustomColor = AddItem(it.HL, n("HLCustomColor"), "&Custom Color...", "Highlight with a colour of your choice");

  static const char* const pieceCaps[6] = {"&King", "&Queen", "&Bishop", "K&night", "&Rook", "&Pawn"};
  static const char* const pieceLetters[6] = {"K", "Q", "B", "N", "R", "P"};
  static const char* const pieceNames[6] = {"king", "queen", "bishop", "knight", "rook", "pawn"};
  // Insert tags: white pieces 1 to 6 and black 7 to 12 (side * 6 + k + 1), white cross 13 and dot
  // 14, black cross 15 and dot 16. EnableInsertItems compares these tags with the selected piece.
  for (int side = 0; side < 2; ++side) {
    const char* colour = side == 0 ? "white" : "black";
    QMenu* sub = AddSub(
        menu, n(side == 0 ? "InsertWhite" : "InsertBlack"), side == 0 ? "Insert &White" : "Insert &Black",
        side == 0 ? "Insert a white piece on the selected squares" : "Insert a black piece on the selected squares");
    (side == 0 ? it.InsertWhite : it.InsertBlack) = sub;
    auto add = [&](const std::string& suffix, const char* caption, const std::string& hint, int tag) {
      QAction* a = AddItem(sub, n(suffix.c_str()), caption, hint.c_str());
      a->setData(tag);
      connect(a, &QAction::triggered, this, [this, tag, popup]() { popup ? popWKClick(tag) : mnuBrdWKClick(tag); });
    };
    const std::string sidePrefix = side == 0 ? "W" : "B";
    for (int k = 0; k < 6; ++k)
      add(sidePrefix + pieceLetters[k], pieceCaps[k], std::string("Insert a ") + colour + " " + pieceNames[k],
          side * 6 + k + 1);
    sub->addSeparator();
    add(sidePrefix + "X", "&Cross", std::string("Insert a ") + colour + " cross", side == 0 ? 13 : 15);
    add(sidePrefix + "O", "&Dot", std::string("Insert a ") + colour + " dot", side == 0 ? 14 : 16);
  }
  menu->addSeparator();
  it.Clear = AddItem(menu, n("Clear"), "C&lear Board", "Remove all pieces from the chess board");
  // Ctrl+I and Ctrl+S belong to the File menu; here they are only shown.
  it.Switch = AddItem(menu, n("Switch"), "&Invert Board\tCtrl+I", "Flip the chess board around");
  // The two captions differ only in the accelerator letter of the item.
  it.StartPos = AddItem(menu, n("StartPos"), popup ? "S&tarting Position\tCtrl+S" : "&Starting Position\tCtrl+S",
                        "Setup the starting position");
  menu->addSeparator();
  it.Style = AddSub(menu, n("Style"), "Piece St&yle", "Choose the piece set");
  auto* styles = new QActionGroup(this);
  it.Smart = AddItem(it.Style, n("Smart"), popup ? "&Smart" : "S&mart", "Use the Smart piece set");
  it.Hastings = AddItem(it.Style, n("Hastings"), "&Hastings", "Use the Hastings piece set");
  it.Linares = AddItem(it.Style, n("Linares"), "&Linares", "Use the Linares piece set");
  for (QAction* a : {it.Smart, it.Hastings, it.Linares}) {
    a->setCheckable(true);
    styles->addAction(a);
  }
  menu->addSeparator();
  // Select and Unselect exist in the pop-up only and both call popSelectClick; popBoardPopup
  // enables just one of them, by whether the clicked square is selected.
  if (popup) {
    popSelect = AddItem(menu, "popSelect", "&Select", "Select this square");
    popUnselect = AddItem(menu, "popUnselect", "&Unselect", "Unselect this square");
    connect(popSelect, &QAction::triggered, this, [this]() { popSelectClick(); });
    connect(popUnselect, &QAction::triggered, this, [this]() { popSelectClick(); });
  }
  it.SelAll = AddItem(menu, n("SelAll"), "Select &All", "Select all squares");
  it.UnselAll =
      AddItem(menu, n(popup ? "UnAll" : "UnselAll"), popup ? "U&nselect All" : "&Unselect All", "Unselect all squares");

  auto on = [this](QAction* a, auto f) { connect(a, &QAction::triggered, this, f); };
  if (popup) {
    on(it.Defect, [this]() { popDefectClick(); });
    on(it.Delete, [this]() { popDeleteClick(); });
    on(it.HLClear, [this]() { popHLClearClick(); });
    on(it.HLMerge, [this]() { popHLMergeClick(); });
    on(it.HLUnmerge, [this]() { popHLUnmergeClick(); });
    on(it.HLCustomColor, [this]() { popHLCustomColorClick(); });
    on(it.UnselAll, [this]() { popUnAllClick(); });
  } else {
    on(it.Defect, [this]() { mnuBrdDefectClick(); });
    on(it.Delete, [this]() { mnuBrdDeleteClick(); });
    on(it.HLClear, [this]() { mnuBrdHLClearClick(); });
    on(it.HLMerge, [this]() { mnuBrdHLMergeClick(); });
    on(it.HLUnmerge, [this]() { mnuBrdHLUnmergeClick(); });
    on(it.HLCustomColor, [this]() { mnuBrdHLCustomColorClick(); });
    on(it.UnselAll, [this]() { mnuBrdUnselAllClick(); });
  }
  on(it.Clear, [this]() { spbClearBoardClick(); });
  on(it.Switch, [this]() { mnuBrdSwitchClick(); });
  on(it.StartPos, [this]() { spbStartPosClick(); });
  on(it.Smart, [this]() { mnuBrdStyleClick(psSmartReg); });
  on(it.Hastings, [this]() { mnuBrdStyleClick(psHastings); });
  on(it.Linares, [this]() { mnuBrdStyleClick(psLinares); });
  on(it.SelAll, [this]() { mnuBrdSelAllClick(); });
}

void TfrmCDravik::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu1");
  auto on = [this](QAction* a, auto f) { connect(a, &QAction::triggered, this, f); };

  mnuFile = bar->addMenu("&File");
  mnuFile->setObjectName("mnuFile");
  mnuFileNew = AddItem(mnuFile, "mnuFileNew", "&New", "Start editing a new diagram");
  mnuFileOpen = AddItem(mnuFile, "mnuFileOpen", "&Open...", "Open a chess file", QKeySequence(Qt::Key_F7));
  mnuFileReopen = AddSub(mnuFile, "mnuFileReopen", "&Reopen", "Open a recently used file");
  mnuFile->addSeparator();
  mnuFileSave = AddItem(mnuFile, "mnuFileSave", "&Save", "Save current chess diagram", QKeySequence("Ctrl+S"));
  mnuFileSaveAs = AddItem(mnuFile, "mnuFileSaveAs", "Save &As...", "Save current chess diagram under a new name");
  mnuFileSaveEPD = AddItem(mnuFile, "mnuFileSaveEPD", "Save as &EPD...", "Add the current position to an EPD file",
                           QKeySequence("Ctrl+E"));
  mnuFileSaveImg = AddItem(mnuFile, "mnuFileSaveImg", "Save as &Image...", "Save current diagram as an image",
                           QKeySequence("Ctrl+I"));
  mnuFile->addSeparator();
  mnuFilePrintSetup =
      AddItem(mnuFile, "mnuFilePrintSetup", "Printer Set&up...", "Select a printer and configure some of its settings");
  mnuFilePreview =
      AddItem(mnuFile, "mnuFilePreview", "Print Pre&view...", "Preview how your diagrams will look when printed");
  mnuFilePrint = AddItem(mnuFile, "mnuFilePrint", "&Print", "Print the current diagram", QKeySequence("Ctrl+P"));
  mnuFile->addSeparator();
  mnuFileExit = AddItem(mnuFile, "mnuFileExit", "E&xit", "Quit Chess Dravik");
  // Every menu refreshes its enabling as it opens; eventFilter runs the same refresh before a
  // shortcut can act while the menus are closed.
  connect(mnuFile, &QMenu::aboutToShow, this, [this]() { mnuFileClick(); });
  on(mnuFileNew, [this]() { mnuFileNewClick(); });
  on(mnuFileOpen, [this]() { mnuFileOpenClick(); });
  on(mnuFileSave, [this]() { mnuFileSaveClick(); });
  on(mnuFileSaveAs, [this]() { mnuFileSaveAsClick(); });
  on(mnuFileSaveEPD, [this]() { mnuFileSaveEPDClick(); });
  on(mnuFileSaveImg, [this]() { spbSaveImgClick(); });
  on(mnuFilePrintSetup, [this]() { mnuFilePrintSetupClick(); });
  on(mnuFilePreview, [this]() { mnuFilePreviewClick(); });
  on(mnuFilePrint, [this]() { spbPrintClick(); });
  on(mnuFileExit, [this]() { mnuFileExitClick(); });

  mnuEdit = bar->addMenu("&Edit");
  mnuEdit->setObjectName("mnuEdit");
  mnuEditUndo = AddItem(mnuEdit, "mnuEditUndo", "&Undo", "Undo your latest changes to the current diagram",
                        QKeySequence("Ctrl+Z"));
  mnuEditRedo = AddItem(mnuEdit, "mnuEditRedo", "&Redo", "Redo any undone changes to the current diagram",
                        QKeySequence("Shift+Ctrl+Z"));
  mnuEdit->addSeparator();
  mnuEditCut = AddItem(mnuEdit, "mnuEditCut", "Cu&t", "Copy current diagram to the clipboard and clear board",
                       QKeySequence("Ctrl+X"));
  mnuEditCopy =
      AddItem(mnuEdit, "mnuEditCopy", "&Copy", "Copy current diagram to the clipboard", QKeySequence("Ctrl+C"));
  mnuEditPaste =
      AddItem(mnuEdit, "mnuEditPaste", "&Paste",
              "Paste text from the clipboard and translate it into a diagram (if possible)", QKeySequence("Ctrl+V"));
  mnuEdit->addSeparator();
  mnuEditClipFormat = AddSub(mnuEdit, "mnuEditClipFormat", "C&lipboard Format",
                             "Choose the format in which diagrams are copied to the clipboard");
  {
    struct F {
      const char* name;
      const char* caption;
      const char* hint;
    };
    const F formats[7] = {
        {"mnuEditClipBmp1", "&Monochrome Bitmap", "Set the format to 2-color (B/W) bitmap image"},
        {"mnuEditClipBmp4", "&16 Color Bitmap", "Set the format to 16-color bitmap image"},
        {"mnuEditClipBmp8", "&256 Color Bitmap", "Set the format to 256-color bitmap image"},
        {"mnuEditClipBmpT", "&True Color Bitmap", "Set the format to true color bitmap image"},
        {"mnuEditClipEPD", "&EPD Text", "Set format to the not so readable epd format"},
        {"mnuEditClipPlain", "&Plain Text", "Set format to ASCII text impersonating a chess diagram"},
        {"mnuEditClipSetup", "&Setup Text", "Set format to a readable text format"},
    };
    auto* group = new QActionGroup(this);
    for (int i = 0; i < 7; ++i) {
      // Indexes 0 to 3 are bitmap formats and 4 to 6 text formats, parted by a separator; the
      // index is the one SetClipboardFormat takes and mnuEditClick reads back.
      if (i == 4) mnuEditClipFormat->addSeparator();
      QAction* a = AddItem(mnuEditClipFormat, formats[i].name, formats[i].caption, formats[i].hint);
      a->setCheckable(true);
      group->addAction(a);
      mnuEditClipFormats[i] = a;
      on(a, [this, i]() { SetClipboardFormat(i); });
    }
  }
  mnuEditEmpty = AddItem(mnuEdit, "mnuEditEmpty", "&Empty Clipboard", "Remove any bitmap image from the clipboard");
  connect(mnuEdit, &QMenu::aboutToShow, this, [this]() { mnuEditClick(); });
  on(mnuEditUndo, [this]() { mnuEditUndoClick(); });
  on(mnuEditRedo, [this]() { mnuEditRedoClick(); });
  on(mnuEditCut, [this]() { mnuEditCutClick(); });
  on(mnuEditCopy, [this]() { spbClipboardClick(); });
  on(mnuEditPaste, [this]() { mnuEditPasteClick(); });
  on(mnuEditEmpty, [this]() { mnuEditEmptyClick(); });

  mnuOptions = bar->addMenu("&Options");
  mnuOptions->setObjectName("mnuOptions");
  mnuOptionsAnimate = AddItem(mnuOptions, "mnuOptionsAnimate", "Animate &Moves",
                              "Toggle the animate moves setting (used in the PGN viewer)");
  mnuOptionsAnimate->setCheckable(true);
  mnuOptionsAnimSpeed =
      AddItem(mnuOptions, "mnuOptionsAnimSpeed", "&Animation Speed...", "Set speed for move animation in PGN viewer");
  mnuOptions->addSeparator();
  mnuOptionsJPG = AddItem(mnuOptions, "mnuOptionsJPG", "JPG &Quality...", "Set the quality of JPEG images");
  mnuOptions->addSeparator();
  mnuOptionsImageScale = AddSub(mnuOptions, "mnuOptionsImageScale", "&Image Scaling", "Set the size of saved images");
  {
    // The hint uses the caption without spaces or percent sign: " 40 %" gives "40". Index 4 (100
    // %) is the one that leaves images unscaled.
    const char* caps[8] = {" 40 %", " 60 %", " 80 %", " 90 %", "100 %", "125 %", "150 %", "200 %"};
    auto* group = new QActionGroup(this);
    for (int i = 0; i < 8; ++i) {
      std::string name = "mnuOptionsImage" + std::to_string(i);
      QString pct = QString(caps[i]).remove(' ').remove('%');
      std::string hint = i == 4 ? std::string("Do not resize the images")
                                : "Set image size to be " + pct.toStdString() + "% of the diagram size";
      QAction* a = AddItem(mnuOptionsImageScale, name.c_str(), caps[i], hint.c_str());
      a->setCheckable(true);
      group->addAction(a);
      mnuOptionsImageScales[i] = a;
      on(a, [this, i]() { ImageScalingClick(i); });
    }
  }
  mnuOptionsPrintScale =
      AddSub(mnuOptions, "mnuOptionsPrintScale", "&Print Scaling", "Set the size of printed diagrams");
  {
    // Index 0 means no scaling; each other hint names the enlargement over 100, e.g. 175 % gives
    // "Enlarge the diagram by 75%".
    const int pcts[12] = {100, 125, 150, 175, 200, 225, 250, 275, 300, 400, 500, 600};
    auto* group = new QActionGroup(this);
    for (int i = 0; i < 12; ++i) {
      std::string name = "mnuOptionsPrint" + std::to_string(i);
      std::string caption = std::to_string(pcts[i]) + " %";
      std::string hint = i == 0 ? std::string("Do not scale the diagram when printing")
                                : "Enlarge the diagram by " + std::to_string(pcts[i] - 100) + "% when printing";
      QAction* a = AddItem(mnuOptionsPrintScale, name.c_str(), caption.c_str(), hint.c_str());
      a->setCheckable(true);
      group->addAction(a);
      mnuOptionsPrintScales[i] = a;
      on(a, [this, i]() { PrintScalingClick(i); });
    }
  }
  mnuOptions->addSeparator();
  mnuOptionsToolbars = AddSub(mnuOptions, "mnuOptionsToolbars", "&Toolbars", "Show or hide the toolbars");
  mnuOptionsCmdToolbar = AddItem(mnuOptionsToolbars, "mnuOptionsCmdToolbar", "&Commands Toolbar",
                                 "Hide the commands toolbar (currently visible)");
  mnuOptionsPieceToolbar = AddItem(mnuOptionsToolbars, "mnuOptionsPieceToolbar", "&Pieces Toolbar",
                                   "Hide the piece toolbar (currently visible)");
  mnuOptionsCmdToolbar->setCheckable(true);
  mnuOptionsPieceToolbar->setCheckable(true);
  mnuOptions->addSeparator();
  mnuOptionsSounds = AddItem(mnuOptions, "mnuOptionsSounds", "Play &Sounds", "Use Chess Dravik with or without sound");
  mnuOptionsSounds->setCheckable(true);
  connect(mnuOptions, &QMenu::aboutToShow, this, [this]() { mnuOptionsClick(); });
  on(mnuOptionsAnimate, [this]() { mnuOptionsAnimateClick(); });
  on(mnuOptionsAnimSpeed, [this]() { mnuOptionsAnimSpeedClick(); });
  on(mnuOptionsJPG, [this]() { mnuOptionsJPGClick(); });
  on(mnuOptionsCmdToolbar, [this]() { mnuOptionsCmdToolbarClick(); });
  on(mnuOptionsPieceToolbar, [this]() { mnuOptionsPieceToolbarClick(); });
  on(mnuOptionsSounds, [this]() { mnuOptionsSoundsClick(); });

  mnuBrd = bar->addMenu("&Board");
  mnuBrd->setObjectName("mnuBrd");
  BuildBoardItems(mnuBrd, Brd, false);
  connect(mnuBrd, &QMenu::aboutToShow, this, [this]() { mnuBrdClick(); });

  mnuConfig = bar->addMenu("&Configure");
  mnuConfig->setObjectName("mnuConfig");
  mnuConfigHeader =
      AddItem(mnuConfig, "mnuConfigHeader", "&Header...", "Configure the diagram header", QKeySequence("Ctrl+H"));
  mnuConfigBoard = AddItem(mnuConfig, "mnuConfigBoard", "&Board...",
                           "Change one or more of the many board layout settings", QKeySequence("Ctrl+B"));
  mnuConfigFooter =
      AddItem(mnuConfig, "mnuConfigFooter", "&Footer...", "Configure the diagram footer", QKeySequence("Ctrl+F"));
  on(mnuConfigHeader, [this]() { mnuConfigHeaderClick(); });
  on(mnuConfigBoard, [this]() { mnuConfigBoardClick(); });
  on(mnuConfigFooter, [this]() { mnuConfigFooterClick(); });

  mnuHelp = bar->addMenu("&Help");
  mnuHelp->setObjectName("mnuHelp");
  mnuHelpContents = AddItem(mnuHelp, "mnuHelpContents", "&Contents", "Show the contents of Chess Dravik's help file");
  mnuHelpSearch =
      AddItem(mnuHelp, "mnuHelpSearch", "&Search for Help on...", "Search for a specific topic in the help file index");
  mnuHelpHelp = AddItem(mnuHelp, "mnuHelpHelp", "&How to Use Help", "Beginners guide on how to work with help files");
  mnuHelp->addSeparator();
  mnuHelpQuickStart = AddItem(mnuHelp, "mnuHelpQuickStart", "&Quick Start Information",
                              "Some need to know topics for working with Chess Dravik");
  TipoftheDay1 = AddItem(mnuHelp, "TipoftheDay1", "&Tip of the Day...", "Show tip of the day window");
  mnuHelp->addSeparator();
  mnuHelpHomepage =
      AddItem(mnuHelp, "mnuHelpHomepage", "Chess Dravik Home &Page", "Visit Chess Dravik's home page at ");
  // The home page address from the settings completes the status tip.
  mnuHelpHomepage->setStatusTip(mnuHelpHomepage->statusTip() + QString::fromStdString(ProgramSettings.HomePageURL));
  mnuHelpEmail = AddItem(mnuHelp, "mnuHelpEmail", "Send us &Email",
                         "Contact the software author for support, bug reports or just for praising them :-)");
  mnuHelp->addSeparator();
  mnuHelpAbout = AddItem(mnuHelp, "mnuHelpAbout", "&About...", "Show information about Chess Dravik");
  on(mnuHelpContents, [this]() { mnuHelpContentsClick(); });
  on(mnuHelpSearch, [this]() { mnuHelpSearchClick(); });
  on(mnuHelpHelp, [this]() { mnuHelpHelpClick(); });
  on(mnuHelpQuickStart, [this]() { mnuHelpQuickStartClick(); });
  on(TipoftheDay1, [this]() { TipoftheDay1Click(); });
  on(mnuHelpHomepage, [this]() { mnuHelpHomepageClick(); });
  on(mnuHelpEmail, [this]() { mnuHelpEmailClick(); });
  on(mnuHelpAbout, [this]() { mnuHelpAboutClick(); });

  // The pop-up is not in the menu bar: it starts with Configure, then holds the same board items
  // as the Board menu.
  popBoard = new QMenu(this);
  popBoard->setObjectName("popBoard");
  popConfigure =
      AddItem(popBoard, "popConfigure", "&Configure...", "Change one or more of the many board layout settings");
  on(popConfigure, [this]() { mnuConfigBoardClick(); });
  popBoard->addSeparator();
  BuildBoardItems(popBoard, Pop, true);
  connect(popBoard, &QMenu::aboutToShow, this, [this]() { popBoardPopup(); });
}

// Each board callback is passed on to the window's handler without the board pointer and without
// the arguments that handler does not take.
void TfrmCDravik::ConnectBoard() {
  TqxChessBrd& b = *qxChessBrd1;
  b.OnResize = [this](TqxChessBrd*, int w, int h, int, int) { qxChessBrd1Resize(w, h); };
  b.OnPieceStyleChange = [this](TqxChessBrd*) { qxChessBrd1PieceStyleChange(); };
  b.OnLeftClick = [this](TqxChessBrd*, TPoint sq, bool f, bool h, bool m, int piece, int x, int y) {
    qxChessBrd1LeftClick(sq, f, h, m, piece, x, y);
  };
  b.OnRightClick = [this](TqxChessBrd*, TPoint sq, bool f, bool h, bool m, int piece, int x, int y) {
    qxChessBrd1RightClick(sq, f, h, m, piece, x, y);
  };
  b.OnMouseDown = [this](TqxChessBrd*, TMouseButton, TShiftState, int, int) { qxChessBrd1MouseDown(); };
  b.OnMove = [this](TqxChessBrd*, TPoint s, TPoint d, int piece) { qxChessBrd1Move(s, d, piece); };
  b.OnFocusChange = [this](TqxChessBrd*) { qxChessBrd1FocusChange(); };
  b.OnPromotion = [this](TqxChessBrd*, int& piece, bool& cancel) { qxChessBrd1Promotion(piece, cancel); };
}

// ---------------------------------------------------------------------------------------------------------
// Operations

void TfrmCDravik::UpdateCaption() {
  const TProgramSettings& ps = ProgramSettings;
  std::string name = ps.CurrentFile.empty() ? std::string("Untitled") : platform::ExtractFileName(ps.CurrentFile);
  // The name shows as every message shows it (a name that is not UTF-8 read as Windows-1252).
  std::string caption = ApplicationTitle + " - " + name + (ps.Modified ? "*" : "");
  setWindowTitle(platform::FromGameText(caption));
}

// Only the change from unmodified to modified re-titles the window; further edits return at once.
void TfrmCDravik::MarkModified() {
  if (ProgramSettings.Modified) return;
  ProgramSettings.Modified = true;
  UpdateCaption();
}

// A step holds the board together with the header and footer, so undo restores all three; with no
// undo list or no board nothing is recorded.
void TfrmCDravik::AddUndoStep() {
  if (UndoList && qxChessBrd1) UndoList->AddStep(*qxChessBrd1, BoardSettings.Header, BoardSettings.Footer);
}

// Called once an edit is done: the caption shows the change before the new state joins the undo
// list.
void TfrmCDravik::EditEnding() {
  MarkModified();
  AddUndoStep();
}

void TfrmCDravik::EnableOpenFile() {
  if (spbOpenFile) spbOpenFile->setEnabled(true);
}

TQXSaveDialog& TfrmCDravik::PictureSaveDialog() { return *QXSaveDialog1; }

QFileDialog& TfrmCDravik::DiagramSaveDialog() { return *SaveDlgZDG; }

// Records the file and its stamp as read and marks the diagram unmodified; the caption is left for
// the caller to update.
void TfrmCDravik::SetCurrentFile(const std::string& path, const platform::TFileStamp& read) {
  ProgramSettings.CurrentFile = path;
  CurrentFileStamp = read;
  ProgramSettings.Modified = false;
}

// Both read the undo list without a check, which any constructed window has.
bool TfrmCDravik::CanUndo() const { return UndoList->CanUndo(); }
bool TfrmCDravik::CanRedo() const { return UndoList->CanRedo(); }

// Example: a 400 x 300 viewport with a 292 x 292 board puts it at (54, 4). A viewport smaller than
// the board gives a negative offset, clamped to 0.
void TfrmCDravik::CentreBoardPanel() {
  QSize client = scbMainArea->viewport()->size();
  int left = (client.width() - pnlBoard->width()) / 2;
  int top = (client.height() - pnlBoard->height()) / 2;
  pnlBoard->move(left < 0 ? 0 : left, top < 0 ? 0 : top);
  // The scroll box scrolls when the board is larger than its client area.
  scbMainArea->widget()->setMinimumSize(pnlBoard->size());
}

// Example: a 443-pixel window lets the hint panel grow to 343 pixels, leaving room for the three
// other panels.
void TfrmCDravik::FitHintPanel() {
  // The status bar spans the whole window.
  StatusPanels[0]->setMaximumWidth(std::max(0, width() - 100));
}

// Panels 1 and 2 show CAPS and NUM while those locks are on, and are left empty otherwise.
void TfrmCDravik::UpdateKeyIndicators() {
  bool caps = false, num = false;
  platform::KeyLockState(caps, num);
  StatusPanels[1]->setText(caps ? "CAPS" : "");
  StatusPanels[2]->setText(num ? "NUM" : "");
}

// Scans rank by rank, file by file, and returns the piece on the first selected square found, or 0
// when no square is selected.
int TfrmCDravik::FirstFocusedPiece() const {
  for (int rank = 0; rank < 8; ++rank)
    for (int file = 0; file < 8; ++file)
      if (qxChessBrd1->Squares[file][rank].Focused) return qxChessBrd1->PieceAt(TPoint(file, rank));
  return 0;
}

// True only while this window is the active one; an open dialog or another window of the program
// makes it false.
bool TfrmCDravik::HoldsFocus() const { return QApplication::activeWindow() == this; }

// ---------------------------------------------------------------------------------------------------------
// Life cycle

void TfrmCDravik::FormShow() {
  // Runs once, from the first showEvent, with the hourglass shown until it returns.
  HourGlass wait;
  TProgramSettings& ps = ProgramSettings;
  PlaceWindow(*this, ps);
  CheckAssociations();
  // Configure applies to a dialog when it is built, so each dialog opens in the folder stored at
  // start-up.
  auto initialFolder = [](TLazyDialog<QFileDialog>& dialog, const std::string& folder) {
    dialog.Configure([folder](QFileDialog& d) { platform::SetDialogFolder(d, folder); });
  };
  initialFolder(SaveDialog2, ps.SaveEPDPath);
  initialFolder(SaveDlgZDG, ps.SaveZDGPath);
  // The picture dialog keeps the folder in InitialDir as well as setting it as the dialog's
  // folder.
  QXSaveDialog1.Configure([dir = ps.SavePath](TQXSaveDialog& d) {
    d.InitialDir = dir;
    platform::SetDialogFolder(d, dir);
  });
  initialFolder(OpenDialog1, ps.OpenPath);
  pnlToolbar->setVisible(ps.ShowTool);
  pnlFakeCoolBar->setVisible(ps.ShowCool);
  setWindowTitle(QString::fromStdString(ApplicationTitle));
  InitHeaderFooter(BoardSettings.Header);
  InitHeaderFooter(BoardSettings.Footer);
  // The default diagram is read from the program's folder with its header and footer; when it
  // cannot be loaded, the board falls back to its default settings.
  std::string defaultDiagram = platform::Services::Paths().ProgramDir() + "default.zdg";
  if (!qxChessBrd1->LoadFromFile(defaultDiagram, BoardSettings.Header, BoardSettings.Footer))
    qxChessBrd1->ResetSettings();
  // Even with the default diagram loaded, the window starts with no current file and nothing
  // modified.
  ps.CurrentFile.clear();
  ps.Modified = false;
  BuildPieceButtonGlyphs();
  qxChessBrd1->SetAnimate(BoardSettings.Animate);
  qxChessBrd1->SetAnimationSpeed(BoardSettings.AnimationSpeed);
  qxChessBrd1->SetVisible(true);
  boardView->show();
  boardView->RenderNow();
  // Calls the board's resize handler directly, so the panel takes the board's size and is centred
  // now that the board is visible.
  qxChessBrd1Resize(qxChessBrd1->GetWidth(), qxChessBrd1->GetHeight());
  TrackGeometry = true;
  // The bounds above were applied before the resize handler listened: fit the hint panel to them now.
  FitHintPanel();
  ps.ArchiveOpen = false;
  // The posted event is handled only once the show has finished, so WMAfterShow opens a file or
  // the tips over a window already on screen.
  QApplication::postEvent(this, new QEvent(QEvent::Type(QEvent::User + WM_AFTERSHOW)));
}

void TfrmCDravik::WMAfterShow() {
  if (closing_) return;  // closed while start-up asked its questions
  // A file from the command line is opened instead, without the caption, undo reset and tips of an
  // empty start.
  if (!ParamStr.empty()) {
    OpenChessFile(ParamStr[0]);
    return;
  }
  UpdateCaption();
  // The undo list starts with one step, the start-up board, which the first edit can be undone
  // back to.
  UndoList->Clear();
  AddUndoStep();
  if (ProgramSettings.ShowTips && TipForm) TipForm->show();
}

void TfrmCDravik::FormResize() {
  // Before FormShow has set TrackGeometry, resizes are neither centred nor stored.
  if (!TrackGeometry) return;
  CentreBoardPanel();
  FitHintPanel();
  TProgramSettings& ps = ProgramSettings;
  ps.Left = x();
  ps.Top = y();
  // A side the screen cut is stored with the user's chosen size until the user resizes that side.
  ps.Width = FittedSize.Width(width());
  ps.Height = FittedSize.Height(height());
  TSettingsKey reg(RegMainKey, true);
  reg.WriteInteger("Left", ps.Left);
  reg.WriteInteger("Top", ps.Top);
  reg.WriteInteger("Width", ps.Width);
  reg.WriteInteger("Height", ps.Height);
}

void TfrmCDravik::FormClose() {
  // Order of closing: the help goes first, the recent lists are saved in a step of their own, then
  // the remaining settings are written within the batch.
  HelpQuit();
  // The recent lists are merged into the lists as stored now, in a step of their own.
  SaveRecentFiles();
  // The settings written at the end are saved to the store once, those that this editor changed only: what another
  // program (the clean-up tool, another editor) removed or changed meanwhile stays as it left it.
  platform::TRegistryBatch batch(platform::TBatchWrites::ChangedOnly);
  const TProgramSettings& ps = ProgramSettings;
  TSettingsKey reg(RegMainKey, true);
  reg.WriteInteger(settings::PrintScale.Name, ps.PrintScaleIndex);
  reg.WriteString("OpenPath", ps.OpenPath);
  reg.WriteString("SavePath", ps.SavePath);
  reg.WriteString("BackGroundPath", ps.BackGroundPath);
  reg.WriteString("SaveZDGPath", ps.SaveZDGPath);
  reg.WriteString("SaveEPDPath", ps.SaveEPDPath);
  reg.WriteBool("ShowTips", ps.ShowTips);
  reg.WriteInteger(settings::TipIndex.Name, ps.TipIndex);
  reg.WriteBool("ShowTool", ps.ShowTool);
  reg.WriteBool("ShowCool", ps.ShowCool);
  // ToggleToolbar changes the stored height too, so the height is written here with the toolbar
  // settings.
  reg.WriteInteger("Height", ps.Height);
  // The closing sound plays only for a visible window, followed by a 200 ms pause.
  if (isVisible()) {
    PlayWave("sfit2.wav");
    platform::Services::Timing().Sleep(200);
  }
  RemoveSquarePictureCopies();
}

// The posted after-show event runs WMAfterShow. Status tips go to the hint panel and are taken
// here, so the status bar does not show them as a message over its panels.
bool TfrmCDravik::event(QEvent* e) {
  if (e->type() == QEvent::Type(QEvent::User + WM_AFTERSHOW)) {
    WMAfterShow();
    return true;
  }
  if (e->type() == QEvent::StatusTip) {
    AppHint(static_cast<QStatusTipEvent*>(e)->tip());
    return true;
  }
  return QMainWindow::event(e);
}

void TfrmCDravik::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // FormShow runs on the first show only; showing the window again after a restore does not place
  // it again.
  if (shownOnce_) return;
  shownOnce_ = true;
  FormShow();
}

void TfrmCDravik::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  FormResize();
}

// Once the query has passed, closing_ is set and any later close is accepted at once, without a
// second question.
void TfrmCDravik::closeEvent(QCloseEvent* e) {
  if (closing_) {
    e->accept();
    return;
  }
  // Refused until the query allows it, so a save that fails inside the query keeps the window open.
  e->ignore();
  if (!FormCloseQuery()) return;
  closing_ = true;
  FormClose();
  e->accept();
  // The application ends with its main window.
  for (QWidget* w : {static_cast<QWidget*>(frmEPD), static_cast<QWidget*>(frmPGN), static_cast<QWidget*>(TipForm)})
    if (w) w->close();
}

void TfrmCDravik::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() != QEvent::WindowStateChange) return;
  auto* change = static_cast<QWindowStateChangeEvent*>(e);
  // Sounds play on the change into and out of the minimised state only, not on other state
  // changes.
  bool wasMin = change->oldState() & Qt::WindowMinimized;
  bool isMin = windowState() & Qt::WindowMinimized;
  if (isMin && !wasMin) AppMinimize();
  if (wasMin && !isMin) AppRestore();
}

bool TfrmCDravik::eventFilter(QObject* watched, QEvent* e) {
  // While a command lets pending events run, no input may start another command.
  if (pumping_ > 0) {
    switch (e->type()) {
      // Releases pass: they end what a press began (the mouse grab of the press that placed a piece).
      case QEvent::KeyPress:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::Drop:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::TouchBegin: e->ignore(); return true;
      default: break;
    }
  }
  // The board pop-up opens on its own, so the hints of its items stop at the menu: bring them to the bar.
  if (e->type() == QEvent::StatusTip && popBoard) {
    for (QObject* o = watched; o; o = o->parent())
      if (o == popBoard) {
        AppHint(static_cast<QStatusTipEvent*>(e)->tip());
        break;
      }
    return false;
  }
  // Before a shortcut of this window can act, the four menus refresh their enabling, as when
  // opened; an open menu has done that already, so nothing is refreshed then.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* w = qobject_cast<QWidget*>(watched);
    const bool ours = (w && w->window() == this) || (windowHandle() && watched == windowHandle());
    if (ours && !mnuFile->isVisible() && !mnuEdit->isVisible() && !mnuOptions->isVisible() && !mnuBrd->isVisible()) {
      mnuFileClick();
      mnuEditClick();
      mnuOptionsClick();
      mnuBrdClick();
    }
    return false;
  }
  // Drops on the board panel are handled here and taken; other events of the panel go on
  // unchanged.
  if (watched == pnlBoard) {
    // Only local files can be opened: a drag of web links alone is refused from the start (the pointer
    // shows that it cannot drop), so nothing is taken and then ignored.
    if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove || e->type() == QEvent::Drop) {
      auto* d = static_cast<QDropEvent*>(e);
      std::vector<std::string> files;
      // A drag from another program still moving shows its types only: file names on offer are taken for
      // files, which the drop then reads.
      const bool typesOnly = platform::OffersTypesOnly(d->mimeData());
      // Files are taken only from a drag that allows copying and shows more than its types: each
      // local URL becomes a file path.
      if ((d->possibleActions() & Qt::CopyAction) && !typesOnly)
        for (const QUrl& u : d->mimeData()->urls())
          if (u.isLocalFile()) files.push_back(platform::LocalFilePath(u));
      // Refused when no local file was found, unless the drag is still showing only its types
      // while offering copyable URLs. Example: a drag of web links alone finds no file and is not
      // types-only, so it is ignored.
      if (files.empty() && !(typesOnly && (d->possibleActions() & Qt::CopyAction) && d->mimeData()->hasUrls())) {
        d->ignore();
        return true;
      }
      d->setDropAction(Qt::CopyAction);
      d->accept();
      if (e->type() == QEvent::Drop) {
        // The program the files come from learns that the drop is over, and whether it was taken, once this
        // event returns: what the drop then asks or says (Save changes?, the browser that holds a file) comes
        // after that, so that the program never waits for the user's answer.
        if (!DropOpens(files)) {
          d->setDropAction(Qt::IgnoreAction);
          d->ignore();
        }
        // A zero-delay timer runs the opening after this event has returned to the drag source.
        QTimer::singleShot(0, this, [this, files] { DropFileTarget1Drop(files); });
      }
      return true;
    }
    return false;
  }
  // Showing any of the four file dialogs stops the PGN viewer's autoplay while it is visible.
  if (e->type() == QEvent::Show && (watched == OpenDialog1.IfBuilt() || watched == SaveDialog2.IfBuilt() ||
                                    watched == SaveDlgZDG.IfBuilt() || watched == QXSaveDialog1.IfBuilt())) {
    if (frmPGN && frmPGN->isVisible()) frmPGN->StopAutoPlay();
    return false;
  }
  // Only the bare surfaces bring the title back: a button under the pointer keeps showing its hint.
  if (e->type() == QEvent::MouseMove &&
      (watched == this || watched == centralWidget() || watched == scbMainArea->widget() || watched == pnlToolbar ||
       watched == pnlFakeCoolBar || watched == boardView))
    StatusPanels[0]->setText(QString::fromStdString(ApplicationTitle));
  return false;
}

// ---------------------------------------------------------------------------------------------------------
// State refresh

void TfrmCDravik::tmrButtonsEnableTimer() {
  // The timer is stopped for the refresh and restarted by Restart on every way out, including an
  // exception, so the next 100 ms count from the end of this refresh.
  tmrButtonsEnable->stop();
  struct Restart {
    QTimer* t;
    ~Restart() { t->start(); }
  } restart{tmrButtonsEnable};

  UpdateKeyIndicators();
  TqxChessBrd& b = *qxChessBrd1;
  spbCut->setEnabled(BoardHasPieces());
  spbPaste->setEnabled(ClipboardHasText());
  spbUndo->setEnabled(CanUndo());
  spbRedo->setEnabled(CanRedo());
  bool selected = b.FocusedCount() > 0;
  // A selection on the board unchecks every piece button and switches them to push mode, where a
  // click goes to PieceButtonClick.
  if (selected)
    for (QToolButton* s : SpeedButtons) s->setChecked(false);
  SetPieceButtonMode(selected);
  // The pointer over the board becomes a hand while any piece button is down.
  boardView->setCursor(AnyPieceButtonDown() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // An empty hint panel gets the title back.
  if (StatusPanels[0]->text().isEmpty()) StatusPanels[0]->setText(QString::fromStdString(ApplicationTitle));
}

// Acts only on a change of mode. In push mode the buttons are unchecked and cannot be checked;
// leaving it makes them checkable again, all unchecked.
void TfrmCDravik::SetPieceButtonMode(bool pushMode) {
  if (pieceButtonsPush_ == pushMode) return;
  pieceButtonsPush_ = pushMode;
  for (QToolButton* s : SpeedButtons) {
    if (pushMode) s->setChecked(false);
    s->setCheckable(!pushMode);
  }
}

bool TfrmCDravik::AnyPieceButtonDown() const {
  for (QToolButton* s : SpeedButtons)
    if (s->isChecked()) return true;
  return false;
}

void TfrmCDravik::mnuEditClick() {
  mnuEditUndo->setEnabled(CanUndo());
  mnuEditRedo->setEnabled(CanRedo());
  mnuEditEmpty->setEnabled(platform::Clipboard().Offer().Picture);
  int format = ProgramSettings.ClipboardFormat;
  // A stored format outside 0 to 6 is shown as index 3, the true colour bitmap.
  if (format < 0 || format > 6) format = 3;
  mnuEditClipFormats[format]->setChecked(true);
  mnuEditCut->setEnabled(BoardHasPieces());
  mnuEditPaste->setEnabled(ClipboardHasText());
}

void TfrmCDravik::mnuOptionsClick() {
  const TProgramSettings& ps = ProgramSettings;
  // An index outside its table leaves the check marks as they were.
  if (ps.ImageScaleIndex >= 0 && ps.ImageScaleIndex < 8) mnuOptionsImageScales[ps.ImageScaleIndex]->setChecked(true);
  if (ps.PrintScaleIndex >= 0 && ps.PrintScaleIndex < 12) mnuOptionsPrintScales[ps.PrintScaleIndex]->setChecked(true);
  // isHidden reads the bar's own setting, which stays true or false whether or not the window
  // itself is shown.
  bool tool = !pnlToolbar->isHidden();
  mnuOptionsCmdToolbar->setChecked(tool);
  mnuOptionsCmdToolbar->setStatusTip(tool ? "Hide the commands toolbar (currently visible)"
                                          : "Show the commands toolbar (currently hidden)");
  bool cool = !pnlFakeCoolBar->isHidden();
  mnuOptionsPieceToolbar->setChecked(cool);
  mnuOptionsPieceToolbar->setStatusTip(cool ? "Hide the piece toolbar (currently visible)"
                                            : "Show the piece toolbar (currently hidden)");
  mnuOptionsAnimate->setChecked(BoardSettings.Animate);
  mnuOptionsSounds->setChecked(ps.PlaySounds);
  // Without a wave device the item is disabled, but still shows the stored setting.
  mnuOptionsSounds->setEnabled(platform::Services::Sound().HasWaveDevice());
}

namespace {
// Enables every item of an insert sub-menu except the one whose tag is Piece.
void EnableInsertItems(QMenu* menu, int piece) {
  // Piece 0 enables every item. Otherwise only the item whose tag equals Piece is disabled: with
  // piece 3 the white bishop is disabled, while the black menu, whose tags are 7 to 16, keeps
  // every item. Separators are never disabled.
  for (QAction* a : menu->actions()) a->setEnabled(a->isSeparator() || a->data().toInt() != piece || piece == 0);
}
void CheckStyle(const TfrmCDravik::BoardItems& it, TPieceStyle style) {
  it.Smart->setChecked(style == psSmartReg);
  it.Hastings->setChecked(style == psHastings);
  it.Linares->setChecked(style == psLinares);
}
}  // namespace

void TfrmCDravik::mnuBrdClick() {
  const TqxChessBrd& b = *qxChessBrd1;
  const int count = b.FocusedCount();
  const bool selected = count > 0;
  Brd.HL->menuAction()->setEnabled(selected);
  Brd.InsertWhite->menuAction()->setEnabled(selected);
  Brd.InsertBlack->menuAction()->setEnabled(selected);
  Brd.Defect->setEnabled(selected && !b.FocusedAllEmpty());
  Brd.Delete->setEnabled(selected && !b.FocusedAllEmpty());
  // The highlight items are refreshed only with a selection; without one their sub-menu is
  // disabled as a whole.
  if (selected) {
    bool clear = !b.NoFocusedHighlighted();
    Brd.HLClear->setEnabled(clear);
    Brd.HLMerge->setEnabled(clear && !b.AllFocusedMerged());
    Brd.HLUnmerge->setEnabled(clear && !b.AllFocusedUnmerged());
  }
  Brd.UnselAll->setEnabled(selected);
  // Select All stays enabled until all 64 squares are selected.
  Brd.SelAll->setEnabled(count < 64);
  int piece = 0;  // 0: no item is disabled
  // Two or more selected squares with the same piece give that piece, with different pieces 0; one
  // selected square gives the piece on it; none gives 0.
  if (count >= 2) piece = b.FocusedSamePiece() ? b.FocusedPiece() : 0;
  else if (count == 1) piece = FirstFocusedPiece();
  EnableInsertItems(Brd.InsertWhite, piece);
  EnableInsertItems(Brd.InsertBlack, piece);
  CheckStyle(Brd, b.GetPieceStyle());
}

void TfrmCDravik::popBoardPopup() {
  const TqxChessBrd& b = *qxChessBrd1;
  bool clear;
  // A right click on a selected square works on the whole selection; on an unselected one, on that
  // square alone, as PopupPiece, PopupHighlighted and PopupMerged describe it.
  if (PopupFocused) {
    Pop.Defect->setEnabled(!b.FocusedAllEmpty());
    Pop.Delete->setEnabled(!b.FocusedAllEmpty());
    clear = !b.NoFocusedHighlighted();
    Pop.HLMerge->setEnabled(clear && !b.AllFocusedMerged());
    Pop.HLUnmerge->setEnabled(clear && !b.AllFocusedUnmerged());
  } else {
    Pop.Defect->setEnabled(PopupPiece > 0);
    Pop.Delete->setEnabled(PopupPiece > 0);
    clear = PopupHighlighted;
    Pop.HLMerge->setEnabled(clear && !PopupMerged);
    Pop.HLUnmerge->setEnabled(clear && PopupMerged);
  }
  Pop.HLClear->setEnabled(clear);
  popSelect->setEnabled(!PopupFocused);
  popUnselect->setEnabled(PopupFocused);
  const int count = b.FocusedCount();
  Pop.UnselAll->setEnabled(count > 0);
  Pop.SelAll->setEnabled(count < 64);
  int piece = 0;
  // With more than one square selected the piece is disabled only when all hold the same one;
  // otherwise the clicked square's piece decides.
  if (PopupFocused && count > 1) {
    if (b.FocusedSamePiece()) piece = b.FocusedPiece();
  } else {
    piece = PopupPiece;
  }
  EnableInsertItems(Pop.InsertWhite, piece);
  EnableInsertItems(Pop.InsertBlack, piece);
  CheckStyle(Pop, b.GetPieceStyle());
}

// ---------------------------------------------------------------------------------------------------------
// Commands of this window

namespace {
void ToggleToolbar(TfrmCDravik& w, QWidget* bar, bool& setting) {
  // The window grows or shrinks by the bar's height, so the board area keeps its size. Example:
  // hiding the 50-pixel piece bar makes a 511-pixel window 461 high, which is stored as the
  // height.
  bool show = bar->isHidden();
  setting = show;
  int h = bar->height();
  bar->setVisible(show);
  w.resize(w.width(), w.height() + (show ? h : -h));
  ProgramSettings.Height = w.height();
}
}  // namespace

void TfrmCDravik::mnuOptionsCmdToolbarClick() { ToggleToolbar(*this, pnlToolbar, ProgramSettings.ShowTool); }

void TfrmCDravik::mnuOptionsPieceToolbarClick() { ToggleToolbar(*this, pnlFakeCoolBar, ProgramSettings.ShowCool); }

// Toggled on the board and written to the store at once.
void TfrmCDravik::mnuOptionsAnimateClick() {
  BoardSettings.Animate = !BoardSettings.Animate;
  qxChessBrd1->SetAnimate(BoardSettings.Animate);
  TSettingsKey reg(RegBoardKey, true);
  reg.WriteBool("Animate", BoardSettings.Animate);
}

void TfrmCDravik::mnuOptionsAnimSpeedClick() {
  // The wait cursor is lifted while the dialog is open and set again after it, so that HourGlass's
  // restore on return has a cursor to take away.
  HourGlass wait;
  TfrmAnimation dialog(this);
  QApplication::restoreOverrideCursor();
  dialog.exec();
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TfrmCDravik::mnuOptionsSoundsClick() {
  ProgramSettings.PlaySounds = !ProgramSettings.PlaySounds;
  TSettingsKey reg(RegMainKey, true);
  reg.WriteBool("PlaySounds", ProgramSettings.PlaySounds);
}

// Goes through closeEvent, so the close query can still refuse.
void TfrmCDravik::mnuFileExitClick() { close(); }

void TfrmCDravik::AppHint(const QString& hint) { StatusPanels[0]->setText(hint); }
void TfrmCDravik::AppMinimize() { PlayWave("Minimize"); }
void TfrmCDravik::AppRestore() { PlayWave("RestoreUp"); }

void TfrmCDravik::qxChessBrd1Resize(int newWidth, int newHeight) {
  pnlBoard->resize(newWidth, newHeight);
  CentreBoardPanel();
}

void TfrmCDravik::qxChessBrd1PieceStyleChange() { BuildPieceButtonGlyphs(); }

// The index selects both the checked item and the factor from ImageScaleFactors; the scale
// settings are then written.
void TfrmCDravik::ImageScalingClick(int index) {
  ProgramSettings.ImageScaleIndex = index;
  ProgramSettings.ImageScaleFactor = ImageScaleFactors[index];
  WriteScaleSettings();
}

void TfrmCDravik::PrintScalingClick(int index) {
  ProgramSettings.PrintScaleIndex = index;
  ProgramSettings.PrintScaleFactor = PrintScaleFactors[index];
  WriteScaleSettings();
}

// ---------------------------------------------------------------------------------------------------------
// The main window's opener of the board settings dialog

void TfrmCDravik::mnuConfigBoardClick() {
  // Acts only while the main window is the active one.
  if (!HoldsFocus()) return;
  TfrmBrdSettings dialog(*this);
  dialog.exec();
}

// ---------------------------------------------------------------------------------------------------------
// The main window's openers of the header and footer dialog

namespace {

void OpenHeaderDialog(TfrmCDravik& main, bool header) {
  // HeaderMode is set before the dialog is made, since it chooses whether the dialog edits the
  // header or the footer.
  HeaderMode = header;
  std::unique_ptr<TfrmHeader> dialog;
  // The wait cursor covers the dialog's construction only, and is lifted on both ways out, before
  // the dialog is shown.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    dialog = std::make_unique<TfrmHeader>(main);
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
  dialog->exec();
}

}  // namespace

// Both act only while the main window itself holds the keyboard focus.
void TfrmCDravik::mnuConfigHeaderClick() {
  if (!HoldsFocus()) return;
  OpenHeaderDialog(*this, true);
}

void TfrmCDravik::mnuConfigFooterClick() {
  if (!HoldsFocus()) return;
  OpenHeaderDialog(*this, false);
}
