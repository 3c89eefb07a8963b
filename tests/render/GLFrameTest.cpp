#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "Frame.h"
#include "GLFuncs.h"

namespace {

using Layer = TTiledLayer;

void FillBox(Layer& l, int x0, int y0, int x1, int y1, uint32_t value) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) std::memcpy(l.Pixel(x, y), &value, 4);
}

struct Rgb {
  int r, g, b;
};

// A panel the size of the editor's, with five layers made on its context.
class GLFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    panel_ = std::make_unique<TGLPanel>();
    panel_->setFixedSize(TViewState::kPanelWidth, TViewState::kPanelHeight);
    int readyCalls = 0;
    panel_->OnGLReady = [&] {
      ++readyCalls;
      init_ = InitGL(panel_.get(), TViewState::kPanelWidth, TViewState::kPanelHeight);
    };
    panel_->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel_->GLReady(); }, 10000));
    ASSERT_EQ(readyCalls, 1);
    ASSERT_EQ(init_, 0);
    ASSERT_TRUE(MakeCurrentGL());
    SetClearColor(0.5f, 1.0f, 0.5f, 1.0f);
    for (auto& l : layers_) {
      l = std::make_unique<Layer>();
      l->Create(&sink_);
    }
    QImage grey(512, 512, QImage::Format_RGB888);
    grey.fill(QColor(40, 40, 40));
    for (auto& t : inputs_.BackgroundTextures) t = TextureFromGraphic(grey, true);
    QImage white(4, 4, QImage::Format_RGB888);
    white.fill(Qt::white);
    whiteTexture_ = TextureFromGraphic(white, false);

    // A red photo filling the panel at scale 1; the body is marked at x 100..300, y 100..300,
    // paint covers x 200..400, the tint x 500..600, all at y 100..300.
    QImage photo(847, 601, QImage::Format_RGB888);
    photo.fill(QColor(200, 0, 0));
    Photo().LoadFromBitmap(photo);
    Selection().Fill(0x0000FFFFu);
    FillBox(Selection(), 100, 100, 300, 300, 0xFF00FFFFu);
    Photo().InvertAlphaFrom(Selection());
    FillBox(Paint(), 200, 100, 400, 300, 0xFFC80000u);  // blue 200
    Tint().Fill(0x0000C800u);                           // green 200 without coverage
    FillBox(Tint(), 500, 100, 600, 300, 0xFF00C800u);
    for (auto& l : layers_) l->UploadTiles(false);
    FitPhoto(view_, 847, 601);

    inputs_.PhotoLayer = &Photo();
    inputs_.SelectionLayer = &Selection();
    inputs_.TintLayer = &Tint();
    inputs_.PaintAreaLayer = layers_[3].get();
    inputs_.PaintLayer = &Paint();
    inputs_.View = &view_;
    inputs_.TintOpacity = 0.5f;
    inputs_.TimeMs = 0;  // pulses at their middle value
    // A sticker outside the body, at x 420..480.
    inputs_.DrawElements = [this](int category) {
      calls_.push_back(category);
      if (category == 1)
        DrawTexturedQuad(whiteTexture_, 420, 100, 60, 200, 1, 1, 255, 255, 255, 255);
    };
    inputs_.DrawMarks = [this] { calls_.push_back(-1); };
  }

  void TearDown() override { ReleaseGL(); }

  // Composes a frame and reads it back from the panel's framebuffer (origin bottom-left).
  void Compose(const char* tool) {
    calls_.clear();
    inputs_.ShowSelection = std::strcmp(tool, "ZAZNACZANIE") == 0;
    inputs_.ShowPaintArea = std::strcmp(tool, "LAKIEROWANIE") == 0;
    ASSERT_TRUE(MakeCurrentGL());
    ComposeFrame(inputs_);
    ASSERT_TRUE(MakeCurrentGL());
    pixels_.assign(847 * 601 * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 847, 601, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
  }

  Rgb At(int x, int y) const {
    const uint8_t* p = &pixels_[((600 - y) * 847 + x) * 4];
    return {p[0], p[1], p[2]};
  }

  void ExpectNear(int x, int y, Rgb want) const {
    const Rgb got = At(x, y);
    EXPECT_NEAR(got.r, want.r, 2) << "at " << x << "," << y;
    EXPECT_NEAR(got.g, want.g, 2) << "at " << x << "," << y;
    EXPECT_NEAR(got.b, want.b, 2) << "at " << x << "," << y;
  }

  Layer& Photo() { return *layers_[0]; }
  Layer& Selection() { return *layers_[1]; }
  Layer& Tint() { return *layers_[2]; }
  Layer& Paint() { return *layers_[4]; }

  std::unique_ptr<TGLPanel> panel_;
  TGLTileSink sink_;
  std::array<std::unique_ptr<Layer>, 5> layers_;
  TViewState view_;
  TFrameInputs inputs_;
  uint32_t whiteTexture_ = 0;
  int init_ = -1;
  std::vector<int> calls_;
  std::vector<uint8_t> pixels_;
};

const Rgb kRed{200, 0, 0}, kBlue{0, 0, 200}, kWhite{255, 255, 255};
const Rgb kTinted{100, 100, 0};  // green at 128 over red

TEST_F(GLFrame, PaintShowsOnlyInsideTheBodyAndTintComesOver) {
  // Paint also on a tile that the photo covers completely (column 2, row 1).
  FillBox(Paint(), 600, 400, 700, 450, 0xFFC80000u);
  ASSERT_TRUE(MakeCurrentGL());
  Paint().UploadTiles(false);
  ASSERT_TRUE(Photo().Opaque[2 * 8 + 1]);
  ASSERT_FALSE(Photo().Opaque[1 * 8 + 0]);
  for (bool elements : {true, false}) {
    SCOPED_TRACE(elements ? "with elements" : "without elements, opaque tiles skipped");
    inputs_.ElementsBetweenPasses = elements;
    Compose("LAKIEROWANIE");
    ExpectNear(150, 150, kRed);   // body, no paint: the photo's second pass lets the first show
    ExpectNear(250, 150, kBlue);  // body and paint
    ExpectNear(350, 150, kRed);   // paint outside the body is hidden
    ExpectNear(650, 420, kRed);
    ExpectNear(450, 150, kRed);  // so is the sticker
    ExpectNear(550, 150, kTinted);
    ExpectNear(700, 500, kRed);
    EXPECT_EQ(calls_, (std::vector<int>{1, 3, 0, 2, -1}));
  }
}

TEST_F(GLFrame, SelectionModeShowsThePulsingSelectionButNoPaint) {
  Compose("ZAZNACZANIE");
  // Selection (yellow) at alpha 80 over the red photo.
  const int a = PulseAlpha(80, 0);
  ExpectNear(150, 150, {200 + (255 - 200) * a / 255, 255 * a / 255, 0});
  ExpectNear(250, 150, {200 + (255 - 200) * a / 255, 255 * a / 255, 0});
  ExpectNear(350, 150, kRed);
  ExpectNear(450, 150, kWhite);  // stickers are not limited to the body while it is marked
  ExpectNear(550, 150, kTinted);
}

TEST_F(GLFrame, OtherModesDrawTheStandardStack) {
  Compose("ZDJECIE");
  ExpectNear(150, 150, kRed);  // no selection overlay
  ExpectNear(250, 150, kBlue);
  ExpectNear(350, 150, kRed);
}

TEST_F(GLFrame, SmallPhotoIsCentredOnTheBackgroundAndBrushDirtIsUploaded) {
  QImage small(300, 200, QImage::Format_RGB888);
  small.fill(QColor(0, 0, 250));
  ASSERT_TRUE(MakeCurrentGL());
  Photo().LoadFromBitmap(small);
  Selection().Fill(0);
  FillBox(Selection(), 0, 0, 20, 20, 0xFF000000u);  // the body, where paint may show
  Photo().InvertAlphaFrom(Selection());
  Photo().UploadTiles(false);
  Paint().Fill(0);
  Paint().UploadTiles(false);
  FitPhoto(view_, 300, 200);
  // A dab on the paint layer reaches the screen through its dirty tile alone.
  FillBox(Paint(), 0, 0, 10, 10, 0xFF00FF00u);
  Paint().MarkTileDirty(0, 0);
  Compose("ZDJECIE");
  const int left = (847 - 300) / 2, top = (601 - 200) / 2;
  ExpectNear(left + 5, top + 5, {0, 255, 0});
  ExpectNear(left + 150, top + 100, {0, 0, 250});
  ExpectNear(left - 3, top + 100, {40, 40, 40});
  ExpectNear(left + 150, top + 203, {40, 40, 40});
}

// A tile of zeros is held small on the GPU: drawn without blending it must still show black, and
// it must show its content again once something is drawn into it.
TEST_F(GLFrame, APhotoTileClearedToZerosDrawsBlackAndTakesContentAgain) {
  for (const uint32_t fill : {0u, 0xFF00C800u}) {
    SCOPED_TRACE(fill);
    FillBox(Photo(), 0, 0, 256, 256, fill);
    Photo().MarkTileDirty(0, 0);
    ASSERT_TRUE(MakeCurrentGL());
    Photo().UploadTiles(true);
    Compose("ZDJECIE");
    ExpectNear(50, 50, fill ? Rgb{0, 200, 0} : Rgb{0, 0, 0});
    ExpectNear(300, 50, kRed);
  }
}

TEST_F(GLFrame, TexturesKeepTheirRowOrderAndMasksInvertBlue) {
  ASSERT_TRUE(MakeCurrentGL());
  QImage opaque(2, 2, QImage::Format_RGB888);
  opaque.setPixel(0, 0, qRgb(10, 20, 30));
  opaque.setPixel(1, 1, qRgb(1, 2, 3));
  QImage alpha(2, 2, QImage::Format_ARGB32);
  alpha.fill(qRgba(0, 0, 0, 0));
  alpha.setPixel(0, 0, qRgba(50, 60, 70, 80));
  QImage text(3, 1, QImage::Format_RGB888);
  text.setPixel(0, 0, qRgb(255, 255, 255));
  text.setPixel(1, 0, qRgb(0, 0, 0));
  auto texels = [](uint32_t texture, GLenum format, int n) {
    std::vector<uint8_t> out(n);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, out.data());
    return out;
  };
  const auto o = texels(TextureFromGraphic(opaque, false), GL_RGB, 12);
  EXPECT_EQ((std::vector<uint8_t>(o.begin(), o.begin() + 3)), (std::vector<uint8_t>{10, 20, 30}));
  const auto a = texels(TextureFromGraphic(alpha, false), GL_RGBA, 16);
  EXPECT_EQ((std::vector<uint8_t>(a.begin() + 8, a.begin() + 12)),
            (std::vector<uint8_t>{50, 60, 70, 80}));  // the first line is texture row 1
  const auto m = texels(MaskTextureFromBitmap(text, false), GL_RGBA, 12);
  EXPECT_EQ(m[3], 0);
  EXPECT_EQ(m[7], 255);
  EXPECT_EQ(m[4], 255);
}

}  // namespace

// A tile of one colour goes to the driver as a single texel of that colour and draws exactly as
// the full tile would: compared with a layer of the same colour whose every tile differs in one
// corner pixel (so its tiles go up whole), every other pixel of the frame is the same.
TEST_F(GLFrame, OneColourTilesAreOneTexelAndDrawAsWholeTiles) {
  struct Case {
    const char* name;
    uint32_t colour;
  } cases[] = {{"opaque", 0xFF3070C0u},
               {"half covered", 0x80C05020u},
               {"colour without coverage", 0x0000C800u},
               {"zero", 0}};
  const auto frameOf = [this](const Layer& layer, bool blended) {
    EXPECT_TRUE(MakeCurrentGL());
    ClearFrame();
    DrawLayer(layer, 200, view_, blended, nullptr);
    std::vector<uint8_t> pixels(847 * 601 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 847, 601, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  };
  const auto widthOf = [](uint32_t texture) {
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    return width;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(MakeCurrentGL());
    Layer one, speckled;
    one.Create(&sink_);
    speckled.Create(&sink_);
    one.Fill(c.colour);
    speckled.Fill(c.colour);
    for (int r = 0; r < 8; ++r)
      for (int col = 0; col < 8; ++col)
        FillBox(speckled, col * 256 + 255, r * 256 + 255, col * 256 + 256, r * 256 + 256,
                c.colour ^ 0x00010101u);  // the same coverage: drawn or skipped alike
    one.UploadTiles(false);
    speckled.UploadTiles(false);
    EXPECT_EQ(widthOf(one.Textures[0]), 1);
    EXPECT_EQ(widthOf(one.Textures[1 * 8 + 1]), 1);
    EXPECT_EQ(widthOf(speckled.Textures[1 * 8 + 1]), 256);
    for (bool blended : {false, true}) {
      SCOPED_TRACE(blended ? "blended" : "not blended");
      const std::vector<uint8_t> a = frameOf(one, blended), b = frameOf(speckled, blended);
      int differing = 0;
      for (int y = 0; y < 601; ++y)
        for (int x = 0; x < 847; ++x) {
          const int photoY = 600 - y;  // read back bottom-up; the photo fills the panel at 1:1
          if (x % 256 >= 254 && photoY % 256 >= 254) continue;  // the corner pixel and its edge
          const size_t i = (size_t(y) * 847 + x) * 4;
          differing += std::memcmp(&a[i], &b[i], 4) != 0;
        }
      EXPECT_EQ(differing, 0);
    }
  }
}
