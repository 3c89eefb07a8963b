/*
 * Builds the editor window from the layout table and carries its mode switching, skins, picker
 * closing and shutdown. The constructor makes the parts, wires their handlers, makes the player
 * and the dialogs, then calls StartUp, which fills the session with layers, history, brush and
 * sample photo. GL work waits for GLReady, which the drawing panel calls once its context exists.
 * After that a mode click passes through ModeClick to LoadTools, which records the mode in the
 * session and reskins the tool slots from it. Nearly all editing state lives in the shared
 * TEditSession, while the window keeps the widgets and the list of image buttons that are skinned
 * and released together.
 */
#include "MEditor.h"

#include "MagneticPolygon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>

#include "Brush.h"
#include "BrushSlider.h"
#include "Catalog.h"
#include "ElementLightDraw.h"
#include "Elements.h"
#include "Inscription.h"
#include "ColorMath.h"
#include "Device.h"
#include "Frame.h"
#include "FullSizeSave.h"
#include "HintPanel.h"
#include "Hints.h"
#include "History.h"
#include "PaintShading.h"
#include "Photo.h"
#include "PhotoFolder.h"
#include "Player.h"
#include "ProjectFile.h"
#include "ProjectTextures.h"
#include "ToolPanel.h"
#include "WorkJournal.h"
#include "EditSession.h"

// Layers may upload outside a frame, when another context or none is current, so each call makes
// the view's context current first. The upload is counted even when that fails, and the caller
// then gets texture name 0, which in OpenGL names no texture object of its own.
uint32_t TMainEditor::TCurrentTileSink::CreateTileTexture(const uint8_t* rgba) {
  ++Uploads;
  return MakeCurrentGL() ? TGLTileSink::CreateTileTexture(rgba) : 0;
}

void TMainEditor::TCurrentTileSink::UploadTile(uint32_t texture, const uint8_t* rgba) {
  ++Uploads;
  if (MakeCurrentGL()) TGLTileSink::UploadTile(texture, rgba);
}

// Each button made here joins buttons_, the list that StartUp skins and BounceUpAll releases, so a
// button created another way is not reached by them unless it is added. The order of calls is the
// component order that ImageButtons reports.
TButtonImage* TMainEditor::MakeButton(const QRect& rect, const QString& caption, bool bounceUp,
                                      QWidget* parent) {
  auto* b = new TButtonImage(parent ? parent : this);
  b->setGeometry(rect);
  b->SetCaption(caption);
  b->BounceUp = bounceUp;
  buttons_.push_back(b);
  return b;
}

// Turns one row of the layout into a widget. Kinds that return inside the switch have placed
// themselves or were given the rectangle there; those that break share the setGeometry at the end.
// A new kind must do one or the other, or made stays null and is dereferenced below.
QWidget* TMainEditor::MakePart(const TEditorPartPlace& place) {
  using K = TEditorPartKind;
  const QString skin = QString::fromLatin1(place.Skin);
  QWidget* made = nullptr;
  switch (place.Kind) {
    case K::Picture: made = new TImage(this); break;
    case K::Button: return MakeButton(place.Rect, skin, true);
    case K::Switch: return MakeButton(place.Rect, skin, false);
    case K::FramedButton:
    case K::FramedSwitch: {
      auto* frame = new QWidget(this);
      frame->setGeometry(place.Rect);
      // The button sits at (0, 0) because its coordinates are relative to the frame, which already
      // has the place's position. The frame is not returned: the constructor gets it back through
      // parentWidget().
      return MakeButton(QRect(QPoint(0, 0), place.Rect.size()), skin,
                        place.Kind == K::FramedButton, frame);
    }
    case K::Label:
    case K::HiddenLabel: made = new QLabel(this); break;
    case K::HiddenPushButton: made = new QPushButton(skin, this); break;
    case K::LineEdit: made = new QLineEdit(skin, this); break;
    case K::BrushSlider: return new TBrushSlider(this, place.Rect, place.Knob);
    case K::ShadingSwitch: made = MakeShadingSwitch(session_, this); break;
    case K::MagneticSwitch: made = MagneticEdges->MakeSwitch(this); break;
    case K::GLPanel: made = new TGLPanel(this); break;
    case K::HintPanel: made = new THintPanel(this); break;
  }
  made->setGeometry(place.Rect);
  if (place.Kind == K::HiddenLabel || place.Kind == K::HiddenPushButton) made->hide();
  return made;
}

TMainEditor::TMainEditor(TEditSession& session, QWidget* parent)
    : QWidget(parent),
      session_(session),
      elementTextures_(std::make_unique<TGlElementTextures>(session)),
      elementLight_(std::make_unique<TElementLightGL>()) {
  session_.Mode.reset();  // the first LoadTools loads the whole tool panel
  setWindowFlags(Qt::FramelessWindowHint | Qt::Window);
  setWindowTitle(QStringLiteral("MainEditor"));
  setFixedSize(1024, 768);

  // The parts, made in the layout's order (their stacking and component order).
  MagneticEdges = std::make_unique<TMagneticPolygon>();
  // Indexed by part, not by layout order, so rows can be reordered to change stacking without
  // touching the assignments below. MagneticEdges has to exist before this loop, because MakePart
  // asks it for its switch.
  std::array<QWidget*, kEditorPartCount> made{};
  for (const TEditorPartPlace& place : EditorLayout())
    made[static_cast<size_t>(place.Part)] = MakePart(place);
  const auto part = [&made](TEditorPart p) { return made[static_cast<size_t>(p)]; };
  // The cast is unchecked: a part fetched through this must have a button kind in the layout.
  // Changing a part's kind there means changing its member type and cast here too.
  const auto button = [&part](TEditorPart p) { return static_cast<TButtonImage*>(part(p)); };
  using P = TEditorPart;
  BackgroundImage = static_cast<TImage*>(part(P::Background));
  PlayButton = button(P::PlayButton);
  StopButton = button(P::StopButton);
  PauseButton = button(P::PauseButton);
  NextButton = button(P::NextButton);
  OpenMusicButton = button(P::OpenMusicButton);
  TrackFrame = button(P::TrackFrame);
  TrackLabel = static_cast<QLabel*>(part(P::TrackLabel));
  VolumeTrack = static_cast<TImage*>(part(P::VolumeTrack));
  VolumeKnob = static_cast<TImage*>(part(P::VolumeKnob));
  for (int i = 0; i < kModeCount; ++i)
    ModeButtons[i] = button(ModeButtonPart(static_cast<TMode>(i)));
  for (int slot = 1; slot <= kToolSlotCount; ++slot)
    toolSlots_[slot - 1] = button(ToolSlotPart(slot));
  ZoomToolButton = button(P::ZoomToolButton);
  MoveToolButton = button(P::MoveToolButton);
  SizeSlider = static_cast<TBrushSlider*>(part(P::SizeSlider));
  SoftnessSlider = static_cast<TBrushSlider*>(part(P::SoftnessSlider));
  ShadingSwitch = button(P::ShadingSwitch);
  MinimiseButton = button(P::MinimiseButton);
  ExitButton = button(P::ExitButton);
  DrawingPanel = static_cast<TGLPanel*>(part(P::DrawingPanel));
  OneToOneButton = button(P::OneToOneButton);
  OneToOneFrame = OneToOneButton->parentWidget();
  HelpButton = button(P::HelpButton);
  HelpFrame = HelpButton->parentWidget();
  ZoomInButton = static_cast<QPushButton*>(part(P::ZoomInButton));
  ZoomOutButton = static_cast<QPushButton*>(part(P::ZoomOutButton));
  FrameTimeLabel = static_cast<QLabel*>(part(P::FrameTimeLabel));
  CodeWordEdit = static_cast<QLineEdit*>(part(P::CodeWordEdit));
  Hints = static_cast<THintPanel*>(part(P::Hints));

  TrackFrame->SetEnabled(false);
  TrackLabel->setAlignment(Qt::AlignCenter);
  TrackLabel->setAttribute(Qt::WA_TranslucentBackground);
  QFont titleFont(QStringLiteral("Tahoma"));
  titleFont.setBold(true);
  titleFont.setPixelSize(24);
  TrackLabel->setFont(titleFont);
  TrackLabel->setStyleSheet(QStringLiteral("color: #f2d9a6; background: transparent;"));

  // Only the starting pace, 20 ticks a second; DrawFrame retunes the interval to the time a frame
  // takes.
  FrameTimer.setInterval(50);
  MusicTimer.setInterval(1000);

  // The order matters from here on. The handlers and the player need the parts made above, and
  // StartUp comes last because it uses the player and opens a photo, which can need dialogs_ to
  // report a failure.
  ConnectParts();
  MakePlayer();

  desktopDialogs_ = std::make_unique<TDesktopDialogs>(this);
  dialogs_ = desktopDialogs_.get();
  StartUp();
}

void TMainEditor::ConnectParts() {
  for (int i = 0; i < kModeCount; ++i)
    ModeButtons[i]->OnClick = [this, i](TButtonImage*) { ModeClick(static_cast<TMode>(i)); };
  // Slot 1 is the tool panel's title; the others run their cell of the tool panel's table.
  for (int slot = 2; slot <= kToolSlotCount; ++slot)
    toolSlots_[slot - 1]->OnClick = [this, slot](TButtonImage* s) { ToolSlotClick(slot, s); };
  MinimiseButton->OnClick = [this](TButtonImage* s) { MinimiseClick(s); };
  ExitButton->OnClick = [this](TButtonImage* s) { ExitClick(s); };
  HelpButton->OnClick = [this](TButtonImage* s) { HelpClick(s); };
  connect(CodeWordEdit, &QLineEdit::textChanged, this, [this] { CodeWordChange(); });

  ZoomToolButton->OnClick = [this](TButtonImage* s) { ZoomToolClick(s); };
  MoveToolButton->OnClick = [this](TButtonImage* s) { MoveToolClick(s); };
  OneToOneButton->OnClick = [this](TButtonImage* s) { OneToOneClick(s); };
  connect(ZoomInButton, &QPushButton::clicked, this, [this] { ZoomInStep(); });
  connect(ZoomOutButton, &QPushButton::clicked, this, [this] { ZoomOutStep(); });
  // The knob's left edge is turned into a brush value using the slider's own width, so the range
  // follows the layout. The session is written before BrushSliderMoved, which works from the
  // stored value.
  SizeSlider->OnKnobMoved = [this](int knobLeft) {
    session_.BrushSize = BrushSizeFromKnob(knobLeft, SizeSlider->width());
    BrushSliderMoved();
  };
  SoftnessSlider->OnKnobMoved = [this](int knobLeft) {
    session_.BrushSoftness = BrushSoftnessFromKnob(knobLeft, SoftnessSlider->width());
    BrushSliderMoved();
  };
  BackgroundImage->OnMouseMove = [this](TImage*, Qt::MouseButtons, QPoint) { BackgroundMouseMove(); };
  DrawingPanel->OnMouseDown = [this](const TPanelMouse& m) { PanelMouseDown(m); };
  DrawingPanel->OnMouseMove = [this](const TPanelMouse& m) { PanelMouseMove(m); };
  DrawingPanel->OnMouseUp = [this](const TPanelMouse& m) { PanelMouseUp(m); };
  DrawingPanel->OnDoubleClick = [this](const TPanelMouse& m) { PanelDoubleClick(m); };
  DrawingPanel->OnGLReady = [this] { GLReady(); };
  connect(&FrameTimer, &QTimer::timeout, this, [this] { FrameTick(); });
  InstallInput();
}

// The player gets plain pointers to controls this window owns, so it must not use them after the
// window is gone. The callback lets it drop an unfinished polygon without knowing about the
// session.
void TMainEditor::MakePlayer() {
  TMusicPlayer::TControls music;
  music.PlayButton = PlayButton;
  music.StopButton = StopButton;
  music.PauseButton = PauseButton;
  music.NextButton = NextButton;
  music.OpenMusicButton = OpenMusicButton;
  music.TrackFrame = TrackFrame;
  music.TrackLabel = TrackLabel;
  music.VolumeTrack = VolumeTrack;
  music.VolumeKnob = VolumeKnob;
  music.MusicTimer = &MusicTimer;
  music.DialogParent = this;
  music.AbandonPolygon = [this] { AbandonPolygonTool(); };
  Player = std::make_unique<TMusicPlayer>(music);
}

// Replaces all three pointers, so a later call must repeat the pickers already handed over: a
// field left at its default null takes that picker away again. The window does not own them.
void TMainEditor::SetPickers(const TEditorPickers& pickers) {
  ColorChooser = pickers.Colors;
  ElementsChooser = pickers.Elements;
  InscriptionEditor = pickers.Inscriptions;
}

void TMainEditor::SetWindowCursor(const QCursor& cursor) {
  for (QWidget* w : {static_cast<QWidget*>(this), OneToOneFrame, HelpFrame}) w->setCursor(cursor);
}

TMainEditorProbe TMainEditor::Probe() {
  // The values are matched to TMainEditorProbe by position. Neighbours of the same type, such as
  // the undo and redo buttons, could be swapped without a compile error, so both lists must change
  // together. Its references point into this window and the pointers are those of the moment of
  // the call, so take it after StartUp and drop it before the window goes.
  return {PlayButton,     StopButton,     ModeButtons,   toolSlots_,       ZoomToolButton,
          MoveToolButton, SizeSlider,     SoftnessSlider, ShadingSwitch,   MagneticEdges.get(),
          ExitButton,     DrawingPanel,   OneToOneButton, HelpButton,      FrameTimeLabel,
          Hints,          FrameTimer,     MusicTimer,    Player.get(),     UndoButton,
          RedoButton,     UseFrameCache,  FixedFrameTimeMs, FramesDrawn};
}

void TMainEditor::SetDialogs(TEditorDialogs* dialogs) {
  // Only the pointer is kept, so a replacement must outlive its use here. The desktop dialogs stay
  // alive meanwhile, which is what makes restoring them with nullptr possible.
  dialogs_ = dialogs ? dialogs : desktopDialogs_.get();
}

TMainEditor::~TMainEditor() {
  // The application-wide input filter talks to this window: it goes before the window's widgets
  // are torn down, which still sends events through it.
  if (qApp && input_) qApp->removeEventFilter(input_);
  delete input_;
  input_ = nullptr;
  // The session outlives the window, so it must not keep a pointer to textures freed with it. The
  // comparison leaves alone a provider that someone else has set since.
  if (session_.ElementTextures == elementTextures_.get()) session_.ElementTextures = nullptr;
}

std::vector<TButtonImage*> TMainEditor::ImageButtons() const { return buttons_; }

std::vector<TButtonImage*> TMainEditor::ToolSlots() const {
  return {toolSlots_.begin(), toolSlots_.end()};
}

void TMainEditor::ShowCentred() {
  // Both centres are whole pixels rounded the same way. On a 1920 by 1080 screen at the origin,
  // (959, 539) minus the window's (511, 383) puts the corner at (448, 156). Without a primary
  // screen the window shows where it is.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
  show();
  // Typing then lands in the code word field, whose every change runs CodeWordChange.
  CodeWordEdit->setFocus();
}

void TMainEditor::StartUp() {
  // Skins; the tool slots find nothing under this prefix and get theirs from LoadTools.
  for (TButtonImage* b : buttons_)
    if (!b->Caption().isEmpty()) SkinButton(b, QStringLiteral("EDITMAIN"));
  MakeHistoryButtons();
  // The first mode loads the whole tool panel.
  LoadTools(TMode::Photo);
  // Background.
  BackgroundImage->SetPicture(LoadBitmapResource(QStringLiteral("RES_EDITMAIN_BACK")));
  // Slider pictures and hints.
  VolumeKnob->SetPicture(LoadPngResource(QStringLiteral("VOLUME_BAR")));
  VolumeKnob->setToolTip(LangString(QStringLiteral("Glosnosc")));
  VolumeTrack->setToolTip(LangString(QStringLiteral("Glosnosc")));
  SizeSlider->SetHint(LangString(QStringLiteral("Wielkosc")));
  SoftnessSlider->SetHint(LangString(QStringLiteral("Miekkosc")));
  Player->PlaceVolumeKnob();
  SizeSlider->SetPictures(LoadBitmapResource(QStringLiteral("SUWNICA1")),
                          LoadPngResource(QStringLiteral("BAR")));
  SoftnessSlider->SetPictures(LoadBitmapResource(QStringLiteral("SUWNICA2")),
                              LoadPngResource(QStringLiteral("BAR")));
  SkinShadingSwitch(session_, ShadingSwitch);
  MagneticEdges->SkinSwitch();
  VolumeTrack->SetPicture(LoadBitmapResource(QStringLiteral("VOLUME_SCROOL")));
  // The view, its background textures and clear colour come with the panel's context
  // (GLReady), which exists once the window is shown.
  // Default colours: the colour chooser exists already and gives the square's size.
  session_.DefaultLayerColor = MakeDefaultLayerColor();
  session_.DefaultElementColor = MakeDefaultElementColor();
  // The five layers, pixels first; their textures are made in GLReady.
  for (auto* layer : session_.LayerHolders())
    *layer = std::make_unique<TTiledLayer>();
  session_.StartHistory();
  // The brush.
  session_.CurrentBrush.Width = session_.CurrentBrush.Height = 128;
  // One byte for each of the 128 by 128 pixels, 16384 in all. The buffer gets its size before
  // RegenerateBrush, and the session's size and softness are set before it and before the knobs
  // are placed.
  session_.CurrentBrush.Data.assign(128 * 128, 0);
  session_.BrushSize = kDefaultBrushSize;
  session_.BrushSoftness = kDefaultBrushSoftness;
  RegenerateBrush();
  PlaceBrushKnobs();
  // Inscriptions own their textures, freed when deleted; an opened project's elements get their
  // textures here, where the catalog and GL are.
  session_.ElementTextures = elementTextures_.get();
  // The sample photo, then the tools' starting values.
  OpenPhoto(QStringLiteral("DEMO"), false);
  session_.ResetTools();
  BackgroundImage->lower();
  FrameTimer.start();
  // The music, the element catalog and the other windows follow the first frame.
  FinishStartUpAfterFirstFrame();
}

// Runs when the panel's context is ready, and must cope with a new context replacing an old one:
// everything that holds texture names is made or attached again here.
void TMainEditor::GLReady() {
  InitGL(DrawingPanel, DrawingPanel->width(), DrawingPanel->height());
  frameCache_ = TFrameCache();  // names of a context that may be gone
  // The panel's background: the window's picture behind the panel, cut into four textures.
  const QImage back = BackgroundImage->Picture();
  // Four 512 pixel tiles cover a 1024 by 1024 area from the panel's top left corner.
  const QPoint offsets[4] = {{0, 0}, {512, 0}, {0, 512}, {512, 512}};
  for (int i = 0; i < 4; ++i) {
    QImage tile(512, 512, QImage::Format_RGB888);
    tile.fill(Qt::black);
    QPainter p(&tile);
    // The backdrop is shifted so that each tile starts at its own piece of it. With the panel at x
    // = 100, the tile with offset 512 draws the picture at -612, so its column 0 shows backdrop
    // column 612. Where the picture ends, the black fill remains.
    p.drawImage(-DrawingPanel->x() - offsets[i].x(), -DrawingPanel->y() - offsets[i].y(), back);
    // The painter has to finish before the image it draws on is read for the texture.
    p.end();
    BackgroundTextures[i] = TextureFromGraphic(tile, true);
  }
  for (auto* layer : session_.LayerHolders())
    (*layer)->AttachSink(&sink_);
  SetClearColor(0.5f, 1.0f, 0.5f, 1.0f);
}

void TMainEditor::ShowBodyThroughPhoto() {
  // Outside the marking mode the photo is see-through where the body is marked, so the paint,
  // the tint and the elements under it show.
  if (!session_.PhotoLayer || !session_.SelectionLayer) return;
  // This changes the photo layer's pixels in memory; the upload that follows brings them to the
  // screen, so the two stay together and in this order.
  session_.PhotoLayer->InvertAlphaFrom(*session_.SelectionLayer);
  session_.PhotoLayer->UploadTiles(false);
}

// Asking for the mode already shown skips the reload and only releases the buttons. The
// constructor clears the session's mode so that the first call takes the full path.
void TMainEditor::LoadTools(TMode mode) {
  if (!session_.InMode(mode)) {
    // Has to be asked before the session's mode is overwritten below, since it tests the mode
    // being left.
    if (session_.InMode(TMode::Selection)) ShowBodyThroughPhoto();
    // Indexes are one below the slot numbers: these are slots 10 and 11. The first belongs to the
    // stickers mode alone, the second to modes with a category of 0 or more.
    toolSlots_[9]->setVisible(mode == TMode::Stickers);
    toolSlots_[10]->setVisible(ModeState(mode).Category >= 0);
    session_.Mode = mode;
    // The saves are made here: the photo at its own size is decoded meanwhile.
    if (mode == TMode::Finish) PrepareFullSizePhoto();
    // Reads the session's mode, so it must follow the assignment above.
    ShowToolOptions();
    int n = 1;
    for (TButtonImage* b : ToolSlots()) {
      // A slot without a skin of its own in this mode gets a plain one, the same picture for all
      // three states so that it does not react visibly. The two plain pictures alternate by slot
      // number: slot 1 takes the one ending in 1, slot 2 the one ending in 0.
      if (!SkinButton(b, ToolSlotName(mode, n))) {
        b->PictureHover = LoadBitmapResource("RES_EDITMAIN_TOOL_" + QString::number(n % 2));
        b->PictureOn = b->PictureHover;
        b->PictureOff = b->PictureHover;
      }
      b->update();
      ++n;
    }
  }
  BounceUpAll(nullptr);
}

void TMainEditor::ShowToolOptions() {
  // In the painting mode the panel under the tools shows the armed tool's options: the polygon's
  // edge switch while a paint area is being drawn, the brush's sliders and shading otherwise.
  const bool paint = session_.InMode(TMode::Paint);
  // Gives one of three panels. Paint with the polygon armed shows the edge switch, paint with
  // anything else shows the sliders and shading, and the selection and tint modes show the edge
  // switch whatever is armed. Other modes show neither. Call this again whenever the mode or the
  // armed tool changes.
  const bool paintAreaPolygon = paint && session_.PointerAction == ActionPolygon;
  for (TBrushSlider* s : {SizeSlider, SoftnessSlider}) s->setVisible(paint && !paintAreaPolygon);
  ShadingSwitch->setVisible(paint && !paintAreaPolygon);
  MagneticEdges->Switch()->setVisible(session_.InMode(TMode::Selection) ||
                                      session_.InMode(TMode::Tint) || paintAreaPolygon);
}

void TMainEditor::BounceUpAll(TButtonImage* except) {
  for (TButtonImage* b : buttons_) {
    // Only buttons that are down are changed and repainted; except, which may be null, keeps its
    // state.
    if (b == except || !b->ButtonState()) continue;
    b->SetButtonState(false);
    b->update();
  }
}

// The common end of every picker, whether its choice was taken or cancelled. The order is fixed:
// the preview is taken back first so it cannot enter the history, then the tint is recorded and
// changed, and the open steps are closed last.
void TMainEditor::PickerClosed() {
  setEnabled(true);
  EndPaintPreview();  // Cancel: the work as the chooser found it
  // What the picker changed ends the step that its opening (or the press) began.
  HistoryBegin(session_);
  if (session_.InMode(TMode::Tint) && session_.TintLayer) {
    // The layer is reported to the history before its pixels change, so that the step can hold
    // what was there.
    HistoryTouchLayer(session_, LayerTint);
    const uint32_t c = session_.TintColor.Color;
    // The colour is stored as 0x00BBGGRR, red in the lowest byte. For 0x00112233 the call passes
    // red 0x33, green 0x22 and blue 0x11.
    session_.TintLayer->SetInnerRGB(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    session_.TintLayer->UploadTiles(false);
  }
  // Up to three commits: one for a step left open by a press on the panel, one for a step begun
  // when the picker opened, and the last for the HistoryBegin above. Each flag is cleared as it is
  // used, so no step is closed twice.
  if (pointerTools_.TakeOpenStep()) HistoryCommit(session_);
  if (pickerStep_) {
    pickerStep_ = false;
    HistoryCommit(session_);
  }
  HistoryCommit(session_);
  if (session_.PointerAction == ActionFitRim) ShowHint(QStringLiteral("PodpowiedzKliknijKolo"));
  // The frame timer draws only when something can have changed, so a frame is asked for
  // explicitly.
  frameWanted_ = true;
}

void TMainEditor::ModeClick(TMode mode) {
  AbandonPolygon(session_.Polygon);
  // A mode that needs a photo keeps the current tool panel, and with it the session's mode, until
  // one is loaded. The state below is applied in either case.
  if (!ModeState(mode).NeedsPhoto || session_.PhotoLoaded()) LoadTools(mode);
  ApplyModeState(session_, mode);
  // Comes after ApplyModeState, so no pointer tool is armed after a mode click, whatever the state
  // set.
  session_.PointerAction = ActionNone;
  if (session_.PaintLayer) Hints->ShowKey(ModeHintKey(mode, LayerHasCoverage(*session_.PaintLayer)));
}

// Minimises every visible top-level window of the program, not just the editor, so none stays
// behind on the desktop.
void TMainEditor::MinimiseClick(TButtonImage*) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) w->showMinimized();
}

// Asks one question at most. Modified work gets the save question from ConfirmDiscard; otherwise,
// or without a history, the plain exit question is asked. Both lead to the shutdown that keeps the
// view's context and the audio device.
void TMainEditor::ExitClick(TButtonImage*) {
  // Unsaved work asks its own question instead: save, discard or stay.
  if (session_.History && session_.History->Modified()) {
    if (ConfirmDiscard()) ShutdownSequence(false);
    return;
  }
  if (dialogs_->Ask(TQuestion::Exit, LangString(QStringLiteral("Pytanie")),
                    LangString(QStringLiteral("Wyjscie"))))
    ShutdownSequence(false);
}

void TMainEditor::HelpClick(TButtonImage*) {
  dialogs_->OpenDocument(LanguageFile(QStringLiteral("help/index.htm")));
}

void TMainEditor::CodeWordChange() {
  // Runs on each edit of the field and needs the exact text while the photo mode is on. Changing
  // to that mode afterwards does nothing until the text is edited again.
  if (CodeWordEdit->text() != QLatin1String("VANTEK") || !session_.InMode(TMode::Photo)) return;
  // With nobody listening, the font work and the 961 signals below are skipped.
  if (!isSignalConnected(QMetaMethod::fromSignal(&TMainEditor::WriteOnBackdrop))) return;
  QFont font(QStringLiteral("Comic Sans MS"));
  font.setPointSize(15);
  font.setBold(true);
  const QFontMetrics fm(font);
  const int w = fm.horizontalAdvance(WebAddress), h = fm.height();
  for (int i = 0; i <= 30; ++i)
    for (int j = 0; j <= 30; ++j) {
      const quint32 v = QRandomGenerator::global()->bounded(0xFFFFFFu);  // a colour as 0x00BBGGRR
      // The 31 by 31 grid steps by twice the text's size, leaving a gap as large as the text
      // itself. For text 200 wide and 30 high, i = 1 and j = 2 write at (400, 120).
      emit WriteOnBackdrop(WebAddress, font, QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF),
                      QPoint(2 * i * w, 2 * j * h));
    }
}

// Runs once: the flag is set before anything else, so a close event arriving during or after the
// first call returns at once. The signal goes out last, when the music has stopped and the window
// is hidden.
void TMainEditor::ShutdownSequence(bool closeVariant) {
  if (shutdownStarted_) return;
  shutdownStarted_ = true;
  Player->StopForShutdown();
  hide();
  if (closeVariant) {
    ReleaseGL();
    Player->ReleaseDevice();
  }
  emit HiddenForCredits();
}

void TMainEditor::closeEvent(QCloseEvent* e) {
  // Every way of closing (the window manager's close, Alt+F4) asks about unsaved work as the
  // exit button does; staying keeps the editor open.
  if (!shutdownStarted_ && !ConfirmDiscard()) {
    e->ignore();
    return;
  }
  ShutdownSequence(true);
  e->accept();
}

