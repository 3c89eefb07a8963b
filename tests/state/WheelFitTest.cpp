// The one-click rim fit: the rim ellipse found on drawn wheels (tilted, narrowed, with bright
// letters on the tyre and the arch's shadow over it, clicked at the hub or off it), and on the
// sample photos' ray-traced wheels against their rim masks; clicks off any wheel; the fit as a
// pointer tool (one step of the history, nothing placed off a wheel).

#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "EditSession.h"
#include "EditorEnv.h"
#include "Elements.h"
#include "History.h"
#include "Modes.h"
#include "PointerTools.h"
#include "ProjectFile.h"
#include "ToolPanel.h"
#include "TiledLayer.h"
#include "WheelFit.h"

namespace {

struct TDrawnWheel {
  double cx, cy, a, b, angleDegrees;
  bool letters = false;  // bright sidewall lettering on the tyre
  bool arch = false;     // the wheel arch's dark shadow over the top of the tyre
};

// Where (x, y) lies against the ellipse: its elliptic radius (1 on the rim's edge) and angle.
void EllipticPolar(const TWheelEllipse& e, double x, double y, double& radius, double& angle) {
  const double c = std::cos(e.Angle), s = std::sin(e.Angle);
  const double u = ((x - e.CentreX) * c + (y - e.CentreY) * s) / e.A;
  const double v = (-(x - e.CentreX) * s + (y - e.CentreY) * c) / e.B;
  radius = std::hypot(u, v);
  angle = std::atan2(v, u);
}

TWheelEllipse Truth(const TDrawnWheel& w) { return {w.cx, w.cy, w.a, w.b, w.angleDegrees * M_PI / 180}; }

// The grey of a photo point: a car side with the wheel, four samples a pixel.
uint8_t WheelGrey(const TDrawnWheel& w, double x, double y) {
  const TWheelEllipse e = Truth(w);
  double r = 0, angle = 0;
  EllipticPolar(e, x, y, r, angle);
  double grey = 150 + 0.03 * (x - w.cx);  // the body panel, lit a little unevenly
  if (w.arch && y < w.cy && r < 1.9) grey = 28;
  if (r < 1.5) {
    grey = 34;  // tyre
    // Letters: short bright strokes round the sidewall.
    if (w.letters && r > 1.12 && r < 1.32) {
      const double turns = (angle + M_PI) / (2 * M_PI) * 36;
      if (turns - std::floor(turns) < 0.35) grey = 185;
    }
  }
  if (r < 1) {
    grey = 200;  // rim
    // Five openings between the spokes, dark, with the brake behind.
    const double sector = (angle + M_PI) / (2 * M_PI) * 5;
    if (r > 0.3 && r < 0.88 && sector - std::floor(sector) > 0.25) grey = 45;
    if (r < 0.16) grey = 225;  // cap
  }
  return uint8_t(std::clamp(grey, 0.0, 255.0));
}

void DrawWheel(TTiledLayer& layer, int width, int height, const TDrawnWheel& w) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int sum = 0;
      for (double oy : {0.25, 0.75})
        for (double ox : {0.25, 0.75}) sum += WheelGrey(w, x + ox - 0.5, y + oy - 0.5);
      uint8_t* p = layer.Pixel(x, y);
      p[0] = p[1] = p[2] = uint8_t(sum / 4);
      p[3] = 255;
    }
}

// The quad of a square rim picture (texture 0 ... 1 both ways).
QuadCorners PictureSquare() {
  QuadCorners q;
  q.c[0] = {0, 0, 0, 0};
  q.c[1] = {0, 0, 1, 0};
  q.c[2] = {0, 0, 1, 1};
  q.c[3] = {0, 0, 0, 1};
  return q;
}

// The fit's worst corner against the true ellipse's, as a share of the rim's diameter (its
// major axis).
double CornerError(const TWheelEllipse& fitted, const TWheelEllipse& truth) {
  const QuadCorners a = QuadOnEllipse(PictureSquare(), fitted), b = QuadOnEllipse(PictureSquare(), truth);
  double worst = 0;
  for (int k = 0; k < 4; ++k) worst = std::max(worst, double(std::hypot(a.c[k].x - b.c[k].x, a.c[k].y - b.c[k].y)));
  return worst / (2 * std::max(truth.A, truth.B));
}

constexpr int kWidth = 1024, kHeight = 768;

TEST(WheelFit, FindsDrawnWheelsAtSeveralTilts) {
  struct Case {
    const char* what;
    TDrawnWheel wheel;
    double clickDx, clickDy;  // the click from the wheel's centre, in rim radii
  };
  const Case cases[] = {
      {"round, at the hub", {520, 400, 80, 80, 0}, 0, 0},
      {"seen aslant, upright", {500, 380, 90, 62, 90}, 0, 0},
      {"tilted 20 degrees", {480, 420, 85, 60, 70}, 0.1, -0.1},
      {"tilted the other way", {540, 400, 75, 55, 115}, 0, 0},
      {"narrow, tilted", {500, 400, 95, 45, 80}, 0, 0},
      {"clicked on a spoke, off the hub", {520, 390, 80, 70, 95}, 0.45, 0.2},
      {"sidewall lettering", {500, 400, 85, 70, 85, true, false}, 0, 0},
      {"arch shadow", {500, 420, 85, 72, 90, false, true}, 0, 0},
      {"lettering under the arch shadow", {510, 420, 80, 60, 75, true, true}, 0.2, 0.1},
      {"small wheel", {300, 500, 34, 26, 90}, 0, 0},
  };
  auto layer = std::make_unique<TTiledLayer>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawWheel(*layer, kWidth, kHeight, c.wheel);
    const int clickX = int(std::lround(c.wheel.cx + c.clickDx * c.wheel.a));
    const int clickY = int(std::lround(c.wheel.cy + c.clickDy * c.wheel.a));
    const std::optional<TWheelEllipse> found = FindWheelEllipse(*layer, kWidth, kHeight, clickX, clickY);
    ASSERT_TRUE(found.has_value());
    const TWheelEllipse truth = Truth(c.wheel);
    EXPECT_LT(CornerError(*found, truth), 0.02)
        << "found centre " << found->CentreX << ", " << found->CentreY << " axes " << found->A << " x " << found->B
        << " at " << found->Angle * 180 / M_PI << " degrees";
  }
}

std::unique_ptr<TTiledLayer> LayerOf(const QImage& picture) {
  auto layer = std::make_unique<TTiledLayer>();
  const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
  for (int y = 0; y < rgba.height(); ++y) {
    const uchar* row = rgba.constScanLine(y);
    std::copy(row, row + size_t(rgba.width()) * 4, layer->Pixel(0, y));
  }
  return layer;
}

// The rims of a sample photo's rim mask (white rim parts on black, ray-traced over the photo):
// each round blob's outer outline, as an ellipse.
std::vector<TWheelEllipse> MaskRims(const QImage& mask) {
  const QImage grey = mask.convertToFormat(QImage::Format_Grayscale8);
  cv::Mat m(grey.height(), grey.width(), CV_8U);
  for (int y = 0; y < grey.height(); ++y) std::copy_n(grey.constScanLine(y), grey.width(), m.ptr<uchar>(y));
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(m > 127, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  std::vector<TWheelEllipse> rims;
  for (const auto& c : contours) {
    if (c.size() < 40 || cv::contourArea(c) < 400) continue;
    const cv::RotatedRect r = cv::fitEllipse(c);
    const double a = r.size.width / 2, b = r.size.height / 2;
    // Round and filled: a rim, not the sky, a road line or a tree line.
    if (std::max(a, b) > 0.2 * grey.width() || r.center.y < 0.3 * grey.height()) continue;
    if (cv::contourArea(c) < 0.85 * M_PI * a * b) continue;
    // The outline runs through the boundary pixels' centres, half a pixel inside the rim's edge.
    rims.push_back({r.center.x, r.center.y, a + 0.5, b + 0.5, r.angle * M_PI / 180});
  }
  return rims;
}

// The sample photos' wheels: a click at each hub, and one off it on a spoke, fits the rim within
// 2% of its diameter at every corner of the quad.
TEST(WheelFit, FitsTheSampleCarsWheelsToTheirRenderedRims) {
  const struct {
    const char* photo;
    const char* mask;
  } cars[] = {
      {"assets/resources/DEMO_FOTO.jpg", "tests/fixtures/rimmask/demo.png"},
      {"runtime/sample/profil.bmp", "tests/fixtures/rimmask/profil.png"},
      {"runtime/sample/profil-ciemny.bmp", "tests/fixtures/rimmask/ciemny.png"},
  };
  for (const auto& car : cars) {
    SCOPED_TRACE(car.photo);
    const QImage photo(QStringLiteral(CARSTYLER_SOURCE_DIR "/") + car.photo);
    const QImage mask(QStringLiteral(CARSTYLER_SOURCE_DIR "/") + car.mask);
    ASSERT_FALSE(photo.isNull());
    ASSERT_EQ(photo.size(), mask.size());
    const auto layer = LayerOf(photo);
    const std::vector<TWheelEllipse> rims = MaskRims(mask);
    ASSERT_EQ(rims.size(), 2u) << "two rims in view";
    for (const TWheelEllipse& rim : rims)
      for (double off : {0.0, 0.35}) {
        const int x = int(std::lround(rim.CentreX + off * rim.A)), y = int(std::lround(rim.CentreY - off * rim.B));
        const std::optional<TWheelEllipse> found = FindWheelEllipse(*layer, photo.width(), photo.height(), x, y);
        ASSERT_TRUE(found.has_value()) << "click at " << x << ", " << y;
        const double error = CornerError(*found, rim);
        std::printf("%s rim at (%.0f, %.0f), %.0f px across, click %.2f off: corner error %.2f%% of the rim's diameter\n",
                    car.photo, rim.CentreX, rim.CentreY, 2 * std::max(rim.A, rim.B), off, 100 * error);
        EXPECT_LT(error, 0.02) << "click at " << x << ", " << y;
      }
  }
}

TEST(WheelFit, AClickOffAnyWheelFindsNone) {
  auto layer = std::make_unique<TTiledLayer>();
  const TDrawnWheel wheel{700, 500, 80, 64, 90, true, true};
  DrawWheel(*layer, kWidth, kHeight, wheel);
  const struct {
    const char* what;
    int x, y;
  } clicks[] = {
      {"on the body, far from the wheel", 150, 150},
      {"on the body beside the arch", 700 - 250, 500 - 40},
      {"on the tyre's far edge", 700, 500 + 118},
      {"outside the photo", -5, 20},
  };
  for (const auto& c : clicks)
    EXPECT_FALSE(FindWheelEllipse(*layer, kWidth, kHeight, c.x, c.y).has_value()) << c.what;
  // A photo of a plain panel with a straight dark line: no ring closes round the click.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = layer->Pixel(x, y);
      p[0] = p[1] = p[2] = uint8_t(std::abs(y - 400) < 12 ? 30 : 160 + (x + y) % 7);
    }
  EXPECT_FALSE(FindWheelEllipse(*layer, kWidth, kHeight, 500, 380).has_value());
}

TEST(WheelFit, QuadMapsThePictureCircleOntoTheEllipse) {
  const TWheelEllipse e{300, 200, 90, 50, 0.4};
  QuadCorners q = PictureSquare();
  // A mirrored picture keeps its texture corners: the fit keeps them too.
  std::swap(q.c[0].s, q.c[1].s);
  std::swap(q.c[2].s, q.c[3].s);
  const QuadCorners fitted = QuadOnEllipse(q, e);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(fitted.c[k].s, q.c[k].s);
    EXPECT_EQ(fitted.c[k].t, q.c[k].t);
  }
  // The points of the picture's circle, taken through the quad's affine map, lie on the ellipse.
  const TCorner& origin = fitted.c[0];
  const double ux = fitted.c[1].x - origin.x, uy = fitted.c[1].y - origin.y;  // along s
  const double vx = fitted.c[3].x - origin.x, vy = fitted.c[3].y - origin.y;  // along t
  const double s0 = q.c[0].s, ds = q.c[1].s - q.c[0].s, t0 = q.c[0].t, dt = q.c[3].t - q.c[0].t;
  for (int i = 0; i < 16; ++i) {
    const double a = 2 * M_PI * i / 16;
    const double s = 0.5 + 0.5 * kRimCircleFill * std::cos(a), t = 0.5 + 0.5 * kRimCircleFill * std::sin(a);
    const double fs = (s - s0) / ds, ft = (t - t0) / dt;
    const double x = origin.x + fs * ux + ft * vx, y = origin.y + fs * uy + ft * vy;
    double r = 0, angle = 0;
    EllipticPolar(e, x, y, r, angle);
    EXPECT_NEAR(r, 1.0, 1e-4) << i;
  }
  // A circle gives an upright square.
  const QuadCorners square = QuadOnEllipse(PictureSquare(), {100, 100, 40, 40, 1.0});
  EXPECT_NEAR(square.c[0].x, square.c[3].x, 1e-4);
  EXPECT_NEAR(square.c[0].y, square.c[1].y, 1e-4);
  EXPECT_GT(square.c[0].y, square.c[3].y);  // the picture's bottom lies lower on the photo
}

// The fit as the pointer tools run it.
class TFitEnv : public TEditorEnv {
 public:
  TEditSession& Session() override { return session; }
  void ReleaseButtons(bool) override {}
  void OpenPicker(TPicker) override {}
  bool Ask(const QString&) override { return true; }
  QString ChooseFile(TFileChoice) override { return {}; }
  void ReportError(const TUserError&) override {}
  void FinishPicture(TFinish) override {}
  void ShowHint(const QString& key) override { hints.push_back(key); }
  std::vector<QString> hints;
  TEditSession session;
};

class WheelFitTool : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto* layer : session.LayerHolders()) *layer = std::make_unique<TTiledLayer>();
    DrawWheel(*session.PhotoLayer, kWidth, kHeight, wheel);
    FitPhoto(session.View, kWidth, kHeight);
    UpdateCentre(session.View);
    session.Mode = TMode::Rims;
    ApplyModeState(session, TMode::Rims);
    session.StartHistory();
    // The rim as the chooser's OK leaves it: in the middle, the fit armed.
    TPlacedElement& rim = AppendElement(session);
    rim.Present = 1;
    rim.Category = CategoryRims;
    rim.Corners = PictureSquare();
    rim.Group = QStringLiteral("felgi");
    rim.Picture = QStringLiteral("felga01");
    const float x[4] = {400, 600, 600, 400}, y[4] = {500, 500, 300, 300};
    for (int k = 0; k < 4; ++k) {
      rim.Corners.c[k].x = x[k];
      rim.Corners.c[k].y = y[k];
    }
    placed = rim.Corners;
    session.PointerAction = ActionFitRim;
  }

  void Click(double photoX, double photoY) {
    const TPointF p = PhotoToPanel(session.View, float(photoX), float(photoY));
    TPointerEvent e;
    e.X = int(std::lround(p.x));
    e.Y = int(std::lround(p.y));
    e.Kind = TPointerEventKind::Move;
    tools.Handle(session, env, e);
    e.Kind = TPointerEventKind::Press;
    e.Button = TPointerButton::Left;
    tools.Handle(session, env, e);
    e.Kind = TPointerEventKind::Release;
    tools.Handle(session, env, e);
  }

  static bool SameCorners(const QuadCorners& a, const QuadCorners& b) {
    for (int k = 0; k < 4; ++k)
      if (a.c[k].x != b.c[k].x || a.c[k].y != b.c[k].y) return false;
    return true;
  }

  const TDrawnWheel wheel{560, 420, 90, 70, 88, true, true};
  TFitEnv env;
  TEditSession& session = env.session;
  TPointerTools tools;
  QuadCorners placed;
};

TEST_F(WheelFitTool, AClickOnTheWheelFitsTheRimAsOneStep) {
  Click(wheel.cx + 10, wheel.cy - 5);
  const QuadCorners fitted = session.Elements[0].Corners;
  const QuadCorners expected = QuadOnEllipse(placed, Truth(wheel));
  for (int k = 0; k < 4; ++k)
    EXPECT_LT(std::hypot(fitted.c[k].x - expected.c[k].x, fitted.c[k].y - expected.c[k].y), 0.02 * 2 * wheel.a) << k;
  EXPECT_EQ(session.PointerAction, ActionNone);  // the next press adjusts, it does not fit again
  EXPECT_EQ(session.ActiveElement, 0);
  EXPECT_TRUE(env.hints.empty() || env.hints.back() != QStringLiteral("PodpowiedzBrakKola"));
  // One undo step takes the rim back to where the chooser put it, and there is no other.
  ASSERT_TRUE(HistoryUndo(session));
  EXPECT_TRUE(SameCorners(session.Elements[0].Corners, placed));
  EXPECT_FALSE(session.History->CanUndo());
}

TEST_F(WheelFitTool, AProjectKeepsTheFittedRim) {
  Click(wheel.cx, wheel.cy);
  const QuadCorners fitted = session.Elements[0].Corners;
  ASSERT_FALSE(SameCorners(fitted, placed));
  const QByteArray bytes = EncodeProject(CaptureProject(session), QImage(), std::array<QString, kLayerCount>{});
  TProject reopened;
  ASSERT_TRUE(DecodeProject(bytes, QStringLiteral("rim.ora"), reopened).Key.isEmpty());
  ASSERT_EQ(reopened.Elements.size(), 1u);
  const TPlacedElement& rim = reopened.Elements[0];
  EXPECT_EQ(rim.Category, CategoryRims);
  EXPECT_EQ(rim.Picture, QStringLiteral("felga01"));
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(rim.Corners.c[k].x, fitted.c[k].x, 1e-3) << k;
    EXPECT_NEAR(rim.Corners.c[k].y, fitted.c[k].y, 1e-3) << k;
    EXPECT_EQ(rim.Corners.c[k].s, fitted.c[k].s) << k;
    EXPECT_EQ(rim.Corners.c[k].t, fitted.c[k].t) << k;
  }
}

TEST_F(WheelFitTool, AClickOffAnyWheelSaysSoAndMovesNothing) {
  Click(120, 100);
  EXPECT_TRUE(SameCorners(session.Elements[0].Corners, placed));
  ASSERT_FALSE(env.hints.empty());
  EXPECT_EQ(env.hints.back(), QStringLiteral("PodpowiedzBrakKola"));
  EXPECT_FALSE(session.History->CanUndo());
  EXPECT_EQ(session.LastElementIndex, 0);
  // Still armed: the next click on the wheel fits.
  EXPECT_EQ(session.PointerAction, ActionFitRim);
  Click(wheel.cx, wheel.cy);
  EXPECT_FALSE(SameCorners(session.Elements[0].Corners, placed));
}

TEST(WheelFitStretch, EvenStretchKeepsTheShapeAndShiftFreesIt) {
  QuadCorners q;
  const float x[4] = {100, 200, 200, 100}, y[4] = {160, 160, 100, 100};
  for (int k = 0; k < 4; ++k) q.c[k] = {x[k], y[k], 0, 0};
  QuadCorners even = q;
  ScaleCornersEvenly(even, 10, 30);  // a diagonal drag: the larger part (down: smaller) wins
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(even.c[k].x, 150 + (x[k] - 150) * 0.7f);
    EXPECT_FLOAT_EQ(even.c[k].y, 130 + (y[k] - 130) * 0.7f);
  }
  QuadCorners free = q;
  ScaleCorners(free, 10, 30);
  EXPECT_FLOAT_EQ(free.c[1].x, 205);
  EXPECT_FLOAT_EQ(free.c[0].y, 151);
}

}  // namespace
