// A long editing session with the journal on, made of random strokes, closed polygons, element
// edits, colour changes, runs of undos and redos and an occasional mirror, with a history and a
// journal small enough that old steps are dropped and the journal is compacted again and again.
// At random points the journal is flushed and read as an editor killed there would leave it; the
// work recovered from it into a fresh session must equal the live one byte for byte.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "Brush.h"
#include "EditSession.h"
#include "Elements.h"
#include "Hints.h"
#include "History.h"
#include "JournalFormat.h"
#include "JournalRecovery.h"
#include "Polygon.h"
#include "ProjectFile.h"
#include "TexturedPhoto.h"
#include "TiledLayer.h"
#include "ToolPanel.h"
#include "WorkJournal.h"

namespace {

constexpr int kWidth = 600, kHeight = 400;
#if defined(__SANITIZE_ADDRESS__)
constexpr int kActions = 900;
#else
constexpr int kActions = 3000;
#endif
constexpr int kKills = 40;
// A few dozen steps' worth: the oldest steps go often.
constexpr size_t kHistoryBudget = size_t(6) << 20;
// A few steps' worth of tiles: the journal starts again from a snapshot every few steps.
constexpr size_t kJournalBudget = size_t(3) << 20;

struct TWork {
  TEditSession Session;
  TWork() {
    for (auto* holder : Session.LayerHolders()) *holder = std::make_unique<TTiledLayer>();
    Session.StartHistory();
  }
};

// The user's actions, as the editor makes them from the pointer and the keys.
class TScript {
 public:
  TScript(TEditSession& s, uint32_t seed) : s_(s), random_(seed) {}

  void Act() {
    const int roll = Pick(0, 99);
    if (undoRun_ > 0) {
      --undoRun_;
      HistoryUndo(s_);
    } else if (redoRun_ > 0) {
      --redoRun_;
      HistoryRedo(s_);
    } else if (roll < 40) {
      Stroke();
    } else if (roll < 60) {
      Polygon();
    } else if (roll < 72) {
      ElementEdit();
    } else if (roll < 76) {
      ColourChange();
    } else if (roll < 86) {
      HistoryUndo(s_);
    } else if (roll < 92) {
      HistoryRedo(s_);
    } else if (roll < 95) {
      undoRun_ = Pick(5, 60);  // back far, past the history's start and the journal's snapshot
    } else if (roll < 97) {
      redoRun_ = Pick(2, 20);
    } else if (roll < 98) {
      if (Pick(0, 3) == 0)
        MirrorPhotoAndElements(s_);
      else
        Fill();
    } else {
      // The same edits again: the steps may leave tiles as they were.
      Polygon();
      HistoryUndo(s_);
      HistoryRedo(s_);
    }
  }

 private:
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  uint32_t Colour() { return uint32_t(random_()); }

  // Dabs along a few segments, some beyond the photo's edge, painting or erasing.
  void Stroke() {
    GenerateBrush(s_.CurrentBrush, Pick(2, 40), Pick(0, 20));
    const bool erase = Pick(0, 5) == 0;
    const TStampLayers layers{*s_.PaintLayer, *s_.PhotoLayer, *s_.PaintAreaLayer,
                              s_.Polygon.PaintLimitedToArea};
    const uint32_t colour = Colour();
    THistoryStep step(s_);
    TDabCentre at{Pick(-20, kWidth + 20), Pick(-20, kHeight + 20)};
    std::vector<TDabCentre> dabs{at};
    for (int segment = Pick(1, 6); segment > 0; --segment) {
      const TDabCentre to{std::clamp(at.X + Pick(-150, 150), -30, kWidth + 30),
                          std::clamp(at.Y + Pick(-150, 150), -30, kHeight + 30)};
      AppendDabsAlong(at, to, DabSpacing(BrushDiameter(s_.CurrentBrush)), dabs);
      at = to;
    }
    for (const TDabCentre c : dabs) {
      const TStampOrigin o = DabOrigin(s_.CurrentBrush, c);
      HistoryTouchRect(s_, LayerPaint, o.Left, o.Top, o.Left + s_.CurrentBrush.Width,
                       o.Top + s_.CurrentBrush.Height);
      if (erase)
        EraseDab(layers, s_.CurrentBrush, o.Left, o.Top);
      else
        PaintDab(layers, s_.CurrentBrush, o.Left, o.Top, colour);
    }
  }

  // A polygon closed on the selection, the paint's area or the tint, as the marking tools close
  // one: sometimes over the whole photo, so whole tiles change alike.
  void Polygon() {
    static constexpr TLayerIndex kTargets[] = {LayerSelection, LayerSelection, LayerPaintArea,
                                               LayerTint};
    const TLayerIndex target = kTargets[Pick(0, 3)];
    TPolygonState& polygon = s_.Polygon;
    polygon.PolygonIdle = true;
    uint8_t action = 0;
    StartPolygon(polygon, Pick(0, 2) == 0, action);
    std::vector<TPolygonPoint> corners;
    if (Pick(0, 3) == 0) {
      corners = {{0, 0}, {kWidth, 0}, {kWidth, kHeight}, {0, kHeight}};
    } else {
      const int cx = Pick(0, kWidth), cy = Pick(0, kHeight), r = Pick(10, 300);
      for (int k = Pick(3, 9); k > 0; --k)
        corners.push_back({std::clamp(cx + Pick(-r, r), 0, kWidth), std::clamp(cy + Pick(-r, r), 0, kHeight)});
    }
    THistoryStep step(s_);
    HistoryTouchLayer(s_, target);
    for (const TPolygonPoint corner : corners) {
      SetMovingPoint(polygon, corner);
      AddPolygonCorner(polygon);
    }
    std::vector<int> alikeTiles;
    TTiledLayer& layer = *s_.Layers()[size_t(target)];
    if (ClosePolygon(polygon, layer, kWidth, kHeight, target == LayerPaintArea && Pick(0, 1),
                     &alikeTiles))
      HistoryNoteChangedAlike(s_, target, alikeTiles);
    polygon.PolygonCount = 0;
  }

  // A whole layer made one colour, as clearing a layer, marking everything before a polygon
  // takes away from it, or the tint's colour chooser closing do.
  void Fill() {
    static constexpr TLayerIndex kTargets[] = {LayerSelection, LayerPaintArea, LayerTint, LayerPaint};
    const TLayerIndex target = kTargets[Pick(0, 3)];
    TTiledLayer& layer = *s_.Layers()[size_t(target)];
    THistoryStep step(s_);
    HistoryTouchLayer(s_, target);
    const int how = Pick(0, 2);
    if (how == 0)
      layer.Fill(0);
    else if (how == 1)
      layer.Fill(Pick(0, 1) ? 0xFFFFFFFFu : Colour());
    else
      layer.SetInnerRGB(uint8_t(Colour()), uint8_t(Colour()), uint8_t(Colour()));
  }

  void ElementEdit() {
    THistoryStep step(s_);
    const int count = s_.LastElementIndex + 1;
    const int what = count == 0 ? 0 : Pick(0, 6);
    if (what == 0) {
      TPlacedElement& e = AppendElement(s_);
      e.Present = 1;
      e.Category = Pick(0, 1) ? CategoryStickers : CategoryRims;
      e.Group = QStringLiteral("grupa%1").arg(Pick(0, 9));
      e.Picture = QStringLiteral("obraz%1.png").arg(Pick(0, 99));
      const float x = float(Pick(0, kWidth)), y = float(Pick(0, kHeight));
      e.Corners.c[0] = {x, y, 0, 0};
      e.Corners.c[1] = {x + 80, y, 1, 0};
      e.Corners.c[2] = {x + 80, y + 60, 1, 1};
      e.Corners.c[3] = {x, y + 60, 0, 1};
      return;
    }
    TPlacedElement& e = s_.Elements[size_t(Pick(0, count - 1))];
    if (what == 1) {
      const float dx = float(Pick(-50, 50)), dy = float(Pick(-50, 50));
      for (auto& c : e.Corners.c) c.x += dx, c.y += dy;
    } else if (what == 2) {
      e.Opacity = uint8_t(Pick(0, 255));
    } else if (what == 3) {
      e.Color.Color = Colour() & 0xFFFFFF;
    } else if (what == 4) {
      e.PhotoLight = !e.PhotoLight;  // the switch alone, a step of its own
    } else if (what == 5) {
      // Another picture from the chooser: its name and its texture, which no record holds.
      e.Picture = QStringLiteral("obraz%1.png").arg(Pick(0, 99));
      e.Texture = uint32_t(Pick(1, 1000));
    } else {
      DeleteElement(s_, Pick(0, count - 1));
    }
  }

  void ColourChange() {
    THistoryStep step(s_);
    if (Pick(0, 1))
      s_.PaintColor.Color = Colour() & 0xFFFFFF;
    else
      s_.TintColor.Color = Colour() & 0xFFFFFF;
    s_.TintOpacity = float(Pick(0, 100)) / 100;
    s_.Polygon.PaintLimitedToArea = Pick(0, 1);
  }

  TEditSession& s_;
  std::mt19937 random_;
  int undoRun_ = 0, redoRun_ = 0;
};

// The tiles (layer, index) in which two pictures of the photo's size differ, and the pixels.
struct TDifference {
  std::set<std::pair<int, int>> Tiles;
  int64_t Pixels = 0;
};
void Compare(const QImage& got, const QImage& want, int layer, TDifference& d) {
  for (int y = 0; y < want.height(); ++y) {
    const auto* a = reinterpret_cast<const uint32_t*>(got.constScanLine(y));
    const auto* b = reinterpret_cast<const uint32_t*>(want.constScanLine(y));
    for (int x = 0; x < want.width(); ++x)
      if (a[x] != b[x]) {
        ++d.Pixels;
        d.Tiles.emplace(layer, (y / TTiledLayer::TileSize) * TTiledLayer::TilesPerSide +
                                   x / TTiledLayer::TileSize);
      }
  }
}

// The work recovered from the journal as it stands equals the live work: every layer's pixels
// over the photo, the elements, the settings, the view and the photo.
// records, when given, receives how many records the journal held.
void ExpectRecoveredEqualsLive(TWorkJournal& journal, TEditSession& live, int action,
                               size_t* records = nullptr) {
  SCOPED_TRACE(testing::Message() << "killed after action " << action);
  journal.Flush();
  QFile file(journal.Path());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const TJournalContents contents = ParseJournal(file.readAll());
  ASSERT_EQ(contents.Damage, TJournalDamage::None);
  if (records) *records = contents.Records.size();
  TWork recovered;
  ASSERT_EQ(RestoreJournal(recovered.Session, contents), TJournalRestore::Whole);
  const TProject got = CaptureProject(recovered.Session), want = CaptureProject(live);
  ASSERT_EQ(got.Width, want.Width);
  ASSERT_EQ(got.Height, want.Height);
  TDifference d;
  for (int i = 0; i < kLayerCount; ++i) Compare(got.Layers[size_t(i)], want.Layers[size_t(i)], i, d);
  testing::Message tiles;
  for (const auto& [layer, index] : d.Tiles) tiles << ' ' << layer << ':' << index;
  EXPECT_EQ(d.Pixels, 0) << "differing tiles (layer:index):" << tiles;
  TEditState liveState = CaptureEditState(live);
  for (TPlacedElement& e : liveState.Elements) e.Texture = e.GrayTexture = 0;
  const TEditState gotState = CaptureEditState(recovered.Session);
  EXPECT_TRUE(SameEdits(gotState, liveState)) << "settings";
  ASSERT_EQ(gotState.Elements.size(), liveState.Elements.size());
  for (size_t i = 0; i < liveState.Elements.size(); ++i) {
    const TPlacedElement &a = gotState.Elements[i], &b = liveState.Elements[i];
    TEditState one, other;
    one.Elements = {a};
    other.Elements = {b};
    EXPECT_TRUE(one == other) << "element " << i;
    EXPECT_EQ(a.PhotoLight, b.PhotoLight) << "element " << i;
    EXPECT_EQ(a.Group, b.Group) << "element " << i;
    EXPECT_EQ(a.Picture, b.Picture) << "element " << i;
    EXPECT_EQ(a.Text, b.Text) << "element " << i;
  }
  EXPECT_EQ(got.BrushSize, want.BrushSize);
  EXPECT_EQ(got.BrushSoftness, want.BrushSoftness);
  EXPECT_EQ(got.ShadingModel, want.ShadingModel);
  EXPECT_EQ(got.View.ViewScale, want.View.ViewScale);
  EXPECT_EQ(got.View.ScrollX, want.View.ScrollX);
  EXPECT_EQ(got.View.ScrollY, want.View.ScrollY);
  EXPECT_EQ(got.View.ZoomStep, want.View.ZoomStep);
  EXPECT_EQ(recovered.Session.Source.Mirrored, live.Source.Mirrored);
  EXPECT_EQ(recovered.Session.Source.Bytes, live.Source.Bytes);
}

class JournalLongSession : public testing::TestWithParam<uint32_t> {};

TEST_P(JournalLongSession, RecoveryAtAnyPointEqualsTheLiveWork) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString photo = dir.path() + QStringLiteral("/photo.png");
  ASSERT_TRUE(textured_photo::Make(kWidth, kHeight).save(photo));
  TWork live;
  ASSERT_TRUE(LoadPhoto(live.Session, photo, false).Ok());
  live.Session.History->SetBudget(kHistoryBudget);
  TWorkJournal journal(live.Session, dir.path() + QStringLiteral("/journal"), kJournalBudget);
  TScript script(live.Session, GetParam());
  std::mt19937 kills(GetParam() * 7919u);
  std::vector<int> killAt;
  for (int k = 0; k < kKills; ++k)
    killAt.push_back(std::uniform_int_distribution<int>(kActions / 10, kActions - 1)(kills));
  killAt.push_back(kActions - 1);
  std::sort(killAt.begin(), killAt.end());
  size_t nextKill = 0, lastRecords = 0;
  int restarts = 0;  // seen as a journal holding fewer records than at the kill before
  for (int action = 0; action < kActions && !HasFailure(); ++action) {
    script.Act();
    for (; nextKill < killAt.size() && killAt[nextKill] == action; ++nextKill) {
      size_t records = 0;
      ExpectRecoveredEqualsLive(journal, live.Session, action, &records);
      restarts += records < lastRecords;
      lastRecords = records;
    }
  }
  EXPECT_FALSE(journal.Failed());
  EXPECT_GE(restarts, 3) << "the journal was not compacted often enough to test it";
}

INSTANTIATE_TEST_SUITE_P(Seeds, JournalLongSession, testing::Values(1u, 2u, 3u));

// Steps whose records show no change the journal holds (another picture for an element is its
// name and its texture; the photo light's switch alone) are still steps: the undos after them,
// replayed, must reach the same steps, not the marking before them.
TEST(JournalReplay, UndosAfterStepsThatChangeOnlyWhatTheRecordLeavesOutReachTheSameSteps) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString photo = dir.path() + QStringLiteral("/photo.png");
  ASSERT_TRUE(textured_photo::Make(kWidth, kHeight).save(photo));
  TWork live;
  TEditSession& s = live.Session;
  ASSERT_TRUE(LoadPhoto(s, photo, false).Ok());
  TWorkJournal journal(s, dir.path() + QStringLiteral("/journal"));
  {
    THistoryStep step(s);
    TPlacedElement& e = AppendElement(s);
    e.Present = 1;
    e.Category = CategoryStickers;
    e.Picture = QStringLiteral("obraz1.png");
    e.Texture = 5;
    e.Corners.c[2] = {200, 100, 1, 1};
  }
  {
    // The body marked over two tiles.
    THistoryStep step(s);
    HistoryTouchRect(s, LayerSelection, 100, 50, 400, 300);
    for (int y = 50; y < 300; ++y)
      for (int x = 100; x < 400; ++x) std::memset(s.SelectionLayer->Pixel(x, y), 0xFF, 4);
  }
  {
    THistoryStep step(s);
    s.Elements[0].Picture = QStringLiteral("obraz2.png");
    s.Elements[0].Texture = 6;
  }
  {
    THistoryStep step(s);
    s.Elements[0].PhotoLight = false;
  }
  ExpectRecoveredEqualsLive(journal, s, 4);
  for (int undo = 1; undo <= 4; ++undo) {
    ASSERT_TRUE(HistoryUndo(s));
    ExpectRecoveredEqualsLive(journal, s, 4 + undo);
  }
  for (int redo = 1; redo <= 4; ++redo) {
    ASSERT_TRUE(HistoryRedo(s));
    ExpectRecoveredEqualsLive(journal, s, 8 + redo);
  }
}

}  // namespace
