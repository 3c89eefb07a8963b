#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "Brush.h"
#include "ButtonImage.h"
#include "EditorEnv.h"
#include "GLFuncs.h"
#include "Image.h"
#include "Frame.h"
#include "Modes.h"

class TMusicPlayer;
class THintPanel;
class QPrinter;

// The editor's main window: drawing panel, mode buttons, tool panel, player controls. Its code
// is split by concern: construction, skins and modes (MEditor.cpp); the drawing panel's frame,
// mouse and view tools (EditorPanel.cpp); the tool panel, photo opening and the brush sliders
// (EditorTools.cpp). The tool panel's commands live in ToolPanel.cpp and reach the window
// through TEditorEnv.
class TMainEditor : public QWidget, public TEditorEnv {
  Q_OBJECT
 public:
  explicit TMainEditor(QWidget* parent = nullptr);
  ~TMainEditor() override;

  void ShowCentred();

  void FormCreate();
  void LoadTools(const QString& mode);
  void BounceUpAll(TButtonImage* except);
  void EnabledTrue();

  // Mode buttons.
  void ButtonImage13Click(TButtonImage*);
  void ButtonImage27Click(TButtonImage*);
  void ButtonImage7Click(TButtonImage*);
  void ButtonImage8Click(TButtonImage*);
  void ButtonImage9Click(TButtonImage*);
  void ButtonImage12Click(TButtonImage*);
  void ButtonImage10Click(TButtonImage*);
  void ButtonImage11Click(TButtonImage*);
  void ButtonImage28Click(TButtonImage*);

  void ButtonImage25Click(TButtonImage*);  // minimise
  void ButtonImage26Click(TButtonImage*);  // exit question
  void ButtonImage31Click(TButtonImage*);  // help
  void Edit1Change();

  // Prepares a photo for editing: "DEMO" is the sample photo the program carries, anything else a
  // file. A file that cannot be read is refused with a message and the current photo stays; the
  // result says whether the photo was replaced.
  bool OpenFoto(const QString& fileName, bool mirror);

  // One frame of the drawing panel; retunes Timer1 to the time it took.
  void Timer1Timer();

  // The drawing panel's mouse, in panel pixels.
  void Panel1MouseDown(const TPanelMouse& m);
  void Panel1MouseMove(const TPanelMouse& m);
  void Panel1MouseUp(const TPanelMouse& m);
  void Panel1DblClick();
  void ImageBackMouseMove();

  // View tools.
  void ButtonImage23Click(TButtonImage* sender);  // ZOOM
  void ButtonImage24Click(TButtonImage* sender);  // MOVE
  void ButtonImage30Click(TButtonImage* sender);  // 1:1
  void Button1Click();                            // zoom in one step
  void Button2Click();                            // zoom out one step

  // Tool panel slots 2 to 10: each runs its cell of the tool panel's table.
  void ButtonImage15Click(TButtonImage* sender);
  void ButtonImage16Click(TButtonImage* sender);
  void ButtonImage17Click(TButtonImage* sender);
  void ButtonImage18Click(TButtonImage* sender);
  void ButtonImage19Click(TButtonImage* sender);
  void ButtonImage20Click(TButtonImage* sender);
  void ButtonImage21Click(TButtonImage* sender);
  void ButtonImage22Click(TButtonImage* sender);
  void ButtonImage29Click(TButtonImage* sender);

  // Brush sliders (positions relative to the control under the mouse).
  void Image3MouseMove(Qt::MouseButtons buttons, int x);
  void Image4MouseMove(Qt::MouseButtons buttons, int x);
  void Image5MouseMove(Qt::MouseButtons buttons, int x);
  void Image6MouseMove(Qt::MouseButtons buttons, int x);

  // Opens a picker: the close callback re-enables the editor.
  void OpenPicker(QWidget* picker);

  // What the tool panel's commands ask of the window.
  void ReleaseButtons(bool keepClicked) override;
  void OpenPicker(TPicker picker) override;
  bool Ask(const QString& textKey) override;  // the editor's own question: owned, no icon
  QString ChooseFile(TFileChoice choice) override;
  void ReportError(const TUserError& error) override;
  QImage CapturePicture() override;
  QString Text(const QString& key) override;
  QString RunProjectDialog(bool save);
  // Drops an unfinished polygon (the tool stays armed only through StartPolygon).
  void AbandonPolygonTool();
  void MirrorPicture();

  // Hides the editor and lets the backdrop show the credits; closeVariant also releases the
  // view's context and the audio device.
  void ShutdownSequence(bool closeVariant);

  // Every image button in component order.
  std::vector<TButtonImage*> ImageButtons() const;
  std::vector<TButtonImage*> ToolSlots() const;  // the ten "TOOLS" buttons, slots 1..10

  TImage* ImageBack;
  TButtonImage *ButtonImage1, *ButtonImage2, *ButtonImage3, *ButtonImage4, *ButtonImage5,
      *ButtonImage6;
  QLabel* Label2;
  TImage *Image1, *Image2;
  TButtonImage *ButtonImage13, *ButtonImage27, *ButtonImage7, *ButtonImage8, *ButtonImage9,
      *ButtonImage12, *ButtonImage10, *ButtonImage11, *ButtonImage28;
  TButtonImage* ButtonImage14;
  TButtonImage *ButtonImage15, *ButtonImage16, *ButtonImage17, *ButtonImage18, *ButtonImage19,
      *ButtonImage20, *ButtonImage21, *ButtonImage22;
  TButtonImage* ButtonImage29;
  TButtonImage *ButtonImage23, *ButtonImage24;
  TImage *Image3, *Image4, *Image5, *Image6;
  TButtonImage* ButtonImage32;  // the shading switch under the brush sliders
  TButtonImage *ButtonImage25, *ButtonImage26;
  TGLPanel* Panel1;
  QWidget* Panel2;
  TButtonImage* ButtonImage30;
  QWidget* Panel3;
  TButtonImage* ButtonImage31;
  QPushButton *Button1, *Button2;
  QLabel* Label1;
  QLineEdit* Edit1;
  THintPanel* Hints;  // passing notes over the backdrop's tip area
  QTimer Timer1;
  QTimer Timer2;

  uint32_t BackgroundTextures[4] = {};
  std::unique_ptr<TMusicPlayer> Player;

  // The file the user picks for "open photo"; empty when cancelled. Replaceable for tests.
  std::function<QString()> ChoosePhotoFile;
  // The project file to open (save false) or to save as; empty when cancelled. Replaceable for
  // tests; empty means the real dialog.
  std::function<QString(bool save)> ChooseProjectFile;
  QString LastProjectFolder;  // where the project dialogs open; the last one used in this run
  // The open-photo dialog, in the folder of the last photo opened; what ChoosePhotoFile runs.
  QString PhotoDialog();
  // Tells the user about a refused file; replaceable for tests.
  std::function<void(const QString& text)> ShowError;

  // The finished picture (Export.cpp): the composition at the photo's resolution as a 24-bit
  // picture; without a photo bitmap is left as it was. The finishing slots save, print and copy it.
  void PrintToBMP(QImage& bitmap);
  void FinishPicture(TFinish what) override;
  void SavePictureCommand();
  void PrintPictureCommand();
  void CopyPictureCommand();
  // The save dialog: the file and, through filter, the chosen filter; empty when cancelled. The
  // print dialog: false when cancelled. Both replaceable for tests; empty means the real dialog.
  std::function<QString(const QString& folder, QString& filter)> ChooseSaveFile;
  std::function<bool(QPrinter& printer)> SetUpPrinter;
  QString LastPictureFolder;  // where the save dialog opens; the last folder saved to in this run

  // Called once the editor is hidden for the credits (the backdrop starts its end timer).
  std::function<void()> OnHiddenForCredits;
  // Opens a document with the desktop's viewer; replaceable so tests see what was asked.
  std::function<void(const QString&)> OpenDocument;
  // Answers the questions (exit, polygon close) instead of message boxes when set; tests set it.
  // True means Yes.
  std::function<bool(const QString& caption, const QString& text)> AskQuestion;

  // Writes text straight onto the backdrop window (the hidden key word's greeting).
  std::function<void(const QString&, const QFont&, const QColor&, QPoint)> WriteOnBackdrop;

  QString WebAddress = QStringLiteral("www.carstyler.example");

  // The edit history, unsaved work, keys, the wheel, the middle button and drops
  // (EditorInput.cpp).
  void UndoEdit();
  void RedoEdit();
  enum class TUnsavedAnswer : uint8_t { Save, Discard, Cancel };
  // Answers the unsaved-work question instead of a message box when set; tests set it.
  std::function<TUnsavedAnswer(const QString& caption, const QString& text)> AskUnsaved;
  bool ConfirmDiscard() override;
  void ShowToolSettings() override;
  // Opens a photo file as the photo mode's open command would, once the user chose it.
  void OpenDroppedPhoto(const QString& fileName);
  // Zooms by steps (wheel notches, negative out) keeping the photo point at panel (x, y) there.
  void WheelZoom(int x, int y, int steps);
  // The frame timer: a frame only when something on the panel can have changed.
  void FrameTick();
  // Draws on every tick of the frame timer whether anything changed or not; for measurements.
  bool DrawEveryTick = false;
  // Undo and redo buttons in the mode bar, greyed while there is nothing to undo or redo.
  TButtonImage* UndoButton = nullptr;
  TButtonImage* RedoButton = nullptr;
  void MakeHistoryButtons();
  void UpdateHistoryButtons();

 protected:
  void closeEvent(QCloseEvent*) override;

 private:
  TButtonImage* MakeButton(int left, int top, int width, int height, const QString& caption,
                           bool bounceUp, QWidget* parent = nullptr);
  TImage* MakeImage(int left, int top, int width, int height);
  void ModeClick(TMode mode);

  void GLReady();
  void PlaceBrushKnobs();
  void RegenerateBrush();
  void ShowBrushReadout();  // the brush's size and softness in the hint panel
  // The dab centre under a tools' pointer at panel position (x, y) in the current view.
  TDabCentre PointerDabCentre(int x, int y) const;
  // A paint or erase stroke: the press's dab under the stored pointer, then each move's dabs up
  // to the pointer it brings (panel position). Every dab goes through StampDab.
  void StartStroke(bool erase);
  void StrokeMove(bool erase, int pointerX, int pointerY);
  void StampDab(bool erase, TDabCentre centre);
  // What the frame draws from now; the polygon line is the frame tick's own.
  TFrameInputs FrameInputs() const;
  void ToolSlotClick(int slot, TButtonImage* sender);
  void CloseEditedPolygon();  // closes the polygon into its layer as one step of the history
  void InstallInput();
  bool KeyPress(int key, Qt::KeyboardModifiers modifiers);
  bool FrameAnimating() const;
  uint64_t FrameSignature() const;
  friend class TEditorInput;

  std::vector<TButtonImage*> buttons_;  // component order
  // Uploads outside a frame need the view's context made current first.
  class TCurrentTileSink : public TGLTileSink {
   public:
    uint32_t CreateTileTexture(const uint8_t* rgba) override;
    void UploadTile(uint32_t texture, const uint8_t* rgba) override;
    uint32_t Uploads = 0;  // outside frames too: the next frame shows them
  } sink_;
  TButtonImage* clickedSlot_ = nullptr;  // while its command runs
  int shownCursor_ = -1;
  bool shutdownStarted_ = false;
  bool pointerStep_ = false;  // a press opened a step of the history
  bool pickerStep_ = false;   // a picker opened one
  bool frameWanted_ = true;
  uint64_t frameSignature_ = 0;
  TStrokeTrail strokeTrail_;
  std::vector<TDabCentre> strokeDabs_;  // one move's dabs, kept to reuse its memory
  QObject* input_ = nullptr;
};

extern TMainEditor* MainEditor;
