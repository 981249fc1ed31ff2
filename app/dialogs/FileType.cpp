// The file associations: the start-up question, their check and their registration.
#include "app/dialogs/FileType.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include "app/dialogs/About.h"
#include "app/base/MainWindow.h"
#include "app/base/GenUtil.h"
#include "platform/Associations.h"
#include "platform/Registry.h"
#include "platform/Services.h"
#include "platform/qt/QtHelp.h"

// Read by both FormShow and Answer, so it must stay the same while the dialog is open.
TFileTypeMode FileTypeMode = TFileTypeMode::PGN;

// By default the dialog runs modally through exec.
std::function<void(TfrmFileType&)> FileTypeDialogRunner = [](TfrmFileType& d) { d.exec(); };

// The check box caption ends without a file kind; FormShow appends "PGN Files" or "EPD Files" to
// it. Yes is the default button, so Enter answers Yes.
TfrmFileType::TfrmFileType(QWidget* parent) : QDialog(parent) {
  setObjectName("frmFileType");
  setWindowTitle("File Extensions...");
  setFixedSize(332, 167);
  InitIconResources();
  setModal(true);

  imgIcon = new QLabel(this);
  imgIcon->setObjectName("imgIcon");
  imgIcon->setGeometry(14, 12, 32, 32);
  lblQuery = new QLabel(this);
  lblQuery->setObjectName("lblQuery");
  lblQuery->setWordWrap(true);
  lblQuery->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblQuery->setGeometry(60, 8, 264, 102);
  chkRegister = new QCheckBox("Do not ask anymore for ", this);
  chkRegister->setObjectName("chkRegister");
  chkRegister->setGeometry(60, 110, 264, 20);
  btnYes = new QPushButton("&Yes", this);
  btnYes->setObjectName("btnYes");
  btnYes->setDefault(true);
  btnYes->setAutoDefault(true);
  btnYes->setGeometry(164, 136, 75, 25);
  btnNo = new QPushButton("&No", this);
  btnNo->setObjectName("btnNo");
  btnNo->setAutoDefault(false);
  btnNo->setGeometry(249, 136, 75, 25);
  platform::SetHelpContext(btnYes, 40480);
  platform::SetHelpContext(btnNo, 40490);
  platform::SetHelpContext(chkRegister, 40500);
  connect(btnYes, &QPushButton::clicked, this, &TfrmFileType::btnYesClick);
  connect(btnNo, &QPushButton::clicked, this, &TfrmFileType::btnNoClick);
}

// Every text, including the appended caption and the icon, depends on FileTypeMode. The layout is
// fitted to the font only after the texts are set.
void TfrmFileType::FormShow() {
  const bool pgn = FileTypeMode == TFileTypeMode::PGN;
  const QString ext = pgn ? "PGN" : "EPD";
  chkRegister->setText(chkRegister->text() + (pgn ? "PGN Files" : "EPD Files"));
  imgIcon->setPixmap(QPixmap(pgn ? ":/icons/pgn.png" : ":/icons/epd.png"));
  lblQuery->setText("Chess Dravik is currently not the default program to view " + ext + " files.\r\n\r\n" +
                    "Do you want to use Chess Dravik to view " + ext + " files " +
                    "when eg. double clicking them in Explorer?");
  FitPlacedControlsToFont(*this);
  CentreOverMainWindow(*this);
  btnYes->setFocus();
}

// A ticked box means "do not ask again", so Ask is its negation; Do records the answer. For
// example, Yes with the box ticked stores AskPGNReg false and DoPGNReg true. The inner scope
// closes the store key before accept ends the dialog.
void TfrmFileType::Answer(bool yes) {
  TProgramSettings& ps = ProgramSettings;
  const bool pgn = FileTypeMode == TFileTypeMode::PGN;
  bool& ask = pgn ? ps.AskPGNReg : ps.AskEPDReg;
  bool& doReg = pgn ? ps.DoPGNReg : ps.DoEPDReg;
  ask = !chkRegister->isChecked();
  doReg = yes;
  {
    TSettingsKey reg(RegMainKey, true);
    reg.WriteBool(pgn ? "AskPGNReg" : "AskEPDReg", ask);
    reg.WriteBool(pgn ? "DoPGNReg" : "DoEPDReg", doReg);
  }
  accept();
}

void TfrmFileType::btnYesClick() { Answer(true); }
void TfrmFileType::btnNoClick() { Answer(false); }

// Only the show that comes from show or exec runs FormShow; a window-system re-show, such as after
// a restore, does not.
void TfrmFileType::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

// A plain Esc clicks No, so it is stored as an answer instead of the silent reject QDialog would
// do. Esc with modifiers and all other keys go to QDialog.
void TfrmFileType::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    btnNo->click();
    return;
  }
  QDialog::keyPressEvent(e);
}

// A type name that is not a string, is empty or is only backslashes gives false. So does a missing
// extension or command key. A non-string command is passed on as "".
bool StoreOpensWithEditor(int kind) {
  const platform::TFileKind& k = platform::kFileKinds[kind];
  platform::TRegistry reg;
  reg.SetRootKey(platform::HKEY_CLASSES_ROOT);
  std::string typeName, command;
  if (!reg.OpenKeyReadOnly(k.Ext)) return false;
  if (reg.GetDataType("") == platform::TRegDataType::rdString) typeName = reg.ReadString("");
  reg.CloseKey();
  if (typeName.find_first_not_of('\\') == std::string::npos) return false;
  if (!reg.OpenKeyReadOnly(typeName + "\\Shell\\Open\\Command")) return false;
  if (reg.GetDataType("") == platform::TRegDataType::rdString) command = reg.ReadString("");
  reg.CloseKey();
  return platform::CommandNamesProgram(command);
}

// Each entry is written as the key's default value. The leading backslash makes the key absolute
// from the classes root, and OpenKey's true creates any missing key. The icon value is
// "program,index". The desktop side is registered after all four entries.
void RegisterFileType(int kind, platform::TDesktopAssociations& desktop) {
  const platform::TFileKind& k = platform::kFileKinds[kind];
  const std::string program = platform::Services::Paths().ProgramFile();
  platform::TRegistry reg;
  reg.SetRootKey(platform::HKEY_CLASSES_ROOT);
  const std::pair<std::string, std::string> entries[] = {
      {k.Ext, k.TypeName},
      {k.TypeName, k.TypeName},
      {std::string(k.TypeName) + "\\Shell\\Open\\Command", platform::OpenCommand(program)},
      {std::string(k.TypeName) + "\\DefaultIcon", program + "," + std::to_string(k.IconIndex)},
  };
  for (const auto& [key, value] : entries) {
    reg.OpenKey("\\" + key, true);
    reg.WriteString("", value);
    reg.CloseKey();
  }
  desktop.Register(kind);
}
