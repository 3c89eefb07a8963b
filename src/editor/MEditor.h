#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "Brush.h"
#include "ButtonImage.h"
#include "EditorDialogs.h"
#include "EditorEnv.h"
#include "EditorLayout.h"
#include "GLFuncs.h"
#include "Image.h"
#include "Frame.h"
#include "FinishedPicture.h"
#include "MagneticPolygon.h"
#include "Modes.h"
#include "PaintCommands.h"
#include "PictureFile.h"
#include "PointerTools.h"

class TMusicPlayer;
class THintPanel;
class TBrushSlider;
class TColorChooser;
class TElementsChooser;
class TInscriptionEditor;
class TEditSession;
class TGlElementTextures;
class TElementLightGL;
class TWorkJournal;
struct TLeftJournal;
class TFullSizePhoto;

// The editor's main window: drawing panel, mode buttons, tool panel, player controls. Its code
// is split by concern: where its parts go (EditorLayout.cpp); construction, skins and modes
// (MEditor.cpp); the drawing panel's frame, its pointer events handed to TPointerTools, and the
// view tools (EditorPanel.cpp); the tool panel, photo opening and the brush sliders
// (EditorTools.cpp); keys, the wheel and drops (EditorInput.cpp); the finished picture
// (Export.cpp). The tool panel's commands live in ToolPanel.cpp and reach the window through
// TEditorEnv; every dialog goes through TEditorDialogs.
// How making the finished picture ended.
enum class TFinishResult { Done, Failed, Cancelled };

// The pickers, made by the window's owner; null until made (the element chooser and the
// inscription editor follow the editor's start-up).
struct TEditorPickers {
  TColorChooser* Colors = nullptr;
  TElementsChooser* Elements = nullptr;
  TInscriptionEditor* Inscriptions = nullptr;
};

struct TMainEditorProbe;

class TMainEditor : public QWidget, public TEditorEnv {
  Q_OBJECT
 public:
  // The window edits session, which must outlive it.
  explicit TMainEditor(TEditSession& session, QWidget* parent = nullptr);
  ~TMainEditor() override;

  void ShowCentred();

  // Builds what the first frame shows; the rest waits for that frame (FinishStartUp).
  void StartUp();
  // The part of start-up the first frame does not show: the music starts, the element catalog is
  // read, then StartUpDone is signalled. Each step runs once, on its own turn of the event loop
  // after the first frame with the photo is on screen (EditorStartUp.cpp); called directly, it
  // runs the steps still due at once.
  void FinishStartUp();
  bool StartUpFinished() const { return startUpFinished_; }
  // Keeps a journal of the work in folder from now on; at start-up, work an editor left behind
  // there is offered back (OfferRecovery).
  void StartJournal(const QString& folder);
  // Ends the journal as a clean exit does: its file goes.
  void StopJournal();
  // Offers the journals left by editors that are gone, the newest first, until one is brought
  // back (Yes); No deletes one only once confirmed, else keeps it for the next start. Journals
  // that cannot be used are set aside and named; another editor running is told. Nothing
  // happens without a journal.
  void OfferRecovery();
  TWorkJournal* Journal() const { return journal_.get(); }
  // Shows the mode's tool panel and makes it the session's mode.
  void LoadTools(TMode mode);
  // Makes the photo see-through where the body is marked, as leaving the marking mode does.
  void ShowBodyThroughPhoto();
  void BounceUpAll(TButtonImage* except);
  // Shows the options of the mode's armed tool under the tool slots: the polygon's edge switch
  // or the brush's sliders and shading switch.
  void ShowToolOptions();
  void PickerClosed();

  // A mode button's click: the mode's tool panel and state, nothing armed.
  void ModeClick(TMode mode);

  void MinimiseClick(TButtonImage*);  // minimise
  void ExitClick(TButtonImage*);  // exit question
  void HelpClick(TButtonImage*);  // help
  void CodeWordChange();

  // Prepares a photo for editing: "DEMO" is the sample photo the program carries, anything else a
  // file. A file that cannot be read is refused with a message and the current photo stays; the
  // result says whether the photo was replaced.
  bool OpenPhoto(const QString& fileName, bool mirror);

  // One frame of the drawing panel; retunes FrameTimer to the time it took.
  void DrawFrame();

  // The drawing panel's mouse, in panel pixels.
  void PanelMouseDown(const TPanelMouse& m);
  void PanelMouseMove(const TPanelMouse& m);
  void PanelMouseUp(const TPanelMouse& m);
  void PanelDoubleClick(const TPanelMouse& m);
  void BackgroundMouseMove();

  // View tools.
  void ZoomToolClick(TButtonImage* sender);  // ZOOM
  void MoveToolClick(TButtonImage* sender);  // MOVE
  void OneToOneClick(TButtonImage* sender);  // 1:1
  void ZoomInStep();                            // zoom in one step
  void ZoomOutStep();                            // zoom out one step

  // Opens a picker: the close callback re-enables the editor.
  void OpenPicker(QWidget* picker);

  // What the tool panel's commands ask of the window.
  TEditSession& Session() override { return session_; }
  void ReleaseButtons(bool keepClicked) override;
  void OpenPicker(TPicker picker) override;
  bool Ask(const QString& textKey) override;  // the editor's own question: owned, no icon
  QString ChooseFile(TFileChoice choice) override;
  void ReportError(const TUserError& error) override;
  QImage CapturePicture() override;
  QString Text(const QString& key) override;
  void ShowHint(const QString& key) override;
  void ChooseElementColor() override;
  bool PickerOpen() const override;
  TPolygonEdges* PolygonEdges() override;
  // Drops an unfinished polygon (the tool stays armed only through StartPolygon).
  void AbandonPolygonTool();
  void MirrorPicture();

  // Hides the editor and lets the backdrop show the credits; closeVariant also releases the
  // view's context and the audio device.
  void ShutdownSequence(bool closeVariant);

  // Every image button in component order.
  std::vector<TButtonImage*> ImageButtons() const;
  std::vector<TButtonImage*> ToolSlots() const;  // slots 1 .. kToolSlotCount

  // Hands the window its pickers (see TEditorPickers); null ones are not there yet.
  void SetPickers(const TEditorPickers& pickers);
  // The window's own cursor, on it and on the frames of its framed buttons.
  void SetWindowCursor(const QCursor& cursor);
  // The window's parts for tests and measurements to reach.
  TMainEditorProbe Probe();
  // The polygon's magnetic edges: their switch, live path and background search.
  TMagneticPolygon& MagneticTool() { return *MagneticEdges; }

  // Every dialog the window shows goes through these: the real ones unless replaced; nullptr
  // restores the real ones.
  TEditorDialogs& Dialogs() const { return *dialogs_; }
  void SetDialogs(TEditorDialogs* dialogs);

  // The finished picture (Export.cpp): the composition at the photo's resolution as a 24-bit
  // picture; without a photo bitmap is left as it was. The finishing slots save, print and copy it.
  void RenderFinishedPicture(QImage& bitmap);
  // True when the session keeps a photo file larger than the editing size: the finished picture
  // can then be made at the photo's own size.
  bool FinishesAtSourceSize() const;
  // The finished picture at the photo's own size, with a progress bar the user can cancel.
  TFinishResult RenderPictureAtSourceSize(QImage& picture);
  // The same written to fileName band by band as it is made; a file that could not be written
  // ends Done with failure set.
  TFinishResult SavePictureAtSourceSize(const QString& fileName, TPictureFormat format,
                                        TSaveFailure& failure);
  // Starts decoding the photo at its own size in the background, for the saves to come.
  void PrepareFullSizePhoto();
  void FinishPicture(TFinish what) override;
  void SavePictureCommand();
  void PrintPictureCommand();
  void CopyPictureCommand();

  // The edit history, unsaved work, keys, the wheel and drops
  // (EditorInput.cpp).
  void UndoEdit();
  void RedoEdit();
  bool ConfirmDiscard() override;
  void ShowToolSettings() override;
  // A file dropped on the window opens as the photo mode's open command opens the file chosen.
  void OpenDroppedPhoto(const QString& fileName);
  // Zooms by steps (wheel notches, negative out) keeping the photo point at panel (x, y) there.
  void WheelZoom(int x, int y, int steps);
  // The frame timer: a frame only when something on the panel can have changed.
  void FrameTick();
  TFrameCache& FrameCache() { return frameCache_; }
  void MakeHistoryButtons();
  void UpdateHistoryButtons();

 signals:
  // The start-up's last step: the window's owner builds what it makes once the editor is up
  // (the other windows).
  void StartUpDone();
  // The editor is hidden for the credits (the backdrop starts its end timer).
  void HiddenForCredits();
  // Text to write straight onto the backdrop window (the hidden key word's greeting).
  void WriteOnBackdrop(const QString& text, const QFont& font, const QColor& color, QPoint at);

 protected:
  void closeEvent(QCloseEvent*) override;

 private:
  TImage* BackgroundImage;
  TButtonImage *PlayButton, *StopButton, *PauseButton, *NextButton, *OpenMusicButton,
      *TrackFrame;
  QLabel* TrackLabel;
  TImage *VolumeTrack, *VolumeKnob;
  std::array<TButtonImage*, kModeCount> ModeButtons{};  // in the order of TMode
  std::array<TButtonImage*, kToolSlotCount> toolSlots_{};  // slot n at n - 1
  TButtonImage *ZoomToolButton, *MoveToolButton;
  TBrushSlider *SizeSlider, *SoftnessSlider;
  TButtonImage* ShadingSwitch;  // the shading switch under the brush sliders
  // The polygon's magnetic edges: their switch, live path and background search.
  std::unique_ptr<TMagneticPolygon> MagneticEdges;
  TButtonImage *MinimiseButton, *ExitButton;
  TGLPanel* DrawingPanel;
  QWidget* OneToOneFrame;
  TButtonImage* OneToOneButton;
  QWidget* HelpFrame;
  TButtonImage* HelpButton;
  QPushButton *ZoomInButton, *ZoomOutButton;
  QLabel* FrameTimeLabel;
  QLineEdit* CodeWordEdit;
  THintPanel* Hints;  // passing notes over the backdrop's tip area
  QTimer FrameTimer;
  QTimer MusicTimer;

  // The pickers (SetPickers).
  TColorChooser* ColorChooser = nullptr;
  TElementsChooser* ElementsChooser = nullptr;
  TInscriptionEditor* InscriptionEditor = nullptr;

  uint32_t BackgroundTextures[4] = {};
  std::unique_ptr<TMusicPlayer> Player;

  QString LastProjectFolder;  // where the project dialogs open; the last one used in this run

  QString LastPictureFolder;  // where the save dialog opens; the last folder saved to in this run

  QString WebAddress = QStringLiteral("www.carstyler.example");

  // Draws on every tick of the frame timer whether anything changed or not; for measurements.
  bool DrawEveryTick = false;
  // Frames drawn so far, and the picture of their still part that frames reuse.
  int64_t FramesDrawn = 0;
  // False draws every frame whole, as frames were drawn before the cache.
  bool UseFrameCache = true;
  // From 0 on, the time that drives the pulses instead of the clock: frames to compare.
  int64_t FixedFrameTimeMs = -1;
  // Undo and redo buttons in the mode bar, greyed while there is nothing to undo or redo.
  TButtonImage* UndoButton = nullptr;
  TButtonImage* RedoButton = nullptr;

  TButtonImage* MakeButton(const QRect& rect, const QString& caption, bool bounceUp,
                           QWidget* parent = nullptr);
  // Makes one part of the window where the layout places it.
  QWidget* MakePart(const TEditorPartPlace& place);
  // The parts' handlers, and the music player over its controls.
  void ConnectParts();
  void MakePlayer();

  void GLReady();
  void FinishStartUpAfterFirstFrame();
  bool RunStartUpStep();  // false when none is left
  // Brings one left journal back; false when it could not be (it is then set aside, and said so).
  bool RecoverJournal(TLeftJournal& left, const QString& folder);
  void NextStartUpStep();
  void PlaceBrushKnobs();
  void BrushSliderMoved();  // a slider set the brush's size or softness
  void RegenerateBrush();
  void ShowBrushReadout();  // the brush's size and softness in the hint panel
  // What the frame draws from now; the polygon line is the frame tick's own.
  TFrameInputs FrameInputs() const;
  void ToolSlotClick(int slot, TButtonImage* sender);
  void InstallInput();
  bool KeyPress(int key, Qt::KeyboardModifiers modifiers);
  // Captures the finished picture and hands it to deliver, which returns what failed (empty when
  // done); a failed capture or delivery is reported.
  // At the photo's own size when asked and possible; a cancelled picture delivers nothing.
  void DeliverFinishedPicture(const std::function<QString(const QImage& picture)>& deliver,
                              bool atSourceSize);
  // The photo at its own size for a finished picture, waiting for its decode with the progress
  // bar up; Cancelled when the user cancels meanwhile.
  TFinishResult FullSizePhoto(const QString& progressText, QImage& photo);
  // Makes the finished picture at the photo's own size through finish, with a progress bar the
  // user can cancel: the photo, the edit and the element drawing for it are set up here.
  using TFullSizeFinish = std::function<TFinishResult(
      const QImage& photo, const TFinishLayers& layers, const TLayerToSource& map,
      const TDrawElementsOverRows& drawElements, const TElementsCoverRows& elementsCover,
      const TFinishProgress& progress)>;
  TFinishResult FinishAtFullSize(const TFullSizeFinish& finish);
  std::unique_ptr<TFullSizePhoto> fullSizePhoto_;
  bool drawingWarmedUp_ = false;  // the finished picture's kinds of drawing met once
  bool FrameAnimating() const;
  uint64_t FrameSignature() const;
  // What the frame's still part is drawn from (see TFrameInputs::StillKey), in parts, so the next
  // frame can tell where it changed: everything but the layers' uploads and the elements, the
  // uploads' count, each element's own key and where it stands on the panel.
  struct TStillParts {
    uint64_t Base = 0;
    uint32_t Uploads = 0;
    std::vector<uint64_t> Elements;
    std::vector<TPanelRect> ElementAreas;
    uint64_t Key = 0;  // of all the above
  };
  TStillParts StillFrameParts(const TFrameInputs& in) const;
  // Where the still part changed since the frame of last, given the paint tiles uploaded for this
  // frame (row-major flags) and the uploads they took; false when that cannot be told.
  bool StillDamage(const TStillParts& last, const TStillParts& now, const bool* paintTiles,
                   uint32_t paintUploads, TPanelRect& damage) const;
  int64_t FrameTimeMs() const;
  int64_t MsSinceLastFrame() const;  // on the real clock; large before the first frame
  friend class TEditorInput;

  // Gives the colour chooser the session's ColorTarget to show and to receive its choice; false
  // without a chooser or a target.
  bool PrepareColorChooser();
  // The paint colour's live preview: the work as the chooser opened it, the record value of the
  // colour then in use (the strokes "recolour this colour" takes), and the preview drawn from
  // the chooser's choice at most once per turn of the event loop.
  TPaintSnapshot paintPreview_;
  uint32_t previewFrom_ = 0;
  bool previewPending_ = false;
  void SchedulePaintPreview();
  void DrawPaintPreview();
  void EndPaintPreview();
  // OK on the paint colour: the colour and finish taken, then what the chooser's choice asks.
  void ApplyPaintChoice(const ColorSettings& chosen);

  TEditSession& session_;
  std::unique_ptr<TGlElementTextures> elementTextures_;
  // The elements' pictures lit by their light maps, made once for each change.
  std::unique_ptr<TElementLightGL> elementLight_;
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
  bool pickerStep_ = false;   // a picker opened one
  bool frameWanted_ = true;
  uint64_t frameSignature_ = 0;
  TFrameCache frameCache_;
  TStillParts lastStill_;  // of the last frame drawn with the cache
  bool lastStillKnown_ = false;
  int64_t lastFrameMs_ = -1;  // when the last frame was drawn, on the frame clock
  TPointerTools pointerTools_;  // what a press, a move and a release on the panel do
  QObject* input_ = nullptr;
  std::unique_ptr<TEditorDialogs> desktopDialogs_;
  TEditorDialogs* dialogs_ = nullptr;
  std::unique_ptr<TWorkJournal> journal_;
  int startUpSteps_ = 0;  // steps of FinishStartUp begun
  bool startUpFinished_ = false;
};


// The main window's parts that tests and measurements reach; the program itself goes through the
// window's functions.
struct TMainEditorProbe {
  TButtonImage *PlayButton, *StopButton;
  const std::array<TButtonImage*, kModeCount>& ModeButtons;
  const std::array<TButtonImage*, kToolSlotCount>& ToolSlots;  // slot n at n - 1
  TButtonImage *ZoomToolButton, *MoveToolButton;
  TBrushSlider *SizeSlider, *SoftnessSlider;
  TButtonImage* ShadingSwitch;
  TMagneticPolygon* MagneticEdges;
  TButtonImage* ExitButton;
  TGLPanel* DrawingPanel;
  TButtonImage *OneToOneButton, *HelpButton;
  QLabel* FrameTimeLabel;
  THintPanel* Hints;
  QTimer& FrameTimer;
  QTimer& MusicTimer;
  TMusicPlayer* Player;
  TButtonImage *UndoButton, *RedoButton;
  // The frame's measuring switches (see the window's members of the same names).
  bool& UseFrameCache;
  int64_t& FixedFrameTimeMs;
  const int64_t& FramesDrawn;
};
