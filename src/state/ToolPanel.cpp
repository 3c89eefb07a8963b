/*
 * Turns a click on a tool slot into either a command that runs at once or a pointer action left
 * armed in the session, looked up in one table by mode and slot. ApplyModeState points the session
 * at the layer and colour that the mode's tools work on, and RunToolSlot then handles the clicks.
 * Commands reach the window through TEditorEnv and change the TEditSession it hands out. Those
 * that refill layers open a history step and touch each layer before altering it. Opening a photo
 * or project reads it into local objects first, so a failed read leaves the session's work in
 * place.
 */
#include "ToolPanel.h"

#include "Elements.h"
#include "History.h"
#include "PhotoFolder.h"
#include "ProjectFile.h"
#include "EditSession.h"

namespace {

void Upload(TTiledLayer& layer) { layer.UploadTiles(false); }

// RunToolSlot tests the command first, so the null here is what lets it go on to the action.
constexpr TToolCell Arm(uint8_t action) { return {action, nullptr}; }
constexpr TToolCell Run(TToolCommand command) { return {0, command}; }

// Slot 1 is the header; rows hold slots 2 ... 11.
constexpr int kSlots = kLastToolSlot - kFirstToolSlot + 1;
// From this slot on, a click drops an unfinished polygon before its cell runs.
constexpr int kFirstSlotDroppingPolygon = 6;

using namespace ToolCommands;
// Rows follow the numeric order of TMode and columns start at slot 2, so Paint's slot 6 is column
// 4, ActionPaintOpacity. An empty cell neither runs nor arms anything. Columns matter beyond
// looks: AddPolygon and SubtractPolygon sit in slots 3 and 5, below the slot from which a click
// drops the unfinished polygon.
const TToolCell kTable[kModeCount][kSlots] = {
    // slot 2          3                 4                     5
    // 6               7                 8                     9            10       11
    /* Photo */
    {Run(OpenPhoto), Run(MirrorPicture), Run(OpenProject), Run(OpenMirroredPhoto),
     {}, {}, {}, {}, {}, {}},
    /* Selection */
    {Run(NewSelection), Run(AddPolygon), Run(ClearSelection), Run(SubtractPolygon),
     {}, {}, {}, {}, {}, {}},
    /* Paint */
    {Run(NewPaintArea), Run(AddPolygon), Arm(ActionPaint), Run(SubtractPolygon),
     Arm(ActionPaintOpacity), Run(ChooseColor), Run(ClearPaint), Arm(ActionErase), {}, {}},
    /* Tint */
    {Run(NewTint), Run(AddPolygon), Run(ChooseColor), Run(SubtractPolygon),
     Run(ClearTint), Arm(ActionTintOpacity), {}, {}, {}, {}},
    /* Stickers */
    {Run(AddElement), Arm(ActionMove), Arm(ActionScale), Arm(ActionRotate),
     Arm(ActionCorner), Arm(ActionOpacity), Arm(ActionDelete), Arm(ActionMirror), Arm(ActionColor),
     Arm(ActionLight)},
    /* Inscriptions */
    {Run(AddInscription), Arm(ActionMove), Arm(ActionScale), Arm(ActionRotate),
     Arm(ActionCorner), Arm(ActionOpacity), Arm(ActionDelete), Arm(ActionColor), {},
     Arm(ActionLight)},
    /* Rims */
    {Run(AddElement), Arm(ActionMove), Arm(ActionScale), Arm(ActionRotate),
     Arm(ActionCorner), Arm(ActionOpacity), Arm(ActionDelete), {}, {},
     Arm(ActionLight)},
    /* Covers */
    {Run(AddElement), Arm(ActionMove), Arm(ActionScale), Arm(ActionRotate),
     Arm(ActionCorner), Arm(ActionColor), Arm(ActionDelete), Arm(ActionMirror), {},
     Arm(ActionLight)},
    /* Finish */
    {Run(SavePicture), Run(PrintPicture), Run(SaveProject), Run(CopyPicture),
     {}, {}, {}, {}, {}, {}},
};

// The layer must be one of the session's own, since the history finds it by its index. It is
// touched while it still holds the old pixels; touching it after the fill would come too late to
// keep them. The false starts an adding polygon, where SubtractPolygon passes true.
void StartNewPolygon(TEditSession& session, TTiledLayer& layer, uint32_t fill) {
  THistoryStep step(session);
  HistoryTouchLayer(session, session.LayerIndexOf(&layer));
  layer.Fill(fill);
  Upload(layer);
  StartPolygon(session.Polygon, false, session.PointerAction);
}

// An empty name means nothing was chosen, and the session stays as it is.
void OpenPhotoFile(TEditorEnv& env, bool mirror) {
  env.ReleaseButtons(false);
  const QString file = env.ChooseFile(TFileChoice::OpenPhoto);
  if (!file.isEmpty()) OpenPhotoOrProject(env, file, mirror);
}

// The finishing commands release their button first: each is one-shot.
void Finish(TEditorEnv& env, TFinish what) {
  env.ReleaseButtons(false);
  env.FinishPicture(what);
}

}  // namespace

QString ToolSlotName(TMode mode, int slot) {
  return QStringLiteral("EDITMAIN_") + ModeKey(mode) + QString::number(slot);
}

QString ToolSlotHintKey(TMode mode, int slot) {
  return ToolSlotName(mode, slot) + QStringLiteral("_TOOLS");
}

// Only the slot is range-checked; the mode must have a row in the table. Slot 2 reads column 0,
// slot 11 column 9, and the header's slot 1 gets the empty cell, which is static so that the
// returned reference stays valid.
const TToolCell& ToolCell(TMode mode, int slot) {
  static const TToolCell kNone;
  if (slot < kFirstToolSlot || slot > kLastToolSlot) return kNone;
  return kTable[static_cast<int>(mode)][slot - kFirstToolSlot];
}

void RunToolSlot(TMode mode, int slot, bool latched, TEditorEnv& env) {
  TEditSession& session = env.Session();
  // Disarmed before anything else, so a command, an empty cell or a released first slot does not
  // leave the previous tool active.
  session.PointerAction = ActionNone;
  // Unlatching the first slot only gives up the polygon. Going on would run its command again,
  // which in Selection, Paint and Tint refills the layer.
  if (slot == kFirstToolSlot && !latched) {
    AbandonPolygon(session.Polygon);
    return;
  }
  env.ReleaseButtons(true);
  if (slot >= kFirstSlotDroppingPolygon) AbandonPolygon(session.Polygon);
  const TToolCell& cell = ToolCell(mode, slot);
  if (cell.Command)
    cell.Command(env);
  else if (cell.Arms != ActionNone)
    session.PointerAction = cell.Arms;
}

// The targets are plain pointers into the session, so they hold only while the session and its
// layers stay where they are. The Keep cases leave the previous mode's target standing, while the
// element category is replaced on every call.
void ApplyModeState(TEditSession& session, TMode mode) {
  const TModeState& s = ModeState(mode);
  switch (s.PolygonTarget) {
    case TModeState::Selection: session.PolygonTarget = session.SelectionLayer.get(); break;
    case TModeState::PaintArea: session.PolygonTarget = session.PaintAreaLayer.get(); break;
    case TModeState::Tint: session.PolygonTarget = session.TintLayer.get(); break;
    case TModeState::KeepLayer: break;
  }
  switch (s.ColorTarget) {
    case TModeState::PaintColor: session.ColorTarget = &session.PaintColor; break;
    case TModeState::TintColor: session.ColorTarget = &session.TintColor; break;
    case TModeState::KeepColor: break;
  }
  // Three-valued: negative keeps the current setting, 1 turns it on and 0 turns it off.
  if (s.PolygonAlphaOnly >= 0) session.Polygon.PolygonAlphaOnly = s.PolygonAlphaOnly == 1;
  session.ElementCategory = s.Category;
}

// Does not ask about unsaved work; the caller does that first, as OpenPhotoOrProject does.
TPhotoStatus LoadPhoto(TEditSession& session, const QString& fileName, bool mirror) {
  QImage bitmap;
  TPhotoSource source;
  const TPhotoStatus status = PreparePhotoKeepingSource(fileName, mirror, bitmap, source);
  if (!status.Ok()) return status;  // nothing has changed: the current photo and its work stay
  session.Source = std::move(source);
  ClearElements(session);
  if (session.History) session.History->Clear();  // a new photo starts a new history
  // Must precede the loading of the layers, which is given this colour. The paint colour is not
  // passed there, so it can be reset afterwards.
  session.TintColor = session.DefaultLayerColor;
  LoadPhotoIntoLayers(bitmap, *session.PhotoLayer, *session.SelectionLayer, *session.TintLayer, *session.PaintAreaLayer,
                      *session.PaintLayer, session.TintColor.Color);
  // The record is not among the layers handed over above, so the old photo's paint record has to
  // be cleared here.
  if (session.PaintRecordLayer) session.PaintRecordLayer->Fill(0);
  session.PaintColor = session.DefaultLayerColor;
  FitPhoto(session.View, bitmap.width(), bitmap.height());
  session.Files.RememberPhotoFolder(fileName);
  session.Files.RememberWorkFile(fileName);
  return status;
}

// The mirror flag applies to photos only and is dropped for a project. True means the file was
// opened, even when a note about it was reported.
bool OpenPhotoOrProject(TEditorEnv& env, const QString& fileName, bool mirror) {
  // A project picked in the photo dialog opens as a project rather than being refused; it asks
  // about unsaved work itself.
  if (IsProjectFile(fileName)) return OpenProjectFile(env, fileName);
  if (!env.ConfirmDiscard()) return false;
  const TPhotoStatus status = LoadPhoto(env.Session(), fileName, mirror);
  if (!status.Ok()) env.ReportError(PhotoOpenError(status, fileName));
  else if (const TUserError note = PhotoOpenNote(status, fileName); !note.Key.isEmpty())
    env.ReportError(note);
  return status.Ok();
}

void MirrorPhotoAndElements(TEditSession& session) {
  if (!session.PhotoLoaded()) return;
  // The layers' mirror undoes itself; the elements come back from the history's state.
  const auto mirrorLayers = [&session, w = session.View.PhotoWidth, h = session.View.PhotoHeight] {
    for (auto* layer : session.LayerHolders()) {
      (*layer)->MirrorHorizontally(w, h);
      Upload(**layer);
    }
    if (session.PaintRecordLayer) session.PaintRecordLayer->MirrorHorizontally(w, h);
    // Flipped inside the function so that it follows undo: true becomes false, and the second run
    // makes it true again.
    session.Source.Mirrored = !session.Source.Mirrored;
  };
  THistoryStep step(session);
  if (session.History) session.History->AddSelfInverse(mirrorLayers);
  mirrorLayers();
  // Kept out of mirrorLayers: with the elements restored from the history's state, mirroring them
  // there too would turn them twice on undo.
  MirrorElementsWithPhoto(session, session.View.PhotoWidth);
}

// Keeps both ends, so the extension stays visible. With a limit of 40, a longer name becomes 19
// characters, the ellipsis and 19 more, 39 in all.
QString ShownName(const QString& name) {
  return name.size() <= kShownNameChars
             ? name
             : name.left(kShownNameChars / 2 - 1) + QChar(0x2026) + name.right(kShownNameChars / 2 - 1);
}

TUserError MissingPicturesError(const QStringList& missing) {
  // A few names, each shortened, then how many more: a project naming thousands of pictures
  // must not make a message box taller than the screen.
  constexpr int kNamed = 5;
  QStringList named;
  for (int i = 0; i < missing.size() && i < kNamed; ++i) named << ShownName(missing[i]);
  TUserError error{QStringLiteral("ProjektBrakObrazkow"), {named.join(QStringLiteral(", "))}, {}, {}};
  // With 12 missing, five are named and the detail says 7; with exactly five there is no detail.
  if (missing.size() > kNamed) {
    error.DetailKey = QStringLiteral("ProjektBrakObrazkowWiecej");
    error.DetailArgs = {QString::number(missing.size() - kNamed)};
  }
  return error;
}

bool OpenProjectFile(TEditorEnv& env, const QString& fileName) {
  TEditSession& session = env.Session();
  if (!env.ConfirmDiscard()) return false;
  TProject project;
  const TUserError error = ReadProjectFile(fileName, project);
  if (!error.Key.isEmpty()) {
    env.ReportError(error);  // nothing has changed
    return false;
  }
  // The opened project starts a history of its own, and counts as saved.
  if (session.History) session.History->Clear();
  ApplyProject(session, project);
  session.Files.RememberWorkFile(fileName);
  env.ShowToolSettings();
  // Has to follow ApplyProject, which clears the element textures. Missing pictures are reported,
  // but the project is open by then, so the result is still true.
  if (session.ElementTextures) {
    const QStringList missing = session.ElementTextures->Restore();
    if (!missing.isEmpty()) env.ReportError(MissingPicturesError(missing));
  }
  return true;
}

// Expects a loaded photo, which SaveProject checks; without one the captured project has width 0.
// The history is marked saved only after the write succeeds, so a failed save still counts as
// unsaved work.
bool SaveProjectAs(TEditorEnv& env, const QString& fileName) {
  TEditSession& session = env.Session();
  std::array<QString, kLayerCount> names;
  for (int i = 0; i < kLayerCount; ++i)
    names[size_t(i)] = env.Text(QLatin1String(kLayerNameKeys[size_t(i)]));
  const TUserError error =
      SaveProjectFile(fileName, CaptureProject(session), env.CapturePicture(), names);
  if (!error.Key.isEmpty()) {
    env.ReportError(error);
    return false;
  }
  if (session.History) session.History->MarkSaved();  // the work is kept: nothing to ask about on leaving
  session.Files.RememberWorkFile(fileName);
  return true;
}

namespace ToolCommands {

void OpenPhoto(TEditorEnv& env) { OpenPhotoFile(env, false); }
void OpenMirroredPhoto(TEditorEnv& env) { OpenPhotoFile(env, true); }

void OpenProject(TEditorEnv& env) {
  env.ReleaseButtons(false);
  const QString file = env.ChooseFile(TFileChoice::OpenProject);
  if (!file.isEmpty()) OpenProjectFile(env, file);
}

void SaveProject(TEditorEnv& env) {
  // Released before the photo check, so the button comes up even when there is nothing to save.
  env.ReleaseButtons(false);
  if (!env.Session().PhotoLoaded()) return;
  const QString file = env.ChooseFile(TFileChoice::SaveProject);
  if (!file.isEmpty()) SaveProjectAs(env, file);
}

void MirrorPicture(TEditorEnv& env) {
  MirrorPhotoAndElements(env.Session());
  env.ReleaseButtons(false);
}

void NewSelection(TEditorEnv& env) {
  TEditSession& session = env.Session();
  StartNewPolygon(session, *session.SelectionLayer, 0);
}
void NewPaintArea(TEditorEnv& env) {
  TEditSession& session = env.Session();
  StartNewPolygon(session, *session.PaintAreaLayer, 0);
}
void NewTint(TEditorEnv& env) {
  TEditSession& session = env.Session();
  // A fresh tint layer is filled with the tint colour, not with 0 as the other two are; ClearTint
  // returns it to the same state.
  StartNewPolygon(session, *session.TintLayer, session.TintColor.Color);
}

// Leaves the layer's pixels alone, so unlike the New commands it opens no history step.
void AddPolygon(TEditorEnv& env) {
  TEditSession& session = env.Session();
  StartPolygon(session.Polygon, false, session.PointerAction);
}
void SubtractPolygon(TEditorEnv& env) {
  TEditSession& session = env.Session();
  StartPolygon(session.Polygon, true, session.PointerAction);
}

void ClearSelection(TEditorEnv& env) {
  TEditSession& session = env.Session();
  THistoryStep step(session);
  HistoryTouchLayer(session, LayerSelection);
  // Needed here because this command sits in slot 4, where RunToolSlot does not drop the polygon
  // itself.
  AbandonPolygon(session.Polygon);
  ClearMask(session.Polygon);
  session.SelectionLayer->Fill(0);
  Upload(*session.SelectionLayer);
  env.ReleaseButtons(false);
}

// All three layers are touched within one step, so area, paint and record are undone together.
void ClearPaint(TEditorEnv& env) {
  TEditSession& session = env.Session();
  THistoryStep step(session);
  HistoryTouchLayer(session, LayerPaintArea);
  HistoryTouchLayer(session, LayerPaint);
  HistoryTouchLayer(session, kLayerPaintRecord);
  AbandonPolygon(session.Polygon);
  ClearMask(session.Polygon);
  session.PaintAreaLayer->Fill(0);
  Upload(*session.PaintAreaLayer);
  session.PaintLayer->Fill(0);
  Upload(*session.PaintLayer);
  session.PaintRecordLayer->Fill(0);
  // The limit refers to the area just emptied, so it is lifted along with it.
  session.Polygon.PaintLimitedToArea = false;
  env.ReleaseButtons(false);
}

void ClearTint(TEditorEnv& env) {
  TEditSession& session = env.Session();
  THistoryStep step(session);
  HistoryTouchLayer(session, LayerTint);
  AbandonPolygon(session.Polygon);
  ClearMask(session.Polygon);
  session.TintLayer->Fill(session.TintColor.Color);
  Upload(*session.TintLayer);
  env.ReleaseButtons(false);
}

// The mode has pointed ColorTarget at its colour.
void ChooseColor(TEditorEnv& env) { env.OpenPicker(TPicker::Color); }

void ReleaseButtons(TEditorEnv& env) { env.ReleaseButtons(false); }

// The chooser places a picture of the mode's group; the window knows whether the catalog has one.
void SavePicture(TEditorEnv& env) { Finish(env, TFinish::Save); }
void PrintPicture(TEditorEnv& env) { Finish(env, TFinish::Print); }
void CopyPicture(TEditorEnv& env) { Finish(env, TFinish::Copy); }

void AddElement(TEditorEnv& env) { env.OpenPicker(TPicker::Element); }
void AddInscription(TEditorEnv& env) { env.OpenPicker(TPicker::Inscription); }

}  // namespace ToolCommands
