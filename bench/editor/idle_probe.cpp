// Not a benchmark: starts the editor as the program does (sample photo, photo mode), reports the
// resident memory after start-up, then the processor time the idle editor takes with the pointer
// still, in every mode with each of its tools armed, first with no element placed and then with
// 20 (five of each kind), the body marked, the music stopped; then with the music playing.
// Run under an X server:
//   idle_probe BIN_DIR [SECONDS_PER_CASE [CASE]]   (10 s by default; CASE: only cases so named)
// Each line gives the share of one core and the frames drawn per second.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "Device.h"
#include "EditSession.h"
#include "Frame.h"
#include "GLFuncs.h"
#include "MEditor.h"
#include "InscriptionEditor.h"
#include "PickColor.h"
#include "PickElement.h"
#include "Player.h"

namespace {

// User plus system time of this process in seconds, from /proc.
double CpuSeconds() {
  QFile f(QStringLiteral("/proc/self/stat"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray line = f.readAll();
  // Fields after the command name (which is in parentheses and may hold spaces).
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
  return ticks / double(sysconf(_SC_CLK_TCK));
}

long ResidentKb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& l : f.readAll().split('\n'))
    if (l.startsWith("VmRSS:")) return l.mid(6).trimmed().split(' ').value(0).toLong();
  return 0;
}

// Counts the drawing panel's paints: every frame drawn asks for one.
class TPaintCounter : public QObject {
 public:
  int64_t Paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++Paints;
    return false;
  }
};
TPaintCounter g_paints;

struct TIdle {
  double CoreShare = 0;
  double FramesPerSecond = 0;
};

TIdle MeasureIdle(int ms) {
  QTest::qWait(300);  // what arming the tool changed is drawn first
  const double cpu = CpuSeconds();
  const int64_t frames = g_paints.Paints;
  QElapsedTimer t;
  t.start();
  QTest::qWait(ms);
  const double seconds = t.elapsed() / 1000.0;
  return {(CpuSeconds() - cpu) / seconds, (g_paints.Paints - frames) / seconds};
}

// Marks a body-sized rectangle in the middle of the photo.
void MarkBody(TEditSession& session) {
  TTiledLayer& layer = *session.SelectionLayer;
  const int w = session.View.PhotoWidth, h = session.View.PhotoHeight;
  for (int y = h / 4; y < h * 3 / 4; ++y)
    for (int x = w / 5; x < w * 4 / 5; ++x) {
      uint8_t* p = layer.Pixel(x, y);
      p[0] = p[1] = p[2] = p[3] = 255;
    }
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) layer.MarkTileDirty(c, r);
  layer.UploadTiles(true);
}

// Element i of 20: kind i % 4, a turned quad of 120 to 260 photo pixels on a grid over the photo.
TPlacedElement Spread(int i, uint32_t texture, int photoWidth, int photoHeight) {
  TPlacedElement e;
  e.Present = 1;
  e.Category = i % 4;
  e.Texture = e.GrayTexture = texture;
  e.Opacity = 255;
  e.Color.Color = i % 3 == 0 ? 0xFFFFFFu : 0x3050E0u;
  const float cx = photoWidth * (0.1f + (i % 5) * 0.2f), cy = photoHeight * (0.12f + (i / 5) * 0.25f);
  const float r = 60 + (i * 7) % 70, a = i * 0.3f;
  const float st[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int k = 0; k < 4; ++k) {
    const float phi = a + 0.785f + k * 1.5708f;
    e.Corners.c[k] = {cx + r * std::cos(phi), cy + r * std::sin(phi), st[k][0], st[k][1]};
  }
  return e;
}

void PlaceElements(TEditSession& session) {
  if (!MakeCurrentGL()) return;
  QImage picture(128, 128, QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setBrush(QColor(40, 40, 40));
  p.drawEllipse(4, 4, 120, 120);
  p.setBrush(QColor(200, 200, 210));
  p.drawEllipse(34, 34, 60, 60);
  p.end();
  const uint32_t texture = TextureFromGraphic(picture, true);
  session.Elements.clear();
  for (int i = 0; i < 20; ++i)
    session.Elements.push_back(Spread(i, texture, session.View.PhotoWidth, session.View.PhotoHeight));
  session.LastElementIndex = 19;
}

struct TCase {
  TMode Mode;
  uint8_t Action;
  const char* Name;
  bool PolygonLine = false;  // two corners placed, the line follows the (still) pointer
};

const TCase kCases[] = {
    {TMode::Photo, ActionNone, "photo"},
    {TMode::Photo, ActionPan, "photo, pan"},
    {TMode::Photo, ActionZoom, "photo, zoom"},
    {TMode::Selection, ActionNone, "marking"},
    {TMode::Selection, ActionPolygon, "marking, polygon"},
    {TMode::Selection, ActionPolygon, "marking, polygon being drawn", true},
    {TMode::Paint, ActionNone, "painting"},
    {TMode::Paint, ActionPaint, "painting, brush"},
    {TMode::Paint, ActionErase, "painting, eraser"},
    {TMode::Paint, ActionPolygon, "painting, area polygon"},
    {TMode::Paint, ActionPaintOpacity, "painting, opacity"},
    {TMode::Tint, ActionNone, "tint"},
    {TMode::Tint, ActionPolygon, "tint, polygon"},
    {TMode::Tint, ActionTintOpacity, "tint, opacity"},
    {TMode::Stickers, ActionNone, "stickers"},
    {TMode::Stickers, ActionMove, "stickers, move"},
    {TMode::Stickers, ActionRotate, "stickers, rotate"},
    {TMode::Stickers, ActionScale, "stickers, scale"},
    {TMode::Stickers, ActionCorner, "stickers, corners"},
    {TMode::Stickers, ActionDelete, "stickers, delete"},
    {TMode::Stickers, ActionMirror, "stickers, mirror"},
    {TMode::Stickers, ActionLight, "stickers, light"},
    {TMode::Stickers, ActionOpacity, "stickers, opacity"},
    {TMode::Stickers, ActionColor, "stickers, colour"},
    {TMode::Inscriptions, ActionMove, "inscriptions, move"},
    {TMode::Inscriptions, ActionCorner, "inscriptions, corners"},
    {TMode::Rims, ActionNone, "rims"},
    {TMode::Rims, ActionMove, "rims, move"},
    {TMode::Rims, ActionRotate, "rims, rotate"},
    {TMode::Rims, ActionCorner, "rims, corners"},
    {TMode::Covers, ActionMove, "covers, move"},
    {TMode::Covers, ActionCorner, "covers, corners"},
    {TMode::Finish, ActionNone, "finish"},
};

void Arm(TMainEditor& editor, const TCase& c) {
  TEditSession& session = editor.Session();
  editor.ModeClick(c.Mode);
  session.PointerAction = c.Action;
  // The pointer rests in the panel, away from the elements' centres.
  const int x = 30, y = 30;
  editor.PanelMouseMove({Qt::NoButton, Qt::NoButton, Qt::NoModifier, x, y});
  if (c.PolygonLine) {
    for (QPoint p : {QPoint(200, 200), QPoint(400, 220)}) {
      editor.PanelMouseMove({Qt::NoButton, Qt::NoButton, Qt::NoModifier, p.x(), p.y()});
      editor.PanelMouseMove({Qt::NoButton, Qt::NoButton, Qt::NoModifier, p.x(), p.y()});
      editor.PanelMouseDown({Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, p.x(), p.y()});
      editor.PanelMouseUp({Qt::LeftButton, Qt::NoButton, Qt::NoModifier, p.x(), p.y()});
    }
    editor.PanelMouseMove({Qt::NoButton, Qt::NoButton, Qt::NoModifier, 300, 400});
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: idle_probe BIN_DIR [SECONDS_PER_CASE]\n");
    return 2;
  }
  const int ms = argc > 2 ? int(std::atof(argv[2]) * 1000) : 10000;
  const QByteArray only = argc > 3 ? QByteArray(argv[3]) : QByteArray();
  SetProgramDir(QString::fromLocal8Bit(argv[1]));
  OpenLangIni();
  static TEditSession session;  // outlives the windows: the probe ends without tearing down
  auto* editor = new TMainEditor(session);
  editor->SetPickers(
      {new TColorChooser(), new TElementsChooser(session), new TInscriptionEditor(session)});
  editor->ShowCentred();
  if (!QTest::qWaitFor([editor] { return editor->Probe().DrawingPanel->GLReady(); }, 10000)) return 1;
  if (!QTest::qWaitFor([editor] { return editor->StartUpFinished(); }, 10000)) return 1;
  editor->Probe().DrawingPanel->installEventFilter(&g_paints);
  QTest::qWait(2000);  // start-up settles
  std::printf("resident after start-up: %ld MB\n", ResidentKb() / 1024);
  const TIdle start = MeasureIdle(ms);
  std::printf("%-34s %6.1f%% of one core, %5.1f frames/s\n", "after start-up", 100 * start.CoreShare,
              start.FramesPerSecond);
  editor->Probe().Player->StopClick(editor->Probe().StopButton);
  QTest::qWait(500);
  const TIdle stopped = MeasureIdle(ms);
  std::printf("%-34s %6.1f%% of one core, %5.1f frames/s\n", "music stopped", 100 * stopped.CoreShare,
              stopped.FramesPerSecond);
  editor->ModeClick(TMode::Selection);
  MarkBody(session);
  for (int elements : {0, 20}) {
    if (elements) PlaceElements(session);
    std::printf("-- %d elements, body marked, %.0f s each\n", elements, ms / 1000.0);
    double worst = 0;
    for (const TCase& c : kCases) {
      if (!only.isEmpty() && only != c.Name) continue;
      Arm(*editor, c);
      const TIdle idle = MeasureIdle(ms);
      worst = std::max(worst, idle.CoreShare);
      std::printf("%-34s %6.1f%% of one core, %5.1f frames/s, last frame drawn in %s ms\n", c.Name,
                  100 * idle.CoreShare, idle.FramesPerSecond,
                  qPrintable(editor->Probe().FrameTimeLabel->text()));
      std::fflush(stdout);
      session.PointerAction = ActionNone;
      editor->AbandonPolygonTool();
    }
    std::printf("highest: %.1f%% of one core\n", 100 * worst);
  }
  editor->ModeClick(TMode::Photo);
  editor->Probe().Player->PlayClick(editor->Probe().PlayButton);
  const TIdle music = MeasureIdle(ms);
  std::printf("%-34s %6.1f%% of one core, %5.1f frames/s\n", "photo, 20 elements, music playing",
              100 * music.CoreShare, music.FramesPerSecond);
  std::fflush(stdout);
  _exit(0);  // the measurement is all; skip the credits and shutdown
}
