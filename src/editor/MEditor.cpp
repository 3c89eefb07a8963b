#include "MEditor.h"

#include "MagneticPolygon.h"

#include <QApplication>
#include <QCloseEvent>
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

uint32_t TMainEditor::TCurrentTileSink::CreateTileTexture(const uint8_t* rgba) {
  ++Uploads;
  return MakeCurrentGL() ? TGLTileSink::CreateTileTexture(rgba) : 0;
}

void TMainEditor::TCurrentTileSink::UploadTile(uint32_t texture, const uint8_t* rgba) {
  ++Uploads;
  if (MakeCurrentGL()) TGLTileSink::UploadTile(texture, rgba);
}

TButtonImage* TMainEditor::MakeButton(int left, int top, int width, int height,
                                      const QString& caption, bool bounceUp, QWidget* parent) {
  auto* b = new TButtonImage(parent ? parent : this);
  b->setGeometry(left, top, width, height);
  b->SetCaption(caption);
  b->BounceUp = bounceUp;
  buttons_.push_back(b);
  return b;
}

TImage* TMainEditor::MakeImage(int left, int top, int width, int height) {
  auto* i = new TImage(this);
  i->setGeometry(left, top, width, height);
  return i;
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

  BackgroundImage = MakeImage(0, 0, 1024, 768);
  const int playerLefts[5] = {742, 783, 825, 866, 983};
  TButtonImage** player[5] = {&PlayButton, &StopButton, &PauseButton, &NextButton,
                              &OpenMusicButton};
  for (int i = 0; i < 5; ++i)
    *player[i] = MakeButton(playerLefts[i], 28, 35, 30, "PLAYER" + QString::number(i + 1), true);
  TrackFrame = MakeButton(901, 25, 82, 49, QStringLiteral("PLAYER6"), true);
  TrackFrame->SetEnabled(false);
  TrackLabel = new QLabel(this);
  TrackLabel->setGeometry(912, 32, 65, 33);
  TrackLabel->setAlignment(Qt::AlignCenter);
  TrackLabel->setAttribute(Qt::WA_TranslucentBackground);
  QFont titleFont(QStringLiteral("Tahoma"));
  titleFont.setBold(true);
  titleFont.setPixelSize(24);
  TrackLabel->setFont(titleFont);
  TrackLabel->setStyleSheet(QStringLiteral("color: #f2d9a6; background: transparent;"));
  VolumeTrack = MakeImage(771, 58, 130, 21);
  VolumeKnob = MakeImage(784, 62, 29, 16);

  const int modeLefts[9] = {295, 355, 419, 482, 549, 612, 673, 737, 808};
  const char* modeCaptions[9] = {"MZ", "ZL", "ML", "MP", "MN", "MA", "MF", "MB", "KN"};
  for (int i = 0; i < kModeCount; ++i)
    ModeButtons[i] = MakeButton(modeLefts[i], 91, 55, 55, modeCaptions[i], true);

  ToolSlot1 = MakeButton(0, 338, 129, 30, QStringLiteral("TOOLS"), true);
  TButtonImage** toolSlots[8] = {&ToolSlot2, &ToolSlot3, &ToolSlot4, &ToolSlot5,
                             &ToolSlot6, &ToolSlot7, &ToolSlot8, &ToolSlot9};
  const int slotTops[8] = {382, 382, 436, 436, 494, 494, 552, 552};
  for (int i = 0; i < 8; ++i) {
    const bool left = i % 2 == 0;
    *toolSlots[i] = MakeButton(left ? 0 : 72, slotTops[i], left ? 72 : 70, 58, QStringLiteral("TOOLS"),
                           false);
  }
  ToolSlot10 = MakeButton(0, 672, 145, 33, QStringLiteral("TOOLS"), false);
  ToolSlot11 = MakeButton(0, 708, 145, 33, QStringLiteral("TOOLS"), false);
  ZoomToolButton = MakeButton(0, 609, 72, 58, QStringLiteral("ZOOM"), false);
  MoveToolButton = MakeButton(72, 609, 70, 58, QStringLiteral("MOVE"), false);

  SizeSlider = new TBrushSlider(this, QRect(0, 672, 142, 29), QRect(118, 8, 9, 14));
  SoftnessSlider = new TBrushSlider(this, QRect(0, 712, 142, 35), QRect(118, 13, 9, 14));
  ShadingSwitch = MakeShadingSwitch(session_, this);
  MagneticEdges = std::make_unique<TMagneticPolygon>();
  MagneticEdges->MakeSwitch(this);

  MinimiseButton = MakeButton(992, 0, 16, 16, QStringLiteral("X1"), true);
  ExitButton = MakeButton(1008, 0, 16, 16, QStringLiteral("X2"), true);

  DrawingPanel = new TGLPanel(this);
  DrawingPanel->setGeometry(162, 154, TViewState::kPanelWidth, TViewState::kPanelHeight);

  OneToOneFrame = new QWidget(this);
  OneToOneFrame->setGeometry(158, 150, 27, 26);
  OneToOneButton = MakeButton(0, 0, 27, 26, QStringLiteral("JEDEN"), true, OneToOneFrame);
  HelpFrame = new QWidget(this);
  HelpFrame->setGeometry(985, 151, 24, 25);
  HelpButton = MakeButton(0, 0, 24, 25, QStringLiteral("HELP"), false, HelpFrame);

  ZoomInButton = new QPushButton(QStringLiteral("+"), this);
  ZoomInButton->setGeometry(8, 48, 17, 17);
  ZoomInButton->hide();
  ZoomOutButton = new QPushButton(QStringLiteral("-"), this);
  ZoomOutButton->setGeometry(32, 48, 17, 17);
  ZoomOutButton->hide();
  FrameTimeLabel = new QLabel(this);
  FrameTimeLabel->setGeometry(8, 72, 113, 17);
  FrameTimeLabel->hide();
  CodeWordEdit = new QLineEdit(QStringLiteral("CodeWordEdit"), this);
  CodeWordEdit->setGeometry(-200, 112, 113, 21);
  Hints = new THintPanel(this);
  Hints->setGeometry(6, 252, 146, 80);

  FrameTimer.setInterval(50);
  MusicTimer.setInterval(1000);

  // Handlers.
  for (int i = 0; i < kModeCount; ++i)
    ModeButtons[i]->OnClick = [this, i](TButtonImage*) { ModeClick(static_cast<TMode>(i)); };
  MinimiseButton->OnClick = [this](TButtonImage* s) { MinimiseClick(s); };
  ExitButton->OnClick = [this](TButtonImage* s) { ExitClick(s); };
  HelpButton->OnClick = [this](TButtonImage* s) { HelpClick(s); };
  connect(CodeWordEdit, &QLineEdit::textChanged, this, [this] { CodeWordChange(); });

  ZoomToolButton->OnClick = [this](TButtonImage* s) { ZoomToolClick(s); };
  MoveToolButton->OnClick = [this](TButtonImage* s) { MoveToolClick(s); };
  OneToOneButton->OnClick = [this](TButtonImage* s) { OneToOneClick(s); };
  connect(ZoomInButton, &QPushButton::clicked, this, [this] { ZoomInStep(); });
  connect(ZoomOutButton, &QPushButton::clicked, this, [this] { ZoomOutStep(); });
  ToolSlot2->OnClick = [this](TButtonImage* s) { ToolSlot2Click(s); };
  ToolSlot3->OnClick = [this](TButtonImage* s) { ToolSlot3Click(s); };
  ToolSlot4->OnClick = [this](TButtonImage* s) { ToolSlot4Click(s); };
  ToolSlot5->OnClick = [this](TButtonImage* s) { ToolSlot5Click(s); };
  ToolSlot6->OnClick = [this](TButtonImage* s) { ToolSlot6Click(s); };
  ToolSlot7->OnClick = [this](TButtonImage* s) { ToolSlot7Click(s); };
  ToolSlot8->OnClick = [this](TButtonImage* s) { ToolSlot8Click(s); };
  ToolSlot9->OnClick = [this](TButtonImage* s) { ToolSlot9Click(s); };
  ToolSlot10->OnClick = [this](TButtonImage* s) { ToolSlot10Click(s); };
  ToolSlot11->OnClick = [this](TButtonImage* s) { ToolSlot11Click(s); };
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

  desktopDialogs_ = std::make_unique<TDesktopDialogs>(this);
  dialogs_ = desktopDialogs_.get();
  StartUp();
}

void TMainEditor::SetDialogs(TEditorDialogs* dialogs) {
  dialogs_ = dialogs ? dialogs : desktopDialogs_.get();
}

TMainEditor::~TMainEditor() {
  // The application-wide input filter talks to this window: it goes before the window's widgets
  // are torn down, which still sends events through it.
  if (qApp && input_) qApp->removeEventFilter(input_);
  delete input_;
  input_ = nullptr;
  if (session_.ElementTextures == elementTextures_.get()) session_.ElementTextures = nullptr;
}

std::vector<TButtonImage*> TMainEditor::ImageButtons() const { return buttons_; }

std::vector<TButtonImage*> TMainEditor::ToolSlots() const {
  std::vector<TButtonImage*> toolSlots;
  for (TButtonImage* b : buttons_)
    if (b->Caption() == QLatin1String("TOOLS")) toolSlots.push_back(b);
  return toolSlots;
}

void TMainEditor::ShowCentred() {
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
  show();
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

void TMainEditor::GLReady() {
  InitGL(DrawingPanel, DrawingPanel->width(), DrawingPanel->height());
  frameCache_ = TFrameCache();  // names of a context that may be gone
  // The panel's background: the window's picture behind the panel, cut into four textures.
  const QImage back = BackgroundImage->Picture();
  const QPoint offsets[4] = {{0, 0}, {512, 0}, {0, 512}, {512, 512}};
  for (int i = 0; i < 4; ++i) {
    QImage tile(512, 512, QImage::Format_RGB888);
    tile.fill(Qt::black);
    QPainter p(&tile);
    p.drawImage(-DrawingPanel->x() - offsets[i].x(), -DrawingPanel->y() - offsets[i].y(), back);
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
  session_.PhotoLayer->InvertAlphaFrom(*session_.SelectionLayer);
  session_.PhotoLayer->UploadTiles(false);
}

void TMainEditor::LoadTools(TMode mode) {
  if (!session_.InMode(mode)) {
    if (session_.InMode(TMode::Selection)) ShowBodyThroughPhoto();
    ToolSlot10->move(mode == TMode::Stickers ? 0 : -200, ToolSlot10->y());
    ToolSlot11->move(ModeState(mode).Category >= 0 ? 0 : -200, ToolSlot11->y());
    session_.Mode = mode;
    // The saves are made here: the photo at its own size is decoded meanwhile.
    if (mode == TMode::Finish) PrepareFullSizePhoto();
    ShowToolOptions();
    int n = 1;
    for (TButtonImage* b : ToolSlots()) {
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
  const bool paintAreaPolygon = paint && session_.PointerAction == ActionPolygon;
  for (TBrushSlider* s : {SizeSlider, SoftnessSlider}) s->setVisible(paint && !paintAreaPolygon);
  ShadingSwitch->setVisible(paint && !paintAreaPolygon);
  MagneticEdges->Switch()->setVisible(session_.InMode(TMode::Selection) ||
                                      session_.InMode(TMode::Tint) || paintAreaPolygon);
}

void TMainEditor::BounceUpAll(TButtonImage* except) {
  for (TButtonImage* b : buttons_) {
    if (b == except || !b->ButtonState()) continue;
    b->SetButtonState(false);
    b->update();
  }
}

void TMainEditor::PickerClosed() {
  setEnabled(true);
  EndPaintPreview();  // Cancel: the work as the chooser found it
  // What the picker changed ends the step that its opening (or the press) began.
  HistoryBegin(session_);
  if (session_.InMode(TMode::Tint) && session_.TintLayer) {
    HistoryTouchLayer(session_, LayerTint);
    const uint32_t c = session_.TintColor.Color;
    session_.TintLayer->SetInnerRGB(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    session_.TintLayer->UploadTiles(false);
  }
  if (pointerTools_.TakeOpenStep()) HistoryCommit(session_);
  if (pickerStep_) {
    pickerStep_ = false;
    HistoryCommit(session_);
  }
  HistoryCommit(session_);
  frameWanted_ = true;
}

void TMainEditor::ModeClick(TMode mode) {
  AbandonPolygon(session_.Polygon);
  if (!ModeState(mode).NeedsPhoto || session_.PhotoLoaded()) LoadTools(mode);
  ApplyModeState(session_, mode);
  session_.PointerAction = ActionNone;
  if (session_.PaintLayer) Hints->ShowKey(ModeHintKey(mode, LayerHasCoverage(*session_.PaintLayer)));
}

void TMainEditor::MinimiseClick(TButtonImage*) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) w->showMinimized();
}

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
  if (CodeWordEdit->text() != QLatin1String("VANTEK") || !session_.InMode(TMode::Photo)) return;
  if (!WriteOnBackdrop) return;
  QFont font(QStringLiteral("Comic Sans MS"));
  font.setPointSize(15);
  font.setBold(true);
  const QFontMetrics fm(font);
  const int w = fm.horizontalAdvance(WebAddress), h = fm.height();
  for (int i = 0; i <= 30; ++i)
    for (int j = 0; j <= 30; ++j) {
      const quint32 v = QRandomGenerator::global()->bounded(0xFFFFFFu);  // a colour as 0x00BBGGRR
      WriteOnBackdrop(WebAddress, font, QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF),
                      QPoint(2 * i * w, 2 * j * h));
    }
}

void TMainEditor::ShutdownSequence(bool closeVariant) {
  if (shutdownStarted_) return;
  shutdownStarted_ = true;
  Player->StopForShutdown();
  hide();
  if (closeVariant) {
    ReleaseGL();
    Player->ReleaseDevice();
  }
  if (OnHiddenForCredits) OnHiddenForCredits();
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

