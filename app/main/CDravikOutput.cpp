// The main window's output commands: Save as Image, the JPEG quality dialog, the clipboard, printing and
// the print preview.
#include <QApplication>
#include <QPointer>
#include <cstring>
#include <memory>

#include "app/main/CDravik.h"
#include "app/base/GenUtil.h"
#include "app/base/HourGlass.h"
#include "app/dialogs/JPG.h"
#include "app/pgn/Pgn.h"
#include "app/dialogs/Preview.h"
#include "app/dialogs/QXSaveDialog.h"
#include "app/base/uUndoList.h"
#include "helpers/QXUtil.h"
#include "platform/Desktop.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/qt/Printing.h"

namespace {

void StopPgnAutoPlay() {
  if (frmPGN && frmPGN->isVisible()) frmPGN->StopAutoPlay();
}

// Places a bitmap on the (already emptied) clipboard as other programs paste it. False when the clipboard
// refused it or the picture could not be encoded.
bool PutBitmapOnClipboard(const TBitmap& bitmap) {
  const auto formats = bitmap.ClipboardFormats();
  return !formats.empty() && platform::Clipboard().SetFormats(formats);
}

}  // namespace

// ---- Picture files ----

void TfrmCDravik::spbSaveImgClick() {
  TQXSaveDialog& dialog = *QXSaveDialog1;
  if (!dialog.Execute()) return;
  const int type = dialog.FilterIndex;
  const char* ext = type == 1 ? ".GIF" : type == 2 ? ".JPG" : ".BMP";
  dialog.FileName = ForceExtension(ext, dialog.FileName);
  const std::string file = dialog.FileName;
  HourGlass wait;
  if (platform::FileExists(file) &&
      BeepMessageDlg(file + "\r\n" + "This file already exists." + "\r\n" + "\r\n" + "Replace existing file?",
                     platform::mtWarning, platform::Btn(platform::mbYes) | platform::Btn(platform::mbNo),
                     0) != platform::mrYes)
    return;
  TBitmap picture;
  ComposeDiagramBitmap(*qxChessBrd1, picture, true, true);
  ProgramSettings.SavePath = platform::ExtractFilePath(file);
  dialog.InitialDir = ProgramSettings.SavePath;
  const int colorIndex = dialog.ColorIndex();
  switch (type) {
    case 1:
      if (colorIndex >= 0 && colorIndex <= 2)
        SaveDiagramImage(*qxChessBrd1, picture, file, ftGIF, uint8_t(colorIndex), dialog.Transparent());
      break;
    case 2: SaveDiagramImage(*qxChessBrd1, picture, file, ftJPEG, 3, dialog.Transparent()); break;
    default:
      if (colorIndex >= 0 && colorIndex <= 3)
        SaveDiagramImage(*qxChessBrd1, picture, file, ftBMP, uint8_t(colorIndex), dialog.Transparent());
      break;
  }
}

void TfrmCDravik::mnuOptionsJPGClick() {
  std::unique_ptr<TfrmJPG> dialog;
  {
    HourGlass wait;
    dialog = std::make_unique<TfrmJPG>(this);
  }
  dialog->exec();
}

// ---- Clipboard ----

bool TfrmCDravik::CopyDiagramToClipboard() {
  HourGlass wait;
  platform::IClipboardService& clipboard = platform::Clipboard();
  clipboard.Clear();
  const int format = ProgramSettings.ClipboardFormat;
  if (format < 0 || format > 3) {
    std::string text;
    if (format == 4) qxChessBrd1->GetFENPlacement(text);
    else if (format == 5) qxChessBrd1->GetBoardText(text);
    else qxChessBrd1->GetSetupText(text);
    // A clipboard that refuses text is the clipboard object's error, as for any other program.
    if (!clipboard.SetText(platform::Cp1252ToUtf8(text))) throw std::runtime_error("Cannot open clipboard");
    return true;
  }
  static const TPixelFormat kDepths[4] = {pf1bit, pf4bit, pf8bit, pf24bit};
  TBitmap picture;
  ComposeDiagramBitmap(*qxChessBrd1, picture, true, true);
  picture.SetPixelFormat(kDepths[format]);
  if (!PutBitmapOnClipboard(picture)) {
    BeepMessageDlg("The diagram could not be copied to the clipboard...", platform::mtError, platform::mbOKOnly, 0);
    return false;
  }
  return true;
}

bool TfrmCDravik::BoardHasPieces() const { return !qxChessBrd1->IsEmpty(); }

void ClipboardUnanswered() {
  BeepMessageDlg(std::string("The clipboard cannot be read: the program that holds it does not answer."),
                 platform::mtError, platform::mbOKOnly, 0);
}

void DropUnanswered() {
  BeepMessageDlg(std::string("The dropped data cannot be read: the program it comes from does not answer."),
                 platform::mtError, platform::mbOKOnly, 0);
}

bool TfrmCDravik::ClipboardHasText() {
  // What the clipboard offers is known without waiting on the program that holds it. Until that program has
  // answered since the last change, there may be text: Paste stays on, and trying it reads within the bound
  // and says why when nothing comes.
  platform::IClipboardService& clipboard = platform::Clipboard();
  const uint64_t changes = clipboard.ChangeCount();
  if (changes != clipboardSeen_) {
    const platform::TClipboardOffer offer = clipboard.Offer();
    if (offer.Answered) clipboardSeen_ = changes;
    clipboardHasText_ = offer.Text || !offer.Answered;
  }
  return clipboardHasText_;
}

void TfrmCDravik::spbClipboardClick() {
  if (!HoldsFocus()) return;
  CopyDiagramToClipboard();
}

void TfrmCDravik::mnuEditCutClick() {
  if (!HoldsFocus()) return;
  // The board is cleared only once the diagram is safely on the clipboard.
  if (!CopyDiagramToClipboard()) return;
  qxChessBrd1->ClearPieces();
  qxChessBrd1->Redraw();
  EditEnding();
  UpdateCaption();
}

void TfrmCDravik::mnuEditPasteClick() { PasteFromClipboard(false); }

void TfrmCDravik::PasteFromClipboard(bool emptyDoesNothing) {
  if (!HoldsFocus()) return;
  std::optional<std::string> text;
  {
    HourGlass wait;
    text = platform::Clipboard().Read("text/plain");
  }
  if (!text) {
    ClipboardUnanswered();
    return;
  }
  if (emptyDoesNothing && text->empty()) return;
  const std::string pasted = platform::Utf8ToCp1252(*text);
  if (!qxChessBrd1->SetPlacementFromFEN(pasted) && !qxChessBrd1->SetPlacementFromSetup(pasted)) {
    BeepMessageDlg(std::string("Clipboard text does not appear to contain any ") + "\r\n" + "valid chess data...",
                   platform::mtInformation, platform::mbOKOnly, 0);
    return;
  }
  qxChessBrd1->Redraw();
  EditEnding();
  UpdateCaption();
}

void TfrmCDravik::spbPasteClick() {
  // Another program's text is known by its type only, so an empty one is found when it is read.
  if (ClipboardHasText()) PasteFromClipboard(true);
}

void TfrmCDravik::SetClipboardFormat(int item) {
  if (item < 0 || item > 6 || !mnuEditClipFormats[item]) return;
  // The format is the last letter of the item's name.
  const QString name = mnuEditClipFormats[item]->objectName();
  static const char kLetters[] = "148TDnp";
  const char* hit = name.isEmpty() ? nullptr : std::strchr(kLetters, name.back().toLatin1());
  if (!hit || !*hit) return;
  ProgramSettings.ClipboardFormat = int(hit - kLetters);
  TSettingsKey reg(RegMainKey, true);
  reg.WriteInteger(settings::ClipboardFormat.Name, ProgramSettings.ClipboardFormat);
}

void TfrmCDravik::mnuEditEmptyClick() { platform::Clipboard().Clear(); }

// ---- Printing ----

void TfrmCDravik::mnuFilePrintSetupClick() {
  HourGlass wait;
  StopPgnAutoPlay();  // the setup dialog's show event
  platform::Printer().SetupDialog(this);
}

void TfrmCDravik::spbPrintClick() {
  platform::IPrinter& printer = platform::Printer();
  if (printer.Printing()) return;  // pressed again while the job pumps events
  HourGlass wait;
  StopPgnAutoPlay();
  TBitmap picture;
  ComposeDiagramBitmap(*qxChessBrd1, picture, false, false);
  try {
    printer.SetTitle("Chess Dravik");
    if (!PrintDiagramJob(picture)) return;
    // A window closed while the job let events run gets no message.
    if (closing_ || !isVisible()) return;
    ReportDiagramSent();
  } catch (const std::exception& e) {
    if (printer.Printing()) printer.Abort();
    platform::Services::Messages().ShowMessage(e.what());
  }
}

void TfrmCDravik::mnuFilePreviewClick() {
  std::unique_ptr<TfrmPreview> preview;
  {
    HourGlass wait;
    preview = std::make_unique<TfrmPreview>(this);
  }
  preview->exec();
}
