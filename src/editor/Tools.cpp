// The main editor's drawing panel and tool panel: photo opening, the frame, the mouse on the panel,
// the view tools, the tool slots of the photo, marking, painting, tinting and finishing modes, and
// the brush sliders.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QVarLengthArray>
#include <cmath>

#include "Brush.h"
#include "Device.h"
#include "Frame.h"
#include "MEditor.h"
#include "Napis.h"
#include "Photo.h"
#include "PickColor.h"
#include "zmienne.h"

namespace {

bool Is(const char* mode) { return CurrentTool == QLatin1String(mode); }

// The clock starts at the first call, so times count from there and suit only differences, not the
// time of day.
int64_t TickMs() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock.elapsed();
}

void Upload(TBuffor_Rysowania& layer) { layer.UploadTiles(false); }

}  // namespace

bool TMainEditor::OpenFoto(const QString& fileName, bool mirror) {
  const bool demo = fileName == QLatin1String("DEMO");
  if (demo && !ResourceExists(QStringLiteral("DEMO_FOTO"))) return false;
  const QString path = demo ? QStringLiteral(":/res/DEMO_FOTO") : fileName;
  QImage bitmap;
  QString reason;
  if (!PreparePhoto(path, mirror, bitmap, reason)) {
    // Nothing has changed yet: the current photo and the work on it stay.
    if (!demo)
      ShowError(QStringLiteral("Nie można otworzyć zdjęcia „%1”.\n%2")
                    .arg(QFileInfo(fileName).fileName(), reason));
    return false;
  }
  // The list and its last index are reset together, since loops over the elements run up to
  // LastElementIndex.
  Elements.clear();
  LastElementIndex = -1;
  // Reset before the layers are loaded, because the load takes this colour for the new photo's
  // tint layer.
  TintColor = DefaultLayerColor;
  LoadPhotoIntoLayers(bitmap, *PhotoLayer, *SelectionLayer, *TintLayer, *PaintAreaLayer,
                      *PaintLayer, TintColor.Color);
  PaintColor = DefaultLayerColor;
  FitPhoto(View, bitmap.width(), bitmap.height());
  return true;
}

// Draws one frame and sets the wait before the next from the time this one took, so the
// measurement has to cover everything from the edge scrolling to ComposeFrame.
void TMainEditor::Timer1Timer() {
  QElapsedTimer elapsed;
  elapsed.start();
  if (!CaptureRunning && PointerAction == ActionPolygon) EdgeScroll(View);
  const int cursor = PanelCursor(PointerAction, Polygon.PolygonSubtract);
  // The cursor is set only when it changes, not on each tick.
  if (cursor != shownCursor_) {
    shownCursor_ = cursor;
    Panel1->setCursor(ScreenCursor(cursor));
  }
  if (!View.MouseHeld) ActiveElement = -1;
  if (PhotoLayer && Panel1->GLReady() && MakeCurrentGL()) {
    TFrameInputs in;
    in.PhotoLayer = PhotoLayer.get();
    in.SelectionLayer = SelectionLayer.get();
    in.TintLayer = TintLayer.get();
    in.PaintAreaLayer = PaintAreaLayer.get();
    in.PaintLayer = PaintLayer.get();
    for (int i = 0; i < 4; ++i) in.BackgroundTextures[i] = BackgroundTextures[i];
    in.View = &View;
    in.CurrentTool = CurrentTool.toStdString();
    in.TintOpacity = TintOpacity;
    in.PaintOpacity = PaintOpacity;
    in.TimeMs = TickMs();
    in.CaptureRunning = CaptureRunning;
    // Stickers and inscriptions are drawn between the photo's passes; without any, the second
    // pass can leave out the tiles the photo covers completely.
    in.ElementsBetweenPasses = false;
    for (int i = 0; i <= LastElementIndex && i < int(Elements.size()); ++i)
      if (Elements[i].Present && (Elements[i].Category == 1 || Elements[i].Category == 3))
        in.ElementsBetweenPasses = true;
    // Declared outside the block below because the frame inputs keep a bare pointer into it, which
    // must stay valid until ComposeFrame has run.
    QVarLengthArray<QPoint, 64> line;
    if (!Polygon.PolygonIdle && Polygon.PolygonCount > 0) {
      // The table holds an unused entry 0, the corners and the moving point, hence two more than
      // the count. With 3 corners, 5 entries are copied and 3 is reported. If the table is
      // shorter, the reported count shrinks with the copy.
      const int n = std::min<int>(Polygon.PolygonCount + 2, int(Polygon.PolygonPoints.size()));
      line.resize(n);
      for (int i = 0; i < n; ++i)
        line[i] = QPoint(Polygon.PolygonPoints[i].x, Polygon.PolygonPoints[i].y);
      in.PolygonPoints = line.data();
      in.PolygonCount = n - 2;
      in.PolygonIdle = false;
    }
    ComposeFrame(in);
  }
  const int ms = int(elapsed.elapsed());
  Label1->setText(QString::number(ms));
  Timer1.setInterval(NextFrameInterval(ms));
}

void TMainEditor::Panel1MouseDown(const TPanelMouse& m) {
  // The right button drops the armed tool and the unfinished polygon. Since no action is left, the
  // code below stamps nothing.
  if (m.Button == Qt::RightButton) {
    PointerAction = ActionNone;
    Polygon.PolygonIdle = true;
    Polygon.PolygonCount = 0;
    BounceUpAll(nullptr);
  }
  View.MouseHeld = true;
  if (!PhotoLoaded()) return;
  if (PointerAction == ActionPaint)
    Stamp(false);
  else if (PointerAction == ActionErase)
    Stamp(true);
}

void TMainEditor::Panel1MouseMove(const TPanelMouse& m) {
  // Taken before StorePointer runs at the end, as the movement is measured against the position
  // View still holds from the previous event.
  const TPointF d = PointerDelta(View, m.X, m.Y);
  if (PhotoLoaded()) {
    if (PointerAction == ActionPolygon)
      SetMovingPoint(Polygon, PanelToPolygonPoint(View.PanelMouseX, View.PanelMouseY, View.ScrollX,
                                                  View.ScrollY, View.CentreX, View.CentreY,
                                                  View.ViewScale, View.PhotoWidth,
                                                  View.PhotoHeight));
    if (View.MouseHeld) {
      switch (PointerAction) {
        case ActionPan: PanDrag(View, d.x, d.y); break;
        case ActionZoom: ZoomDrag(View, d.y); break;
        case ActionPaint: Stamp(false); break;
        case ActionErase: Stamp(true); break;
        // A delta of 400 covers the whole range, and a negative one raises the opacity: -40 takes
        // 0.5 to 0.6.
        case ActionPaintOpacity: PaintOpacity = std::clamp(PaintOpacity - d.y / 400, 0.0f, 1.0f); break;
        case ActionTintOpacity: TintOpacity = std::clamp(TintOpacity - d.y / 400, 0.0f, 1.0f); break;
        default: break;
      }
    }
  }
  StorePointer(View, m.X, m.Y);
}

void TMainEditor::Panel1MouseUp(const TPanelMouse&) {
  View.MouseHeld = false;
  if (PointerAction != ActionPolygon) return;
  // Answering no falls through to the end, so the release then adds an ordinary corner. Answering
  // yes resets the count even if there is no target layer or closing it fails.
  if (ReleaseAsksToClose(Polygon, View.ViewScale) &&
      AskQuestion(LangString(QStringLiteral("Pytanie")),
                  LangString(QStringLiteral("ZakonczycEdycjeZaznaczenia")))) {
    if (PolygonTarget &&
        ClosePolygon(Polygon, *PolygonTarget, View.PhotoWidth, View.PhotoHeight,
                     Is("LAKIEROWANIE")))
      Upload(*PolygonTarget);
    Polygon.PolygonCount = 0;
    return;
  }
  AddPolygonCorner(Polygon);
}

void TMainEditor::Panel1DblClick() {
  // Unlike a mouse release, a double click closes the polygon without asking.
  if (PointerAction != ActionPolygon || !DoubleClickCloses(Polygon) || !PolygonTarget) return;
  if (ClosePolygon(Polygon, *PolygonTarget, View.PhotoWidth, View.PhotoHeight,
                   Is("LAKIEROWANIE")))
    Upload(*PolygonTarget);
}

void TMainEditor::ImageBackMouseMove() {
  // Panel coordinates start at 0, so -1 puts the stored pointer outside the panel once the mouse
  // is over the background.
  View.PanelMouseX = -1;
  View.PanelMouseY = -1;
}

void TMainEditor::Stamp(bool erase) {
  // Turns the panel position into one relative to the scrolled view's centre, cut towards zero:
  // 300.7 with scroll 50 and centre 100 gives 250. The zoom is not undone here; the stamp
  // functions receive ViewScale for that.
  const int x = int(std::trunc(View.PanelMouseX + View.ScrollX - View.CentreX));
  const int y = int(std::trunc(View.PanelMouseY + View.ScrollY - View.CentreY));
  const TStampLayers layers{*PaintLayer, *PhotoLayer, *PaintAreaLayer,
                            Polygon.PaintLimitedToArea};
  if (erase)
    EraseStamp(layers, CurrentBrush, x, y, View.ViewScale);
  else
    PaintStamp(layers, CurrentBrush, x, y, View.ViewScale, PaintColor.Color);
}

void TMainEditor::ButtonImage23Click(TButtonImage* sender) {
  BounceUpAll(sender);
  AbandonPolygonTool();
  PointerAction = ActionZoom;
}

void TMainEditor::ButtonImage24Click(TButtonImage* sender) {
  BounceUpAll(sender);
  AbandonPolygonTool();
  PointerAction = ActionPan;
}

void TMainEditor::ButtonImage30Click(TButtonImage*) { ZoomOneToOne(View); }
void TMainEditor::Button1Click() { ZoomIn(View); }
void TMainEditor::Button2Click() { ZoomOut(View); }

void TMainEditor::AbandonPolygonTool() { AbandonPolygon(Polygon); }

void TMainEditor::OpenPicker(QWidget* picker) {
  // Set before the picker is shown, so it is in place whenever the picker closes; this window is
  // disabled meanwhile.
  PickerCloseCallback = [this] { EnabledTrue(); };
  if (auto* p = qobject_cast<TPickerWindow*>(picker)) {
    p->LoadSettings();
    p->ShowCentredOnce();
  } else {
    picker->show();
  }
  setEnabled(false);
  BounceUpAll(nullptr);
}

void TMainEditor::OpenPhotoCommand(bool mirror) {
  BounceUpAll(nullptr);
  // No chooser installed and a cancelled choice both give an empty name, which leaves the current
  // photo alone.
  const QString file = ChoosePhotoFile ? ChoosePhotoFile() : QString();
  if (!file.isEmpty()) OpenFoto(file, mirror);
}

void TMainEditor::MirrorPicture() {
  if (PhotoLoaded()) {
    // All five layers turn together, otherwise the selection, tint and paint would no longer lie
    // over the parts of the photo they belong to.
    for (auto* layer : {&PhotoLayer, &SelectionLayer, &TintLayer, &PaintAreaLayer, &PaintLayer}) {
      (*layer)->MirrorHorizontally(View.PhotoWidth, View.PhotoHeight);
      Upload(**layer);
    }
    // The width is rounded down to an even number: 801 gives 800, so a corner at x = 100 moves to
    // 700.
    const float w = float(2 * (View.PhotoWidth / 2));
    for (int i = 0; i <= LastElementIndex && i < int(Elements.size()); ++i) {
      // A copy is needed because the corners are overwritten in place while their old values are
      // still being read.
      const QuadCorners g = Elements[i].Corners;
      TCorner* c = Elements[i].Corners.c;
      if (Elements[i].Category == 3) {
        // Inscriptions move to the mirrored place but keep their reading direction.
        c[0].x = w - g.c[1].x;
        c[1].x = w - g.c[0].x;
        c[2].x = w - g.c[3].x;
        c[3].x = w - g.c[2].x;
      } else {
        for (int k = 0; k < 4; ++k) c[k].x = w - g.c[k].x;
      }
    }
  }
  BounceUpAll(nullptr);
}

// Common start of the slot clicks. It clears the action, so a handler that arms a tool must set
// PointerAction afterwards; a mode the handler does not name leaves nothing armed. Slots that can
// go on with a polygon pass false for abandon.
void TMainEditor::SlotFrame(TButtonImage* sender, bool abandon) {
  BounceUpAll(sender);
  PointerAction = ActionNone;
  if (abandon) AbandonPolygonTool();
}

// Slot 2: the only slot whose second click switches its tool off.
void TMainEditor::ButtonImage15Click(TButtonImage* sender) {
  PointerAction = ActionNone;
  // The button has toggled before the click arrives, so a released state means this click switched
  // the tool off.
  if (!sender->ButtonState()) {
    Polygon.PolygonIdle = true;
    Polygon.PolygonCount = 0;
    return;
  }
  BounceUpAll(sender);
  if (Is("ZDJECIE")) {
    OpenPhotoCommand(false);
  } else if (Is("ZAZNACZANIE")) {
    // This slot starts afresh: the layer is emptied before the polygon begins. ButtonImage16Click
    // starts one without the fill and so keeps what was already marked.
    SelectionLayer->Fill(0);
    Upload(*SelectionLayer);
    StartPolygon(Polygon, false, PointerAction);
  } else if (Is("LAKIEROWANIE")) {
    PaintAreaLayer->Fill(0);
    Upload(*PaintAreaLayer);
    StartPolygon(Polygon, false, PointerAction);
  } else if (Is("PRZYCIEMNIANIE")) {
    // An untouched tint layer is filled with the tint colour rather than 0, so clearing it means
    // filling it again.
    TintLayer->Fill(TintColor.Color);
    Upload(*TintLayer);
    StartPolygon(Polygon, false, PointerAction);
  } else if (Is("NAPISY")) {
    OpenPicker(NapisEditor);
  } else if (Is("KONIEC")) {
    BounceUpAll(nullptr);
  }
}

void TMainEditor::ButtonImage16Click(TButtonImage* sender) {
  SlotFrame(sender, false);
  if (Is("ZDJECIE"))
    MirrorPicture();
  else if (Is("ZAZNACZANIE") || Is("LAKIEROWANIE") || Is("PRZYCIEMNIANIE"))
    StartPolygon(Polygon, false, PointerAction);
  else if (Is("KONIEC"))
    BounceUpAll(nullptr);
}

void TMainEditor::ButtonImage17Click(TButtonImage* sender) {
  SlotFrame(sender, false);
  if (Is("ZAZNACZANIE")) {
    // The polygon, its mask and the layer are cleared together, so that no part of the old
    // selection outlives the others.
    Polygon.PolygonIdle = true;
    Polygon.PolygonCount = 0;
    ClearMask(Polygon);
    SelectionLayer->Fill(0);
    Upload(*SelectionLayer);
    BounceUpAll(nullptr);
  } else if (Is("LAKIEROWANIE")) {
    PointerAction = ActionPaint;
  } else if (Is("PRZYCIEMNIANIE")) {
    OpenPicker(ColorChooser);
  }
}

void TMainEditor::ButtonImage18Click(TButtonImage* sender) {
  SlotFrame(sender, false);
  if (Is("ZDJECIE"))
    OpenPhotoCommand(true);
  else if (Is("ZAZNACZANIE") || Is("LAKIEROWANIE") || Is("PRZYCIEMNIANIE"))
    StartPolygon(Polygon, true, PointerAction);
  else if (Is("KONIEC"))
    BounceUpAll(nullptr);
}

void TMainEditor::ButtonImage19Click(TButtonImage* sender) {
  SlotFrame(sender, true);
  if (Is("LAKIEROWANIE")) {
    PointerAction = ActionPaintOpacity;
  } else if (Is("PRZYCIEMNIANIE")) {
    Polygon.PolygonIdle = true;
    Polygon.PolygonCount = 0;
    ClearMask(Polygon);
    TintLayer->Fill(TintColor.Color);
    Upload(*TintLayer);
    PointerAction = ActionNone;
    BounceUpAll(nullptr);
  }
}

void TMainEditor::ButtonImage20Click(TButtonImage* sender) {
  SlotFrame(sender, true);
  if (Is("LAKIEROWANIE"))
    OpenPicker(ColorChooser);
  else if (Is("PRZYCIEMNIANIE"))
    PointerAction = ActionTintOpacity;
}

void TMainEditor::ButtonImage21Click(TButtonImage* sender) {
  SlotFrame(sender, true);
  if (Is("LAKIEROWANIE")) {
    Polygon.PolygonIdle = true;
    Polygon.PolygonCount = 0;
    ClearMask(Polygon);
    PaintAreaLayer->Fill(0);
    Upload(*PaintAreaLayer);
    PaintLayer->Fill(0);
    Upload(*PaintLayer);
    // With the area emptied the limit goes too; Stamp passes this flag on with each stroke, so it
    // would otherwise still tie painting to an area that is gone.
    Polygon.PaintLimitedToArea = false;
    BounceUpAll(nullptr);
  }
}

void TMainEditor::ButtonImage22Click(TButtonImage* sender) {
  SlotFrame(sender, true);
  if (Is("LAKIEROWANIE")) PointerAction = ActionErase;
}

// Has no tool of its own: it only releases the other buttons, disarms the action and abandons the
// polygon.
void TMainEditor::ButtonImage29Click(TButtonImage* sender) { SlotFrame(sender, true); }

void TMainEditor::RegenerateBrush() {
  // The soft width depends on the size as well as the softness, so a change of either slider has
  // to rebuild the brush.
  GenerateBrush(CurrentBrush, BrushSize, BrushSoftWidth(BrushSize, BrushSoftness));
}

void TMainEditor::PlaceBrushKnobs() {
  // The knobs stand where the values they set come closest to the brush in use.
  auto left = [](float fraction, int trackWidth) {
    // On a track 178 wide, a size of 32 gives the fraction 0.5 and a place of 94. The full size
    // would give 158 and is held at 154. The track must be at least 50 wide, or the lower limit
    // would pass the upper one.
    return std::clamp(int(std::lround(30 + fraction * (trackWidth - 50))), 26, trackWidth - 24);
  };
  Image5->move(Image3->x() + left(BrushSize / 64.0f, Image3->width()), Image5->y());
  Image6->move(Image4->x() + left(BrushSoftness, Image4->width()), Image6->y());
}

void TMainEditor::Image3MouseMove(Qt::MouseButtons buttons, int x) {
  if (!(buttons & Qt::LeftButton)) return;
  Image5->move(SliderKnobLeft(x, Image3->x(), Image3->width()), Image5->y());
  // The size is read back from where the knob actually landed, not from the mouse, so the knob and
  // the brush agree at the ends of the track too.
  BrushSize = BrushSizeFromKnob(Image5->x(), Image3->width());
  RegenerateBrush();
}

void TMainEditor::Image4MouseMove(Qt::MouseButtons buttons, int x) {
  if (!(buttons & Qt::LeftButton)) return;
  Image6->move(SliderKnobLeft(x, Image4->x(), Image4->width()), Image6->y());
  BrushSoftness = BrushSoftnessFromKnob(Image6->x(), Image4->width());
  RegenerateBrush();
}

void TMainEditor::Image5MouseMove(Qt::MouseButtons buttons, int x) {
  // The mouse position is relative to the knob, so it is converted to the track's coordinates
  // first; dragging the knob then acts just like dragging on the track.
  Image3MouseMove(buttons, KnobToTrackX(x, Image5->x(), Image3->x()));
}

void TMainEditor::Image6MouseMove(Qt::MouseButtons buttons, int x) {
  Image4MouseMove(buttons, KnobToTrackX(x, Image6->x(), Image4->x()));
}
