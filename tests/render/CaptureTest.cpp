#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "Capture.h"
#include "EditRecords.h"
#include "EditSession.h"
#include "ElementLight.h"
#include "ElementLightDraw.h"
#include "Frame.h"
#include "GLFuncs.h"

namespace {

using Layer = TTiledLayer;

void FillBox(Layer& l, int x0, int y0, int x1, int y1, uint32_t value) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) std::memcpy(l.Pixel(x, y), &value, 4);
}

QuadCorners Box(float x0, float y0, float x1, float y1) {
  QuadCorners q;
  q.c[0] = {x0, y0, 0, 0};
  q.c[1] = {x1, y0, 1, 0};
  q.c[2] = {x1, y1, 1, 1};
  q.c[3] = {x0, y1, 0, 1};
  return q;
}

// A 600x400 photo on an editor-sized panel: the body marked at x 100..300, y 100..300, paint at
// x 200..400, tint at x 450..550, and two rims (drawn after the tint, so never hidden) that cross
// the photo's left and bottom-right edges. The marks and a polygon line are set up too; neither
// belongs in the finished picture.
class Capture : public ::testing::Test {
 protected:
  static constexpr int kW = 600, kH = 400;

  void SetUp() override {
    panel_ = std::make_unique<TGLPanel>();
    panel_->setFixedSize(TViewState::kPanelWidth, TViewState::kPanelHeight);
    panel_->OnGLReady = [&] {
      InitGL(panel_.get(), TViewState::kPanelWidth, TViewState::kPanelHeight);
    };
    panel_->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel_->GLReady(); }, 10000));
    ASSERT_TRUE(MakeCurrentGL());
    for (auto& l : layers_) {
      l = std::make_unique<Layer>();
      l->Create(&sink_);
    }
    QImage back(512, 512, QImage::Format_RGB888);
    back.fill(QColor(40, 40, 40));
    for (auto& t : in_.BackgroundTextures) t = TextureFromGraphic(back, true);
    QImage cyan(4, 4, QImage::Format_RGB888);
    cyan.fill(QColor(0, 255, 255));
    cyan_ = TextureFromGraphic(cyan, false);
    QImage white(4, 4, QImage::Format_RGB888);
    white.fill(Qt::white);
    white_ = TextureFromGraphic(white, false);

    photo_ = QImage(kW, kH, QImage::Format_RGB888);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) photo_.setPixel(x, y, qRgb(x % 256, y % 256, 77));
    layers_[0]->LoadFromBitmap(photo_);
    FillBox(*layers_[1], 100, 100, 300, 300, 0xFF00FFFFu);
    layers_[0]->InvertAlphaFrom(*layers_[1]);
    FillBox(*layers_[4], 200, 100, 400, 300, 0xFFC80000u);  // blue 200
    layers_[2]->Fill(0x0000C800u);                          // green 200 without coverage
    FillBox(*layers_[2], 450, 100, 550, 300, 0xFF00C800u);
    for (auto& l : layers_) l->UploadTiles(false);
    FitPhoto(view_, kW, kH);

    in_.PhotoLayer = layers_[0].get();
    in_.SelectionLayer = layers_[1].get();
    in_.TintLayer = layers_[2].get();
    in_.PaintAreaLayer = layers_[3].get();
    in_.PaintLayer = layers_[4].get();
    in_.View = &view_;
    in_.TintOpacity = 0.5f;
    in_.DrawElements = [this](int category) {
      if (category != 0) return;
      // Elements place themselves from the view, as the element pass does.
      glPushMatrix();
      glLoadIdentity();
      const float dx = view_.CentreX - view_.ScrollX, dy = view_.CentreY - view_.ScrollY;
      for (const QuadCorners& q : {Box(-50, 320, 50, 380), Box(570, 370, 630, 430)})
        DrawTexturedCorners(cyan_, q, view_.ViewScale, dx, dy, view_.ViewWidth,
                            view_.ViewHeight, 255, 255, 255, 255);
      glPopMatrix();
    };
    in_.DrawMarks = [this] {
      DrawTexturedQuad(white_, -1000, -1000, 5000, 5000, 1, 1, 255, 255, 255, 255);
    };
    line_ = {QPoint(0, 0), QPoint(10, 10), QPoint(590, 390), QPoint(10, 390)};
    in_.PolygonPoints = line_.data();
    in_.PolygonCount = 2;
    in_.PolygonIdle = false;
  }

  void TearDown() override { ReleaseGL(); }

  // The oracle: one frame at scale 1 with the photo at the panel's corner, no marks or line,
  // read back from the panel's framebuffer.
  QImage PanelFrameAtOneToOne() {
    TFrameInputs clean = in_;
    clean.DrawMarks = nullptr;
    clean.PolygonPoints = nullptr;
    clean.CaptureRunning = true;  // flush only: the context stays current for the read
    const TViewState kept = view_;
    view_.ViewScale = 1;
    view_.ScrollRangeX = view_.ScrollRangeY = 1;
    view_.ScrollX = view_.ScrollY = 0;
    EXPECT_TRUE(MakeCurrentGL());
    ComposeFrame(clean);
    view_ = kept;
    return ReadPanel().copy(0, 0, kW, kH);
  }

  // The panel's framebuffer as it is, top row first.
  static QImage ReadPanel() {
    EXPECT_TRUE(MakeCurrentGL());
    const int w = TViewState::kPanelWidth, h = TViewState::kPanelHeight;
    QImage out(w, h, QImage::Format_RGB888);
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = &rgba[(size_t(h - 1 - y) * w + x) * 4];
        out.setPixel(x, y, qRgb(p[0], p[1], p[2]));
      }
    return out;
  }

  std::unique_ptr<TGLPanel> panel_;
  TGLTileSink sink_;
  std::array<std::unique_ptr<Layer>, 5> layers_;
  TViewState view_;
  TFrameInputs in_;
  QImage photo_;
  std::vector<QPoint> line_;
  uint32_t cyan_ = 0, white_ = 0;
};

void ExpectNear(const QImage& img, int x, int y, QRgb want) {
  const QRgb got = img.pixel(x, y);
  EXPECT_NEAR(qRed(got), qRed(want), 2) << "at " << x << "," << y;
  EXPECT_NEAR(qGreen(got), qGreen(want), 2) << "at " << x << "," << y;
  EXPECT_NEAR(qBlue(got), qBlue(want), 2) << "at " << x << "," << y;
}

TEST_F(Capture, EqualsTheFrameAtOneToOneWithElementsCutAtTheEdges) {
  const QImage oracle = PanelFrameAtOneToOne();
  for (int tile : {0, 97}) {
    SCOPED_TRACE(tile ? "in tiles of 97" : "in one pass");
    const QImage picture = CaptureComposition(in_, tile);
    ASSERT_EQ(picture.format(), QImage::Format_RGB888);
    ASSERT_EQ(picture.size(), QSize(kW, kH));
    EXPECT_TRUE(picture == oracle);

    ExpectNear(picture, 0, 0, photo_.pixel(0, 0));  // nothing around the photo
    ExpectNear(picture, 150, 150, photo_.pixel(150, 150));  // body without paint
    ExpectNear(picture, 250, 150, qRgb(0, 0, 200));         // body and paint
    ExpectNear(picture, 350, 150, photo_.pixel(350, 150));  // paint outside the body is hidden
    ExpectNear(picture, 500, 150, qRgb(122, 175, 38));      // green at 128 over (244, 150, 77)
    // The rims crossing the edges keep their inside parts.
    ExpectNear(picture, 0, 320, qRgb(0, 255, 255));
    ExpectNear(picture, 49, 379, qRgb(0, 255, 255));
    ExpectNear(picture, 50, 350, photo_.pixel(50, 350));
    ExpectNear(picture, 599, 399, qRgb(0, 255, 255));
    ExpectNear(picture, 570, 370, qRgb(0, 255, 255));
    ExpectNear(picture, 569, 399, photo_.pixel(569, 399));
  }
}

// Elements in the photo's light: the capture shows what the frame shows, and both show the light
// the map gives; their lit pictures are made once and freed when the elements go.
TEST_F(Capture, EqualsTheFrameWithElementsInThePhotosLight) {
  auto element = [](int category, QuadCorners corners, uint32_t texture, uint32_t colour) {
    TPlacedElement e;
    e.Present = 1;
    e.Category = category;
    e.Texture = e.GrayTexture = texture;
    e.Color.Color = colour;
    e.Corners = corners;
    return e;
  };
  // A sticker over the photo's ramps and a rim crossing the left edge.
  std::vector<TPlacedElement> elements = {element(1, Box(320, 20, 470, 90), white_, 0xE05030),
                                          element(0, Box(-40, 200, 160, 330), cyan_, 0xFFFFFF)};
  for (TPlacedElement& e : elements) e.Light = AnalyseElementLight(*layers_[0], kW, kH, e);
  TElementLightGL light;
  in_.DrawElements = [&](int category) {
    if (category != 0) return;
    glPushMatrix();
    glLoadIdentity();
    for (const TPlacedElement& e : elements) EXPECT_TRUE(light.Draw(e, view_));
    glPopMatrix();
  };
  const QImage oracle = PanelFrameAtOneToOne();
  for (int tile : {0, 97}) {
    SCOPED_TRACE(tile ? "in tiles of 97" : "in one pass");
    EXPECT_TRUE(CaptureComposition(in_, tile) == oracle);
  }
  const uint8_t cyan[3] = {0, 255, 255}, blue[3] = {0x30, 0x50, 0xE0};
  struct Probe {
    int x, y;
    const TPlacedElement& e;
    const uint8_t* own;
  };
  const Probe probes[] = {{330, 30, elements[0], blue}, {460, 80, elements[0], blue},
                          {395, 55, elements[0], blue}, {5, 265, elements[1], cyan},
                          {150, 320, elements[1], cyan}, {60, 265, elements[1], cyan}};
  // The rim's probes lie inside its circle, away from the darkening where it meets the tyre, or
  // outside it.
  bool changed = false;
  for (const Probe& p : probes) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    // The pixel centre's place in the map: upright boxes map linearly.
    const QuadCorners& q = p.e.Corners;
    const double u = (p.x + 0.5 - q.c[0].x) / (q.c[1].x - q.c[0].x);
    const double v = (p.y + 0.5 - q.c[0].y) / (q.c[3].y - q.c[0].y);
    uint8_t texel[3], want[3];
    SampleLightMap(*p.e.Light, u, v, texel);
    LitElementColor(*p.e.Light, texel, p.own, want);
    ExpectNear(oracle, p.x, p.y, qRgb(want[0], want[1], want[2]));
    changed = changed || want[0] != p.own[0] || want[1] != p.own[1] || want[2] != p.own[2];
  }
  EXPECT_TRUE(changed) << "the photo's light shows";

  EXPECT_EQ(light.Count(), 2u) << "one lit picture for each element, however often drawn";
  TEditSession session;
  session.Elements = elements;
  session.LastElementIndex = 1;
  session.Elements[1].Present = 0;
  light.Collect(session);
  EXPECT_EQ(light.Count(), 1u) << "the deleted rim's picture is freed";
  session.Elements[0].Light = AnalyseElementLight(*layers_[0], kW, kH, session.Elements[0]);
  light.Collect(session);
  EXPECT_EQ(light.Count(), 0u) << "a sticker measured anew is lit anew";
}

TEST_F(Capture, LeavesTheViewAndTheScreenAsTheyWere) {
  const QImage shown = PanelFrameAtOneToOne();
  view_.ViewScale = 0.73f;
  view_.ScrollBarX.SetMax(40);
  view_.ScrollBarX.SetPosition(13);
  view_.ScrollRangeX = 40;
  view_.ScrollY = 7;
  view_.CentreX = 5.5f;
  view_.CentreY = 3.25f;
  const TViewState before = view_;
  ASSERT_FALSE(CaptureComposition(in_).isNull());

  EXPECT_EQ(view_.ViewScale, before.ViewScale);
  EXPECT_EQ(view_.ScrollX, before.ScrollX);
  EXPECT_EQ(view_.ScrollY, before.ScrollY);
  EXPECT_EQ(view_.ScrollRangeX, before.ScrollRangeX);
  EXPECT_EQ(view_.ScrollRangeY, before.ScrollRangeY);
  EXPECT_EQ(view_.ScrollBarX.Position(), 13);
  EXPECT_EQ(view_.CentreX, before.CentreX);
  EXPECT_EQ(view_.CentreY, before.CentreY);
  EXPECT_EQ(view_.ViewWidth, before.ViewWidth);
  EXPECT_EQ(view_.ViewHeight, before.ViewHeight);
  // The panel still holds its last frame, and the next frame draws exactly as before: the
  // panel's framebuffer, viewport and projection are back.
  EXPECT_TRUE(ReadPanel().copy(0, 0, kW, kH) == shown);
  EXPECT_TRUE(PanelFrameAtOneToOne() == shown);
}

TEST_F(Capture, NothingWithoutAPhoto) {
  view_.PhotoWidth = 0;
  const QImage shown = ReadPanel();
  EXPECT_TRUE(CaptureComposition(in_).isNull());
  EXPECT_EQ(view_.PhotoWidth, 0);
  EXPECT_TRUE(ReadPanel() == shown);
}

// A sticker's edges at several zooms, drawn plainly and in the photo's light: the light never
// blurs them (the edge's 10-90% width within a pixel of the plain drawing's) and a thin line
// across the sticker stays continuous however small it is drawn.
class ElementEdges : public Capture {};

TEST_F(ElementEdges, ALitStickersEdgesAreAsSharpAsThePlainOnesAtEveryZoom) {
  // Light grey left of the middle, dark right of it, and a dark line 3 texels thick across
  // the light half.
  QImage picture(512, 512, QImage::Format_RGBA8888);
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      const bool line = x < 259 && y >= 300 && y < 303;
      picture.setPixel(x, y, x < 259 && !line ? qRgba(220, 220, 220, 255) : qRgba(30, 30, 30, 255));
    }
  const uint32_t texture = TextureFromGraphic(picture, true);
  TPlacedElement e;
  e.Present = 1;
  e.Category = CategoryStickers;
  e.Texture = e.GrayTexture = texture;
  e.Color.Color = 0xFFFFFF;
  // Off the pixel grid, so the edge falls within a pixel at every zoom.
  e.Corners = Box(20.37f, 20, 420.37f, 380);
  // A flat photo under it: the light changes nothing but how the picture is sampled.
  TTiledLayer flat;
  flat.Width = kW, flat.Height = kH;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) std::memcpy(flat.Pixel(x, y), "\x80\x80\x80\xff", 4);
  e.Light = AnalyseElementLight(flat, kW, kH, e);
  TElementLightGL light;

  auto draw = [&](bool lit, float scale) {
    EXPECT_TRUE(MakeCurrentGL());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    TViewState view = view_;
    view.ViewScale = scale;
    view.ScrollX = view.ScrollY = 0;
    view.CentreX = view.CentreY = 0;
    glPushMatrix();
    glLoadIdentity();
    if (lit) {
      EXPECT_TRUE(light.Draw(e, view));
    } else {
      const TPointF origin = PhotoOriginOnPanel(view);
      DrawTexturedCorners(texture, e.Corners, view.ViewScale, origin.x, origin.y,
                          view.ViewWidth, view.ViewHeight, 255, 255, 255, 255);
    }
    glPopMatrix();
    glFinish();
    return ReadPanel();
  };
  // The width of the step from light to dark along a row: how many panel pixels lie between
  // 10% and 90% of the way (none for a hard step, one when it falls within a pixel).
  auto edgeWidth = [](const QImage& shot, int row, int from, int to) {
    const double high = qGray(shot.pixel(from, row)), low = qGray(shot.pixel(to, row));
    int between = 0;
    for (int x = from; x <= to; ++x) {
      const double share = (high - qGray(shot.pixel(x, row))) / std::max(high - low, 1.0);
      between += share > 0.1 && share < 0.9;
    }
    return double(between);
  };
  for (float scale : {1.0f, 0.6f, 0.35f, 0.2f}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    const QImage plain = draw(false, scale), lit = draw(true, scale);
    // The middle of the picture, a quarter of the way up (clear of the line).
    const int row = int((20 + 0.25f * 360) * scale);
    const int middle = int((20.37f + 259 * 400.0f / 512) * scale);
    const int reach = std::max(4, int(40 * scale));
    const double plainWidth = edgeWidth(plain, row, middle - reach, middle + reach);
    const double litWidth = edgeWidth(lit, row, middle - reach, middle + reach);
    EXPECT_LE(litWidth, plainWidth + 1) << "plain " << plainWidth;
    std::printf("scale %.2f: edge width plain %.0f, lit %.0f px\n", scale, plainWidth, litWidth);
    // The line: on every column across the light half it darkens the picture clearly.
    const double lineY = (20 + (1 - 301.5 / 512) * 360) * scale;
    for (int x = int(30 * scale) + 1; x < int(200 * scale) - 1; ++x) {
      int darkest = 255;
      for (int y = int(lineY) - 3; y <= int(lineY) + 3; ++y)
        darkest = std::min(darkest, qGray(lit.pixel(x, y)));
      const int around = qGray(lit.pixel(x, int(lineY) - 8 - int(10 * scale)));
      EXPECT_LT(darkest, around - 25) << "the line breaks at column " << x;
    }
  }
}

}  // namespace
