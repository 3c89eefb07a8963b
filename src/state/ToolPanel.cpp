#include "ToolPanel.h"

#include "Elements.h"
#include "History.h"
#include "PhotoFolder.h"
#include "ProjectFile.h"
#include "EditingState.h"

namespace {

void Upload(TTiledLayer& layer) { layer.UploadTiles(false); }

constexpr TToolCell Arm(uint8_t action) { return {action, nullptr}; }
constexpr TToolCell Run(TToolCommand command) { return {0, command}; }

// Slot 1 is the header; rows hold slots 2 ... 10.
constexpr int kSlots = kLastToolSlot - kFirstToolSlot + 1;
// From this slot on, a click drops an unfinished polygon before its cell runs.
constexpr int kFirstSlotDroppingPolygon = 6;

using namespace ToolCommands;
const TToolCell kTable[kModeCount][kSlots] = {
    // slot 2          3                 4                     5
    // 6               7                 8                     9            10
    /* Photo */
    {Run(OpenPhoto), Run(MirrorPicture), Run(OpenProject), Run(OpenMirroredPhoto),
     {}, {}, {}, {}, {}},
    /* Selection */
    {Run(NewSelection), Run(AddPolygon), Run(ClearSelection), Run(SubtractPolygon),
     {}, {}, {}, {}, {}},
    /* Paint */
    {Run(NewPaintArea), Run(AddPolygon), Arm(ActionPaint), Run(SubtractPolygon),
     Arm(ActionPaintOpacity), Run(ChooseColor), Run(ClearPaint), Arm(ActionErase), {}},
    /* Tint */
    {Run(NewTint), Run(AddPolygon), Run(ChooseColor), Run(SubtractPolygon),
     Run(ClearTint), Arm(ActionTintOpacity), {}, {}, {}},
    /* Stickers */
    {Run(AddElement), Arm(ActionMove), Arm(ActionScale), Arm(ActionRotate),
     Arm(ActionCorner), Arm(ActionOpacity), Arm(ActionDelete), Arm(ActionMirror), Arm(ActionColor)},
    /* Inscriptions */
    {Run(AddInscription), Arm(ActionMove), Arm(ActionScale), Arm(ActionRotate),
     Arm(ActionCorner), Arm(ActionOpacity), Arm(ActionDelete), Arm(ActionColor), {}},
    /* Rims */
    {Run(AddElement), Arm(ActionScale), Arm(ActionRotate), Arm(ActionMove),
     Arm(ActionCorner), Arm(ActionOpacity), Arm(ActionDelete), {}, {}},
    /* Covers */
    {Run(AddElement), Arm(ActionMove), Arm(ActionScale), Arm(ActionRotate),
     Arm(ActionCorner), Arm(ActionColor), Arm(ActionDelete), Arm(ActionMirror), {}},
    /* Finish */
    {Run(SavePicture), Run(PrintPicture), Run(SaveProject), Run(CopyPicture),
     {}, {}, {}, {}, {}},
};

void StartNewPolygon(TTiledLayer& layer, uint32_t fill) {
  THistoryStep step;
  HistoryTouchLayer(LayerIndexOf(&layer));
  layer.Fill(fill);
  Upload(layer);
  StartPolygon(Polygon, false, PointerAction);
}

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

const TToolCell& ToolCell(TMode mode, int slot) {
  static const TToolCell kNone;
  if (slot < kFirstToolSlot || slot > kLastToolSlot) return kNone;
  return kTable[static_cast<int>(mode)][slot - kFirstToolSlot];
}

void RunToolSlot(TMode mode, int slot, bool latched, TEditorEnv& env) {
  PointerAction = ActionNone;
  if (slot == kFirstToolSlot && !latched) {
    AbandonPolygon(Polygon);
    return;
  }
  env.ReleaseButtons(true);
  if (slot >= kFirstSlotDroppingPolygon) AbandonPolygon(Polygon);
  const TToolCell& cell = ToolCell(mode, slot);
  if (cell.Command)
    cell.Command(env);
  else if (cell.Arms != ActionNone)
    PointerAction = cell.Arms;
}

void ApplyModeState(TMode mode) {
  const TModeState& s = ModeState(mode);
  switch (s.PolygonTarget) {
    case TModeState::Selection: PolygonTarget = SelectionLayer.get(); break;
    case TModeState::PaintArea: PolygonTarget = PaintAreaLayer.get(); break;
    case TModeState::Tint: PolygonTarget = TintLayer.get(); break;
    case TModeState::KeepLayer: break;
  }
  switch (s.ColorTarget) {
    case TModeState::PaintColor: ColorTarget = &PaintColor; break;
    case TModeState::TintColor: ColorTarget = &TintColor; break;
    case TModeState::KeepColor: break;
  }
  if (s.PolygonAlphaOnly >= 0) Polygon.PolygonAlphaOnly = s.PolygonAlphaOnly == 1;
  ElementCategory = s.Category;
}

TPhotoStatus LoadPhoto(const QString& fileName, bool mirror) {
  QImage bitmap;
  const TPhotoStatus status = PreparePhoto(fileName, mirror, bitmap);
  if (!status.Ok()) return status;  // nothing has changed: the current photo and its work stay
  ClearElements();
  if (EditHistory) EditHistory->Clear();  // a new photo starts a new history
  TintColor = DefaultLayerColor;
  LoadPhotoIntoLayers(bitmap, *PhotoLayer, *SelectionLayer, *TintLayer, *PaintAreaLayer,
                      *PaintLayer, TintColor.Color);
  PaintColor = DefaultLayerColor;
  FitPhoto(View, bitmap.width(), bitmap.height());
  RememberPhotoFolder(fileName);
  RememberWorkFile(fileName);
  return status;
}

bool OpenPhotoOrProject(TEditorEnv& env, const QString& fileName, bool mirror) {
  // A project picked in the photo dialog opens as a project rather than being refused; it asks
  // about unsaved work itself.
  if (IsProjectFile(fileName)) return OpenProjectFile(env, fileName);
  if (!env.ConfirmDiscard()) return false;
  const TPhotoStatus status = LoadPhoto(fileName, mirror);
  if (!status.Ok()) env.ReportError(PhotoOpenError(status, fileName));
  return status.Ok();
}

void MirrorPhotoAndElements() {
  if (!PhotoLoaded()) return;
  // The layers' mirror undoes itself; the elements come back from the history's state.
  const auto mirrorLayers = [w = View.PhotoWidth, h = View.PhotoHeight] {
    for (auto* layer : LayerHolders()) {
      (*layer)->MirrorHorizontally(w, h);
      Upload(**layer);
    }
  };
  THistoryStep step;
  if (EditHistory) EditHistory->AddSelfInverse(mirrorLayers);
  mirrorLayers();
  MirrorElementsWithPhoto(View.PhotoWidth);
}

TUserError MissingPicturesError(const QStringList& missing) {
  // A few names, each shortened, then how many more: a project naming thousands of pictures
  // must not make a message box taller than the screen.
  constexpr int kNamed = 5;
  constexpr int kNameChars = 60;
  QStringList named;
  for (int i = 0; i < missing.size() && i < kNamed; ++i) {
    const QString& name = missing[i];
    named << (name.size() <= kNameChars
                  ? name
                  : name.left(kNameChars / 2 - 1) + QChar(0x2026) + name.right(kNameChars / 2 - 1));
  }
  TUserError error{QStringLiteral("ProjektBrakObrazkow"), {named.join(QStringLiteral(", "))}, {}, {}};
  if (missing.size() > kNamed) {
    error.DetailKey = QStringLiteral("ProjektBrakObrazkowWiecej");
    error.DetailArgs = {QString::number(missing.size() - kNamed)};
  }
  return error;
}

bool OpenProjectFile(TEditorEnv& env, const QString& fileName) {
  if (!env.ConfirmDiscard()) return false;
  TProject project;
  const TUserError error = ReadProjectFile(fileName, project);
  if (!error.Key.isEmpty()) {
    env.ReportError(error);  // nothing has changed
    return false;
  }
  // The opened project starts a history of its own, and counts as saved.
  if (EditHistory) EditHistory->Clear();
  ApplyProject(project);
  RememberWorkFile(fileName);
  env.ShowToolSettings();
  if (ElementTextures) {
    const QStringList missing = ElementTextures->Restore();
    if (!missing.isEmpty()) env.ReportError(MissingPicturesError(missing));
  }
  return true;
}

bool SaveProjectAs(TEditorEnv& env, const QString& fileName) {
  std::array<QString, kLayerCount> names;
  for (int i = 0; i < kLayerCount; ++i)
    names[size_t(i)] = env.Text(QLatin1String(kLayerNameKeys[size_t(i)]));
  const TUserError error =
      SaveProjectFile(fileName, CaptureProject(), env.CapturePicture(), names);
  if (!error.Key.isEmpty()) {
    env.ReportError(error);
    return false;
  }
  if (EditHistory) EditHistory->MarkSaved();  // the work is kept: nothing to ask about on leaving
  RememberWorkFile(fileName);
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
  env.ReleaseButtons(false);
  if (!PhotoLoaded()) return;
  const QString file = env.ChooseFile(TFileChoice::SaveProject);
  if (!file.isEmpty()) SaveProjectAs(env, file);
}

void MirrorPicture(TEditorEnv& env) {
  MirrorPhotoAndElements();
  env.ReleaseButtons(false);
}

void NewSelection(TEditorEnv&) { StartNewPolygon(*SelectionLayer, 0); }
void NewPaintArea(TEditorEnv&) { StartNewPolygon(*PaintAreaLayer, 0); }
void NewTint(TEditorEnv&) { StartNewPolygon(*TintLayer, TintColor.Color); }

void AddPolygon(TEditorEnv&) { StartPolygon(Polygon, false, PointerAction); }
void SubtractPolygon(TEditorEnv&) { StartPolygon(Polygon, true, PointerAction); }

void ClearSelection(TEditorEnv& env) {
  THistoryStep step;
  HistoryTouchLayer(LayerSelection);
  AbandonPolygon(Polygon);
  ClearMask(Polygon);
  SelectionLayer->Fill(0);
  Upload(*SelectionLayer);
  env.ReleaseButtons(false);
}

void ClearPaint(TEditorEnv& env) {
  THistoryStep step;
  HistoryTouchLayer(LayerPaintArea);
  HistoryTouchLayer(LayerPaint);
  AbandonPolygon(Polygon);
  ClearMask(Polygon);
  PaintAreaLayer->Fill(0);
  Upload(*PaintAreaLayer);
  PaintLayer->Fill(0);
  Upload(*PaintLayer);
  Polygon.PaintLimitedToArea = false;
  env.ReleaseButtons(false);
}

void ClearTint(TEditorEnv& env) {
  THistoryStep step;
  HistoryTouchLayer(LayerTint);
  AbandonPolygon(Polygon);
  ClearMask(Polygon);
  TintLayer->Fill(TintColor.Color);
  Upload(*TintLayer);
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
