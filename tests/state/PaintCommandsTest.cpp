// Filling the marked body and recolouring the paint headless: the pixels a dab would give, one
// undo step each, the paint area's limit, two-tone work and the paint record in projects.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <array>
#include <cstring>
#include <memory>
#include <random>

#include "Brush.h"
#include "ColorMath.h"
#include "EditSession.h"
#include "History.h"
#include "NaturalPaint.h"
#include "PaintCommands.h"
#include "ProjectFile.h"

namespace {

// The photo is small enough for one 128-pixel brush to cover it: centred on (48, 32), its farthest
// corner is hypot(48, 32), about 57.7 pixels, away, inside the radius of 64 that FullDab uses.
constexpr int kW = 96, kH = 64;
// Red sits in the low byte and blue in the high one: 0x1010C8 is red 200, green 16, blue 16.
constexpr uint32_t kRed = 0x1010C8, kBlue = 0xC03010, kGreen = 0x20B040, kWhite = 0xF0F0F0;

uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Only the photo's kW x kH pixels are hashed, row by row, because the layer is wider than the
// photo. Stray writes outside the photo do not show in the digest.
QByteArray Digest(const TTiledLayer& layer) {
  QCryptographicHash h(QCryptographicHash::Md5);
  for (int y = 0; y < kH; ++y) h.addData(QByteArrayView(reinterpret_cast<const char*>(layer.Pixel(0, y)), kW * 4));
  return h.result();
}

// A photo of varied colour and light; the body a rectangle with a soft left edge.
void MakeWork(TEditSession& s, TShadingModel model) {
  for (auto* layer : s.LayerHolders()) *layer = std::make_unique<TTiledLayer>();
  s.View.PhotoWidth = kW;
  s.View.PhotoHeight = kH;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = s.PhotoLayer->Pixel(x, y);
      // The largest values are 20 + 95 * 2 = 210 here and 10 + 63 * 3 = 199 in the next channel,
      // so neither ramp wraps round in its byte.
      p[0] = uint8_t(20 + x * 2);
      p[1] = uint8_t(10 + y * 3);
      p[2] = uint8_t((x * 7 + y * 5) % 200);
      p[3] = 255;
      // The solid body is 64 x 48 pixels. Column 15 beside it has coverage 100, which shows
      // whether a command keeps partial coverage or rounds it to all or nothing.
      const bool body = x >= 16 && x < 80 && y >= 8 && y < 56;
      s.SelectionLayer->Pixel(x, y)[3] = body ? 255 : (x == 15 && y >= 8 && y < 56 ? 100 : 0);
    }
  s.ShadingModel = model;
  s.PaintColor.Color = kRed;
  s.PaintFinish = TPaintFinish::Gloss;
  // History starts after the layers and settings are in place, so the setup is not counted and the
  // first command in a test brings Steps() to 1.
  s.StartHistory();
}

// What one dab of a full-strength brush covering the whole photo paints in the session's colour,
// on an empty layer: the reference a whole-body command must match.
std::unique_ptr<TTiledLayer> FullDab(TEditSession& s, uint32_t color) {
  // The dab goes on a layer of its own and leaves the session's paint alone. The colour is a
  // parameter, but model and finish come from the session, so a test must set the finish before it
  // asks for a reference.
  auto out = std::make_unique<TTiledLayer>();
  TBrush brush;
  brush.Width = brush.Height = 128;
  GenerateBrush(brush, 64, 0);
  const TStampLayers layers{*out, *s.PhotoLayer, *s.PaintAreaLayer, false};
  TPaintStroke stroke;
  BeginPaintStroke(stroke, s.ShadingModel, color, s.PaintFinish, layers, *s.SelectionLayer, kW, kH);
  // This gives left -16 and top -32: the brush hangs over the photo on all sides.
  const int left = kW / 2 - 64, top = kH / 2 - 64;
  // The natural model reads its colours from the shaded photo that BeginPaintStroke prepared, so
  // that call has to come first. The other model works from the plain colour during the dab.
  if (s.ShadingModel == TShadingModel::Natural)
    PaintDabShaded(TDabPath::Scalar, layers, brush, left, top, *stroke.Shaded);
  else
    PaintDab(layers, brush, left, top, color);
  return out;
}

// A small dab of another colour on the work, recorded as the editor's brush records it.
void SmallDab(TEditSession& s, uint32_t color, TPaintFinish finish, int cx, int cy) {
  TBrush brush;
  brush.Width = brush.Height = 128;
  GenerateBrush(brush, 8, 2);
  const TStampLayers layers{*s.PaintLayer, *s.PhotoLayer, *s.PaintAreaLayer, s.Polygon.PaintLimitedToArea};
  TPaintStroke stroke;
  BeginPaintStroke(stroke, s.ShadingModel, color, finish, layers, *s.SelectionLayer, kW, kH);
  THistoryStep step(s);
  HistoryTouchLayer(s, LayerPaint);
  HistoryTouchLayer(s, kLayerPaintRecord);
  // The record must be written before the paint. It takes thin coverage only where the paint's
  // alpha is still 0, and the dab below raises that alpha, so in the other order the soft rim over
  // bare photo would go unrecorded.
  RecordPaintDab(layers, *s.PaintRecordLayer, brush, cx - 64, cy - 64, PaintRecordValue(color, finish));
  if (s.ShadingModel == TShadingModel::Natural)
    PaintDabShaded(TDabPath::Fastest, layers, brush, cx - 64, cy - 64, *stroke.Shaded);
  else
    PaintDab(layers, brush, cx - 64, cy - 64, color);
}

// Alpha is left out because a reference dab has the brush's coverage, not the body's. The tests
// check coverage separately.
bool SameRGB(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 3) == 0; }

// Each test gets a freshly built session and runs once for each shading model. The two aliases
// below only give the tests their suite names.
class PaintCommandsByModel : public ::testing::TestWithParam<TShadingModel> {
 protected:
  void SetUp() override { MakeWork(session, GetParam()); }
  TEditSession session;
};

using FillBody = PaintCommandsByModel;
using RecolourPaint = PaintCommandsByModel;

const auto kModels = ::testing::Values(TShadingModel::Shift, TShadingModel::Natural);
// The result becomes part of the test's name in gtest, which accepts only letters, digits and
// underscores there.
std::string ModelName(const ::testing::TestParamInfo<TShadingModel>& info) {
  return info.param == TShadingModel::Natural ? "Natural" : "Shift";
}

TEST_P(FillBody, PaintsTheMarkedBodyAsOneFullDabWouldInOneUndoStep) {
  // MakeWork leaves the finish at Gloss, so choosing another one shows that the fill and its
  // record follow the session's current finish.
  session.PaintFinish = TPaintFinish::Matte;
  const QByteArray emptyPaint = Digest(*session.PaintLayer), emptyRecord = Digest(*session.PaintRecordLayer);
  const auto reference = FullDab(session, kRed);
  ASSERT_TRUE(FillMarkedBody(session));
  EXPECT_EQ(session.History->Steps(), 1u);
  const uint32_t recorded = PaintRecordValue(kRed, TPaintFinish::Matte);
  int painted = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t* p = session.PaintLayer->Pixel(x, y);
      const uint8_t s = session.SelectionLayer->Pixel(x, y)[3];
      ASSERT_EQ(p[3], s) << x << "," << y << ": coverage is the body's";
      if (s == 0) continue;
      ++painted;
      ASSERT_TRUE(SameRGB(p, reference->Pixel(x, y))) << x << "," << y;
      // The soft column is recorded too, although its coverage of 100 is under half, since nothing
      // was painted there before.
      ASSERT_EQ(Word(session.PaintRecordLayer->Pixel(x, y)), recorded) << x << "," << y;
    }
  // 64 * 48 = 3072 solid pixels and 48 in the soft column make 3120. The count also proves that
  // the checks above did run.
  EXPECT_EQ(painted, 64 * 48 + 48);
  const QByteArray filled = Digest(*session.PaintLayer), filledRecord = Digest(*session.PaintRecordLayer);
  ASSERT_TRUE(HistoryUndo(session));
  EXPECT_EQ(Digest(*session.PaintLayer), emptyPaint);
  EXPECT_EQ(Digest(*session.PaintRecordLayer), emptyRecord);
  ASSERT_TRUE(HistoryRedo(session));
  EXPECT_EQ(Digest(*session.PaintLayer), filled);
  EXPECT_EQ(Digest(*session.PaintRecordLayer), filledRecord);
}

TEST_P(FillBody, KeepsToThePaintAreaWhenLimitedToIt) {
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW / 2; ++x) session.PaintAreaLayer->Pixel(x, y)[3] = 255;
  session.Polygon.PaintLimitedToArea = true;
  ASSERT_TRUE(FillMarkedBody(session));
  for (int y = 8; y < 56; ++y) {
    // A full brush under a full area mask gives 255 * 255 / 256 = 254 in the dab's arithmetic, so
    // the check leaves room for rounding instead of asking for 255.
    EXPECT_GT(session.PaintLayer->Pixel(30, y)[3], 250) << y;
    // Column 48 is the first one outside the area, yet well inside the body, so only the limit can
    // keep it empty.
    EXPECT_EQ(session.PaintLayer->Pixel(kW / 2, y)[3], 0) << y;
    EXPECT_EQ(session.PaintLayer->Pixel(70, y)[3], 0) << y;
    EXPECT_EQ(Word(session.PaintRecordLayer->Pixel(70, y)), 0u) << y;
  }
  // An empty area leaves nothing to paint: no step is kept.
  session.PaintAreaLayer->Fill(0);
  const size_t steps = session.History->Steps();
  EXPECT_FALSE(FillMarkedBody(session));
  EXPECT_EQ(session.History->Steps(), steps);
}

TEST_P(RecolourPaint, TwoToneWorkRecoloursOnlyTheColourAskedInOneUndoStep) {
  ASSERT_TRUE(FillMarkedBody(session));
  SmallDab(session, kBlue, TPaintFinish::Pearl, 40, 20);  // the roof in another colour
  const uint32_t red = PaintRecordValue(kRed, TPaintFinish::Gloss);
  const uint32_t blue = PaintRecordValue(kBlue, TPaintFinish::Pearl);
  ASSERT_EQ(PaintRecordAt(session, 40, 20), blue);
  ASSERT_EQ(PaintRecordAt(session, 70, 50), red);
  EXPECT_EQ(PaintRecordAt(session, 2, 2), std::nullopt) << "unpainted";

  // Digests only tell whether something changed. The comparison below needs the old pixels and the
  // old record one by one.
  TTiledLayer before;
  for (int y = 0; y < kH; ++y) std::memcpy(before.Pixel(0, y), session.PaintLayer->Pixel(0, y), kW * 4);
  TTiledLayer beforeRecord;
  for (int y = 0; y < kH; ++y)
    std::memcpy(beforeRecord.Pixel(0, y), session.PaintRecordLayer->Pixel(0, y), kW * 4);
  const QByteArray twoTone = Digest(*session.PaintLayer), twoToneRecord = Digest(*session.PaintRecordLayer);
  const size_t steps = session.History->Steps();

  // A Ctrl+click on the body takes up its colour and finish (a step of its own); nothing
  // painted there, nothing taken.
  session.PaintColor.Color = kWhite;
  EXPECT_FALSE(TakePaintColorAt(session, 2, 2));
  ASSERT_TRUE(TakePaintColorAt(session, 40, 20));
  EXPECT_EQ(session.PaintColor.Color, kBlue);
  EXPECT_EQ(session.PaintFinish, TPaintFinish::Pearl);
  ASSERT_TRUE(TakePaintColorAt(session, 70, 50));
  EXPECT_EQ(SessionPaintRecordValue(session), red);
  const size_t taken = session.History->Steps();
  EXPECT_GT(taken, steps);

  // The value to look for is saved before the session turns to green, because recolouring searches
  // for the old paint and lays the session's current colour.
  const uint32_t clicked = SessionPaintRecordValue(session);
  session.PaintColor.Color = kGreen;
  session.PaintFinish = TPaintFinish::Satin;
  const auto green = FullDab(session, kGreen);
  ASSERT_TRUE(RecolourSessionPaint(session, StrokesOf(clicked, true)));
  EXPECT_EQ(session.History->Steps(), taken + 1);
  int recoloured = 0, kept = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t* now = session.PaintLayer->Pixel(x, y);
      const uint8_t* was = before.Pixel(x, y);
      ASSERT_EQ(now[3], was[3]) << "coverage kept at " << x << "," << y;
      if (was[3] == 0) continue;
      // The old record decides, as the new one already says green. At the dab's rim, blue under
      // half coverage over red is still recorded as red, so those blended pixels must come out
      // plain green.
      if (Word(beforeRecord.Pixel(x, y)) == blue) {
        ASSERT_TRUE(SameRGB(now, was)) << "the other colour's stroke at " << x << "," << y;
        ++kept;
      } else {
        ASSERT_TRUE(SameRGB(now, green->Pixel(x, y))) << x << "," << y;
        ASSERT_EQ(Word(session.PaintRecordLayer->Pixel(x, y)), PaintRecordValue(kGreen, TPaintFinish::Satin));
        ++recoloured;
      }
    }
  // Neither branch may pass by being empty. The painted work is 3120 pixels in all, shared between
  // the two counts.
  EXPECT_GT(kept, 100);
  EXPECT_GT(recoloured, 2000);

  ASSERT_TRUE(HistoryUndo(session));
  EXPECT_EQ(Digest(*session.PaintLayer), twoTone);
  EXPECT_EQ(Digest(*session.PaintRecordLayer), twoToneRecord);
  ASSERT_TRUE(HistoryRedo(session));

  // "All" takes the other colour's strokes too.
  session.PaintColor.Color = kWhite;
  const auto white = FullDab(session, kWhite);
  ASSERT_TRUE(RecolourSessionPaint(session, TRecolourTarget{true}));
  EXPECT_TRUE(SameRGB(session.PaintLayer->Pixel(40, 20), white->Pixel(40, 20)));
  EXPECT_TRUE(SameRGB(session.PaintLayer->Pixel(70, 50), white->Pixel(70, 50)));
  // A colour nobody painted with changes nothing and keeps no step.
  const size_t afterAll = session.History->Steps();
  EXPECT_FALSE(RecolourSessionPaint(session, StrokesOf(PaintRecordValue(0x123456, TPaintFinish::Chrome), false)));
  EXPECT_EQ(session.History->Steps(), afterAll);
}

TEST_P(RecolourPaint, AProjectKeepsTheRecordTheFinishAndTheOldPaintAndAnOlderOneCountsAsOneColour) {
  ASSERT_TRUE(FillMarkedBody(session));
  SmallDab(session, kBlue, TPaintFinish::Metallic, 40, 20);
  // No stroke was painted with Chrome, so the reopened finish can only come from the project's own
  // setting, not from the record.
  session.PaintFinish = TPaintFinish::Chrome;
  session.SourcePaint = TSourcePaintChoice::Silver;
  const std::array<QString, kLayerCount> names = {"a", "b", "c", "d", "e"};
  const TProject saved = CaptureProject(session);
  TProject older = saved;
  older.PaintRecord = QImage();  // as written before the record existed

  for (const bool withRecord : {true, false}) {
    SCOPED_TRACE(withRecord ? "with the record" : "an older project");
    TProject reopened;
    ASSERT_TRUE(DecodeProject(EncodeProject(withRecord ? saved : older, {}, names), "p.ora", reopened).Key.isEmpty());
    TEditSession other;
    MakeWork(other, GetParam());
    other.PaintRecordLayer->Fill(0xFFFFFFFFu);  // whatever the session held before is replaced
    ApplyProject(other, reopened);
    EXPECT_EQ(other.PaintFinish, TPaintFinish::Chrome);
    EXPECT_EQ(other.SourcePaint, TSourcePaintChoice::Silver);
    EXPECT_EQ(Digest(*other.PaintLayer), Digest(*session.PaintLayer));
    if (withRecord) {
      EXPECT_EQ(Digest(*other.PaintRecordLayer), Digest(*session.PaintRecordLayer));
    } else {
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) ASSERT_EQ(Word(other.PaintRecordLayer->Pixel(x, y)), 0u);
    }
    // Recolouring the colour in use: with the record only its strokes, without it all paint.
    other.PaintColor.Color = kGreen;
    // The reopened session's finish is Chrome, so both this reference and the recolouring use
    // green in Chrome.
    const auto green = FullDab(other, kGreen);
    // The fill was recorded as Gloss, and the target has to name that finish rather than the
    // session's present one.
    ASSERT_TRUE(RecolourSessionPaint(other, StrokesOf(PaintRecordValue(kRed, TPaintFinish::Gloss), true)));
    // The blue dab's centre turns green only when there is no record to tell it from the red.
    EXPECT_EQ(SameRGB(other.PaintLayer->Pixel(40, 20), green->Pixel(40, 20)), !withRecord);
    EXPECT_TRUE(SameRGB(other.PaintLayer->Pixel(70, 50), green->Pixel(70, 50)));
  }
}

INSTANTIATE_TEST_SUITE_P(Models, FillBody, kModels, ModelName);
INSTANTIATE_TEST_SUITE_P(Models, RecolourPaint, kModels, ModelName);

TEST(PaintRecord, FinishNamesAndValuesRoundTrip) {
  for (int i = 0; i < kPaintFinishCount; ++i) {
    const TPaintFinish f = TPaintFinish(i);
    TPaintFinish read = TPaintFinish::Gloss;
    ASSERT_TRUE(PaintFinishFromName(QLatin1String(PaintFinishName(f)), read));
    EXPECT_EQ(read, f);
    // The three bytes of 0xABCDEF all differ, so swapped channels would not survive the round trip
    // unnoticed.
    const uint32_t v = PaintRecordValue(0xABCDEF, f);
    EXPECT_TRUE(PaintRecorded(v));
    EXPECT_EQ(RecordedFinish(v), f);
    EXPECT_EQ(RecordedColor(v), 0xABCDEFu);
  }
  TPaintFinish read = TPaintFinish::Matte;
  EXPECT_FALSE(PaintFinishFromName(QStringLiteral("velvet"), read));
  // An unknown name must leave the caller's value as it was.
  EXPECT_EQ(read, TPaintFinish::Matte);
  // Colour bits alone, even white, do not make a record while the top byte is 0.
  EXPECT_FALSE(PaintRecorded(0x00FFFFFF));
}

// The brush records where it lays half coverage or more, or paints where nothing was: checked on
// a soft dab over half-painted work, cut by the layer's edge, with and without the paint area.
TEST(PaintRecord, ADabRecordsWhereItCoversHalfOrPaintsAfresh) {
  TTiledLayer photo, area, paint, record;
  std::mt19937 rng(3);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) {
      // About half the pixels start unpainted, so both ways of being recorded occur. The fixed
      // seed repeats the same work on every run.
      paint.Pixel(x, y)[3] = (rng() & 1) ? uint8_t(rng()) : 0;
      area.Pixel(x, y)[3] = uint8_t(rng());
    }
  TBrush brush;
  brush.Width = brush.Height = 128;
  GenerateBrush(brush, 50, 40);
  for (const bool limited : {false, true}) {
    SCOPED_TRACE(limited ? "limited" : "free");
    // This value marks untouched pixels and is laid again for each pass, so records from the first
    // cannot pass for the second's.
    record.Fill(0x01020304);
    const TStampLayers layers{paint, photo, area, limited};
    const int left = -37, top = 13;  // the left columns fall outside the layer
    RecordPaintDab(layers, record, brush, left, top, 0x05AABBCC);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x) {
        const int i = x - left, j = y - top;
        int b = i >= 0 && j >= 0 && i < 128 && j < 128 ? brush.Data[size_t(j) * 128 + i] : 0;
        // The limit applies before the half test: full brush under area 128 gives 128 * 255 >> 8 =
        // 127 and falls short, while area 129 gives 128 and is recorded over old paint.
        if (limited) b = (area.Pixel(x, y)[3] * b) >> 8;
        const bool takes = b >= 128 || (b > 0 && paint.Pixel(x, y)[3] == 0);
        ASSERT_EQ(Word(record.Pixel(x, y)), takes ? 0x05AABBCCu : 0x01020304u) << x << "," << y;
      }
  }
}

// A colour taken up from the paint shows in the chooser as itself: its markers' square pixel
// comes within a step of the chooser's grid.
TEST(PaintRecord, ATakenColourShowsInTheChooserAsItself) {
  for (const uint32_t color : {kRed, kBlue, kGreen, kWhite, 0x000000u, 0x808080u, 0x10A0F0u}) {
    const ColorSettings s = ColorSettingsOf(color);
    // The colour itself must come back exactly. Only the pixel found through the markers, which
    // stand on whole grid positions, is allowed the difference of 6 per channel below.
    EXPECT_EQ(s.Color, color);
    const uint32_t shown = ColorSquarePixel(s.Hue, s.SquareMarkerLeft + kSquareMarkerOffset,
                                            s.SquareMarkerTop + kSquareMarkerOffset);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(int((shown >> (8 * c)) & 0xFF), int((color >> (8 * c)) & 0xFF), 6) << std::hex << color;
  }
}

}  // namespace
