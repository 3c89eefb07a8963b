// The main editor's tool panel: the slot buttons run the tool panel's table, the window answers
// what its commands ask (TEditorEnv), photo opening, and the brush sliders.
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include <malloc.h>

#include "Brush.h"
#include "BrushSlider.h"
#include "Device.h"
#include "Export.h"
#include "PaintShading.h"
#include "PhotoFolder.h"
#include "History.h"
#include "Catalog.h"
#include "HintPanel.h"
#include "Hints.h"
#include "MEditor.h"
#include "MagneticPolygon.h"
#include "InscriptionEditor.h"
#include "PickElement.h"
#include "PickColor.h"
#include "ProjectFile.h"
#include "ToolPanel.h"
#include "EditSession.h"
#include "Elements.h"

// Tells whether a photo or project was opened. The name "DEMO" picks the built-in picture, whose
// absence or failed load gives false without an error message; a failed photo file is reported
// here. Mirroring applies to the photo path alone, as a project is opened without that argument.
bool TMainEditor::OpenPhoto(const QString& fileName, bool mirror) {
  const bool demo = fileName == QLatin1String("DEMO");
  if (demo && !ResourceExists(QStringLiteral("DEMO_FOTO"))) return false;
  bool opened;
  if (!demo && IsProjectFile(fileName)) {
    opened = OpenProjectFile(*this, fileName);
  } else {
    const TPhotoStatus status =
        LoadPhoto(session_, demo ? QStringLiteral(":/res/DEMO_FOTO") : fileName, mirror);
    // On failure nothing has changed: the current photo and the work on it stay.
    if (!status.Ok() && !demo) ReportError(PhotoOpenError(status, fileName));
    opened = status.Ok();
  }
  // Decoding's pictures are gone: the free parts of the heaps go back to the system.
  malloc_trim(0);
  // The magnetic edges' cost map is prepared meanwhile, before the first corner needs it.
  if (opened && session_.PhotoLayer)
    MagneticEdges->PhotoChanged(*session_.PhotoLayer, session_.View.PhotoWidth,
                                session_.View.PhotoHeight);
  return opened;
}

// Runs the slot's command for the current mode; without a mode the click does nothing.
// clickedSlot_ is set just for the length of this call, so a command that calls
// ReleaseButtons(true) meanwhile can name the button that started it.
void TMainEditor::ToolSlotClick(int slot, TButtonImage* sender) {
  if (!session_.Mode) return;
  // A copy, so the command keeps the mode it was clicked in even if it changes the session's.
  const TMode mode = *session_.Mode;
  clickedSlot_ = sender;
  RunToolSlot(mode, slot, sender->ButtonState(), *this);
  ShowToolOptions();
  clickedSlot_ = nullptr;
}

// Outside a slot click clickedSlot_ is null, so keepClicked then makes no difference.
void TMainEditor::ReleaseButtons(bool keepClicked) {
  BounceUpAll(keepClicked ? clickedSlot_ : nullptr);
}

void TMainEditor::OpenPicker(TPicker picker) {
  switch (picker) {
    case TPicker::Color:
      if (PrepareColorChooser()) OpenPicker(ColorChooser);
      break;
    case TPicker::Element:
      // A catalog without this mode's group leaves the add command without effect.
      if (ElementsChooser && session_.ElementCategory >= 0 && session_.ElementCategory < int(session_.Catalog.size()))
        OpenPicker(ElementsChooser);
      break;
    case TPicker::Inscription: OpenPicker(InscriptionEditor); break;
  }
}

// Loads the chooser for the session's colour target and returns false when there is no chooser or
// no target. The paint colour gets a live preview on the layers and ApplyPaintChoice at the end;
// another colour is simply handed to ApplyChosenColor.
bool TMainEditor::PrepareColorChooser() {
  if (!ColorChooser || !session_.ColorTarget) return false;
  TEditSession& session = session_;
  // A preview still held must be undone first: its pixels would count as painted work in the
  // coverage test below and get into the new copies.
  EndPaintPreview();
  // The target's address decides, not the mode alone: an element's colour edited in paint mode is
  // not a paint choice.
  const bool paint = session.InMode(TMode::Paint) && session.ColorTarget == &session.PaintColor &&
                     session.PaintLayer && session.PaintRecordLayer && session.PhotoLoaded();
  const bool painted = paint && LayerHasCoverage(*session.PaintLayer);
  ColorChooser->EditPaint(paint, session.PaintFinish, session.SourcePaint,
                          painted ? TPaintApply::RecolourStrokes : TPaintApply::NewStrokes);
  if (!paint) {
    ColorChooser->Edit(*session.ColorTarget,
                       [&session](const ColorSettings& chosen) { ApplyChosenColor(session, chosen); });
    return true;
  }
  // Both layers are copied before the first preview, and each later preview starts again from
  // these copies.
  paintPreview_.Take(*session.PaintLayer, *session.PaintRecordLayer, session.View.PhotoWidth,
                     session.View.PhotoHeight);
  // The record value of the paint in use now, which marks the strokes to recolour. It is kept
  // apart because ApplyPaintChoice overwrites the session's paint before it looks for them.
  previewFrom_ = SessionPaintRecordValue(session);
  ColorChooser->OnChoiceChanged = [this] { SchedulePaintPreview(); };
  ColorChooser->Edit(*session.ColorTarget, [this](const ColorSettings& chosen) { ApplyPaintChoice(chosen); });
  SchedulePaintPreview();
  return true;
}

// Gathers changes into one drawing: five changes before the event loop runs again start one timer
// and draw once, with the chooser's latest values.
void TMainEditor::SchedulePaintPreview() {
  if (previewPending_) return;
  previewPending_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before drawing, so a change that arrives during it can schedule another.
    previewPending_ = false;
    DrawPaintPreview();
  });
}

// The timer may fire after EndPaintPreview has dropped the copies; with nothing held there is
// nothing to draw on.
void TMainEditor::DrawPaintPreview() {
  if (!paintPreview_.Held() || !ColorChooser) return;
  TEditSession& session = session_;
  // Without this each preview would be laid over the one before.
  paintPreview_.Restore(*session.PaintLayer, *session.PaintRecordLayer);
  const TPaintApply apply = ColorChooser->ChosenApply();
  // New strokes alter no existing paint, so the restored layers are already the right preview.
  if (apply == TPaintApply::NewStrokes) return;
  const uint32_t color = ColorChooser->SwatchColor();
  const TPaintFinish finish = ColorChooser->ChosenFinish();
  const TStampLayers layers{*session.PaintLayer, *session.PhotoLayer, *session.PaintAreaLayer,
                            session.Polygon.PaintLimitedToArea};
  BeginPaintStroke(session.PaintStroke, session.ShadingModel, color, finish, layers,
                   *session.SelectionLayer, session.View.PhotoWidth, session.View.PhotoHeight,
                   ColorChooser->ChosenSourcePaint());
  const TBodyPaint paint{session.PaintStroke, color, PaintRecordValue(color, finish)};
  if (apply == TPaintApply::FillBody)
    FillBody(layers, *session.PaintRecordLayer, *session.SelectionLayer, paint,
             session.View.PhotoWidth, session.View.PhotoHeight);
  else
    RecolourPaint(layers, *session.PaintRecordLayer,
                  apply == TPaintApply::RecolourAll ? TRecolourTarget{true} : StrokesOf(previewFrom_, true),
                  paint, session.View.PhotoWidth, session.View.PhotoHeight);
}

// Puts the real work back and drops the copies. Calling it with no preview held only clears the
// callback, so callers need not check.
void TMainEditor::EndPaintPreview() {
  if (ColorChooser) ColorChooser->OnChoiceChanged = {};
  if (!paintPreview_.Held()) return;
  paintPreview_.Restore(*session_.PaintLayer, *session_.PaintRecordLayer);
  paintPreview_.Drop();
}

void TMainEditor::ApplyPaintChoice(const ColorSettings& chosen) {
  TEditSession& session = session_;
  const TPaintApply apply = ColorChooser->ChosenApply();
  EndPaintPreview();  // the step's copies are taken of the work as it was
  // Colour, finish and source paint go into the session before the switch, since the recolour and
  // fill calls below receive the new paint only through it.
  ApplyChosenColor(session, chosen);
  session.PaintFinish = ColorChooser->ChosenFinish();
  session.SourcePaint = ColorChooser->ChosenSourcePaint();
  switch (apply) {
    // Only the settings change; paint already laid stays as it is.
    case TPaintApply::NewStrokes: break;
    case TPaintApply::RecolourStrokes: RecolourSessionPaint(session, StrokesOf(previewFrom_, true)); break;
    case TPaintApply::RecolourAll: RecolourSessionPaint(session, TRecolourTarget{true}); break;
    case TPaintApply::FillBody: FillMarkedBody(session); break;
  }
}

// Opens the window inside a history step. pickerStep_ keeps a second picker, opened before the
// step is closed, from beginning another.
void TMainEditor::OpenPicker(QWidget* picker) {
  // What the picker changes is one step, closed when it closes (PickerClosed).
  if (!pickerStep_) {
    HistoryBegin(session_);
    pickerStep_ = true;
  }
  if (auto* p = qobject_cast<TPickerWindow*>(picker)) {
    // Set before the window is shown, so that its closing finds the handler in place.
    p->OnClosed = [this] { PickerClosed(); };
    p->LoadSettings();
    p->ShowCentredOnce();
  } else {
    picker->show();
  }
  setEnabled(false);
  BounceUpAll(nullptr);
}

bool TMainEditor::Ask(const QString& textKey) {
  return dialogs_->Ask(TQuestion::Editor, LangString(QStringLiteral("Pytanie")),
                       LangString(textKey));
}

QString TMainEditor::ChooseFile(TFileChoice choice) {
  // The photo dialog opens in the folder of the last photo opened.
  if (choice == TFileChoice::OpenPhoto)
    return dialogs_->ChoosePhotoFile(session_.Files.PhotoDialogFolder(ProgramDir()));
  // Saving suggests a name made from the work's file; opening starts where projects were last
  // opened or saved, or beside the work.
  const bool save = choice == TFileChoice::SaveProject;
  const QString start = save ? SuggestedFile(LastProjectFolder, session_.Files.WorkFile(), QString(), QStringLiteral("ora"))
                             : ProjectOpenFolder(LastProjectFolder, session_.Files.WorkFile(), PicturesFolder());
  QString file = dialogs_->ChooseProjectFile(save, start);
  // Adds the extension unless it is there in either case: "auto" becomes "auto.ora", "auto.jpg"
  // becomes "auto.jpg.ora", and "auto.ORA" stays. An empty name means no choice and is returned
  // unchanged.
  if (save && !file.isEmpty() && QFileInfo(file).suffix().compare(u"ora", Qt::CaseInsensitive))
    file += QStringLiteral(".ora");
  // Opening and saving share this folder; an empty choice leaves it alone.
  if (!file.isEmpty()) LastProjectFolder = QFileInfo(file).absolutePath();
  return file;
}

QString TMainEditor::Text(const QString& key) { return LangString(key); }

void TMainEditor::ReportError(const TUserError& error) {
  dialogs_->ShowError(UserErrorText(error, [](const QString& key) { return LangString(key); }));
}

void TMainEditor::MirrorPicture() {
  MirrorPhotoAndElements(session_);
  BounceUpAll(nullptr);
}

// Must follow a change of size or softness, as CurrentBrush is built from both and the soft width
// itself depends on the size.
void TMainEditor::RegenerateBrush() {
  GenerateBrush(session_.CurrentBrush, session_.BrushSize, BrushSoftWidth(session_.BrushSize, session_.BrushSoftness));
}

void TMainEditor::ShowToolSettings() {
  RegenerateBrush();
  PlaceBrushKnobs();
  ShowShadingModel(session_, ShadingSwitch);
}

void TMainEditor::ShowBrushReadout() {
  Hints->ShowText(BrushHintText(LangString(QStringLiteral("PodpowiedzPedzel")), session_.CurrentBrush,
                                session_.BrushSoftness),
                  THintPanel::kReadoutMs);
}

void TMainEditor::PlaceBrushKnobs() {
  // The knobs stand where the values they set come closest to the brush in use.
  auto left = [](float fraction, int trackWidth) {
    // On a track 200 wide, fraction 0 gives 30, 0.5 gives 105, and 1 gives 180, held to 176. The
    // track must be at least 50 wide, or the clamp's lower bound would pass its upper one.
    return std::clamp(int(std::lround(30 + fraction * (trackWidth - 50))), 26, trackWidth - 24);
  };
  // Size 32 is fraction 0.5; dividing by a float keeps the part below one.
  SizeSlider->PlaceKnob(left(session_.BrushSize / 64.0f, SizeSlider->width()));
  SoftnessSlider->PlaceKnob(left(session_.BrushSoftness, SoftnessSlider->width()));
}

// The brush is rebuilt first because the readout describes CurrentBrush. The knobs are not placed
// again here, so they stay where the drag left them.
void TMainEditor::BrushSliderMoved() {
  RegenerateBrush();
  ShowBrushReadout();
}
