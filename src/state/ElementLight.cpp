#include "ElementLight.h"

#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>

#include "EditSession.h"
#include "TiledLayer.h"

namespace {

struct TSrgbTable {
  std::array<double, 256> Linear{};
  TSrgbTable() {
    for (int i = 0; i < 256; ++i) Linear[size_t(i)] = SrgbToLinear(i / 255.0);
  }
};

const TSrgbTable& Srgb() {
  static const TSrgbTable table;
  return table;
}

double Luminance(const uint8_t* rgb) {
  const auto& lin = Srgb().Linear;
  return 0.2126 * lin[rgb[0]] + 0.7152 * lin[rgb[1]] + 0.0722 * lin[rgb[2]];
}

uint8_t ToByte(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// A weighted mean and standard deviation.
struct TMoments {
  double W = 0, Sum = 0, Squares = 0;
  void Add(double v, double w) {
    W += w;
    Sum += v * w;
    Squares += v * v * w;
  }
  double Mean() const { return W > 0 ? Sum / W : 0; }
  double Spread() const {
    if (W <= 0) return 0;
    const double m = Mean();
    return std::sqrt(std::max(0.0, Squares / W - m * m));
  }
};

// A weighted least-squares fit of a quadratic surface in (u, v) to a side x side grid, evaluated
// back on the grid. With no weight at all it is the grid's plain mean.
std::vector<double> SmoothLightSurface(const std::vector<double>& value,
                                       const std::vector<double>& weight, int side) {
  constexpr int kTerms = 6;
  double normal[kTerms][kTerms + 1] = {};
  auto terms = [side](int i, int j, double t[kTerms]) {
    const double x = (i + 0.5) / side - 0.5, y = (j + 0.5) / side - 0.5;
    t[0] = 1, t[1] = x, t[2] = y, t[3] = x * x, t[4] = x * y, t[5] = y * y;
  };
  double total = 0, mean = 0;
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const size_t cell = size_t(j) * side + i;
      const double w = weight[cell];
      if (w <= 0) continue;
      total += w;
      mean += w * value[cell];
      double t[kTerms];
      terms(i, j, t);
      for (int a = 0; a < kTerms; ++a) {
        for (int b = 0; b < kTerms; ++b) normal[a][b] += w * t[a] * t[b];
        normal[a][kTerms] += w * t[a] * value[cell];
      }
    }
  std::vector<double> out(value.size(), total > 0 ? mean / total : 0.5);
  if (total <= 0) return out;
  // Gaussian elimination with partial pivoting; a degenerate cover keeps the plain mean.
  for (int col = 0; col < kTerms; ++col) {
    int pivot = col;
    for (int r = col + 1; r < kTerms; ++r)
      if (std::abs(normal[r][col]) > std::abs(normal[pivot][col])) pivot = r;
    if (std::abs(normal[pivot][col]) < 1e-9 * total) return out;
    for (int c = 0; c <= kTerms; ++c) std::swap(normal[col][c], normal[pivot][c]);
    for (int r = 0; r < kTerms; ++r) {
      if (r == col) continue;
      const double f = normal[r][col] / normal[col][col];
      for (int c = col; c <= kTerms; ++c) normal[r][c] -= f * normal[col][c];
    }
  }
  double coefficient[kTerms];
  for (int a = 0; a < kTerms; ++a) coefficient[a] = normal[a][kTerms] / normal[a][a];
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      double t[kTerms], v = 0;
      terms(i, j, t);
      for (int a = 0; a < kTerms; ++a) v += coefficient[a] * t[a];
      out[size_t(j) * side + i] = std::clamp(v, 0.0, 1.0);
    }
  return out;
}

bool SameCorners(const QuadCorners& a, const QuadCorners& b) {
  for (int k = 0; k < 4; ++k)
    if (a.c[k].x != b.c[k].x || a.c[k].y != b.c[k].y || a.c[k].s != b.c[k].s ||
        a.c[k].t != b.c[k].t)
      return false;
  return true;
}

}  // namespace

double SrgbToLinear(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double LinearToSrgb(double c) {
  c = std::clamp(c, 0.0, 1.0);
  return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

double FastSrgbToLinear(double c) { return c * c * (0.7 + 0.3 * c); }

double FastLinearToSrgb(double c) {
  c = std::clamp(c, 0.0, 1.0);
  double s = std::sqrt(c);
  for (int i = 0; i < 2; ++i) s -= (s * s * (0.7 + 0.3 * s) - c) / std::max(s * (1.4 + 0.9 * s), 1e-6);
  return std::clamp(s, 0.0, 1.0);
}

TToneCell TPictureTone::At(double s, double t) const {
  if (Side <= 0 || Cells.size() != size_t(Side) * Side)
    return {1, float(Mean), float(Spread * Spread)};
  const int i = std::clamp(int(s * Side), 0, Side - 1);
  const int j = std::clamp(int(t * Side), 0, Side - 1);
  return Cells[size_t(j) * Side + i];
}

TPictureTone MeasurePictureTone(const QImage& picture) {
  TPictureTone tone;
  if (picture.isNull()) return tone;
  const bool alpha = picture.hasAlphaChannel();
  const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
  const int w = rgba.width(), h = rgba.height();
  // About a quarter of a million texels say as much as all of them.
  const int step = std::max(1, int(std::sqrt(double(w) * h / 262144.0)));
  constexpr int kSide = 32;
  std::vector<TMoments> cells(size_t(kSide) * kSide);
  std::vector<double> count(cells.size(), 0);
  TMoments m;
  for (int y = 0; y < h; y += step) {
    const uint8_t* line = rgba.constScanLine(y);
    // Texture rows of a picture with alpha run bottom-up, of an opaque one top-down.
    const int row = alpha ? h - 1 - y : y;
    const int j = std::min(kSide - 1, row * kSide / h);
    for (int x = 0; x < w; x += step) {
      const uint8_t* p = line + 4 * x;
      const double a = alpha ? p[3] / 255.0 : 1.0;
      const double L = std::cbrt(Luminance(p));
      m.Add(L, a);
      const size_t cell = size_t(j) * kSide + size_t(std::min(kSide - 1, x * kSide / w));
      cells[cell].Add(L, a);
      count[cell] += 1;
    }
  }
  if (m.W > 0) {
    tone.Mean = m.Mean();
    tone.Spread = m.Spread();
  }
  tone.Side = kSide;
  tone.Cells.resize(cells.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    const TMoments& c = cells[i];
    tone.Cells[i] = {count[i] > 0 ? float(c.W / count[i]) : 0.0f,
                     c.W > 0 ? float(c.Mean()) : float(tone.Mean),
                     c.W > 0 ? float(c.Spread() * c.Spread()) : 0.0f};
  }
  return tone;
}

TLightModel LightModelOf(int category) {
  return category == CategoryRims ? TLightModel::Exposure : TLightModel::Foil;
}

TPointF QuadPoint(const QuadCorners& q, double u, double v) {
  // The quad is drawn as four corner triangles and a fan around the centre, through the edges'
  // midpoints: within each quarter, the corner's triangle or the centre's.
  const TCorner* c = q.c;
  auto mid = [](const TCorner& a, const TCorner& b) {
    return TPointF{(a.x + b.x) / 2, (a.y + b.y) / 2};
  };
  const TPointF centre{(c[0].x + c[1].x + c[2].x + c[3].x) / 4,
                       (c[0].y + c[1].y + c[2].y + c[3].y) / 4};
  const bool right = u >= 0.5, top = v >= 0.5;
  // The quarter's corner K, the midpoint A on its u edge and B on its v edge; a and b run from
  // K towards A and B, 0 ... 1 across the quarter.
  const int k = right ? (top ? 2 : 1) : (top ? 3 : 0);
  const TPointF K{c[k].x, c[k].y};
  const TPointF A = top ? mid(c[2], c[3]) : mid(c[0], c[1]);
  const TPointF B = right ? mid(c[1], c[2]) : mid(c[0], c[3]);
  const double a = right ? 2 * (1 - u) : 2 * u;
  const double b = top ? 2 * (1 - v) : 2 * v;
  if (a + b <= 1)
    return {float(K.x + a * (A.x - K.x) + b * (B.x - K.x)),
            float(K.y + a * (A.y - K.y) + b * (B.y - K.y))};
  return {float(A.x * (1 - b) + B.x * (1 - a) + centre.x * (a + b - 1)),
          float(A.y * (1 - b) + B.y * (1 - a) + centre.y * (a + b - 1))};
}

std::shared_ptr<const TElementLight> AnalyseElementLight(const TTiledLayer& photo, int width,
                                                         int height, const TPlacedElement& e) {
  auto light = std::make_shared<TElementLight>();
  light->Model = LightModelOf(e.Category);
  light->Corners = e.Corners;
  light->Category = e.Category;
  light->Color = e.Color.Color;
  light->Photo = &photo;
  light->PhotoWidth = width;
  light->PhotoHeight = height;
  light->Tone = e.Tone.get();
  constexpr int n = kLightMapSide;
  light->Map.assign(size_t(n) * n * 4, 0);
  width = std::clamp(width, 0, TTiledLayer::Side);
  height = std::clamp(height, 0, TTiledLayer::Side);
  if (width <= 0 || height <= 0) {
    for (size_t i = 0; i < light->Map.size(); i += 4) light->Map[i] = uint8_t(kGainUnit);
    return light;
  }

  // Samples per cell along each side: about one per photo pixel of the cell, at most 6.
  double extent = 0;
  for (int k = 0; k < 4; ++k) {
    const TCorner& a = e.Corners.c[k];
    const TCorner& b = e.Corners.c[(k + 1) % 4];
    extent = std::max(extent, double(std::hypot(b.x - a.x, b.y - a.y)));
  }
  const int sub = std::clamp(int(std::ceil(extent / n)), 1, 6);
  const TPictureTone defaultTone;
  const TPictureTone& tone = e.Tone ? *e.Tone : defaultTone;
  const bool exposure = light->Model == TLightModel::Exposure;

  std::vector<double> cellY(size_t(n) * n), cellL(cellY.size()), cover(cellY.size(), 1);
  std::vector<TToneCell> own(cellY.size());
  TMoments photoL;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const size_t cell = size_t(j) * n + i;
      if (exposure) {
        // The element's texture coordinates at the cell's centre tell how much of it shows there.
        const double u = (i + 0.5) / n, v = (j + 0.5) / n;
        const TCorner* c = e.Corners.c;
        const double s = (1 - u) * (1 - v) * c[0].s + u * (1 - v) * c[1].s + u * v * c[2].s +
                         (1 - u) * v * c[3].s;
        const double t = (1 - u) * (1 - v) * c[0].t + u * (1 - v) * c[1].t + u * v * c[2].t +
                         (1 - u) * v * c[3].t;
        own[cell] = tone.At(s, t);
        cover[cell] = own[cell].Cover;
      }
      double sumY = 0, sumL = 0;
      for (int b = 0; b < sub; ++b)
        for (int a = 0; a < sub; ++a) {
          const TPointF p = QuadPoint(e.Corners, (i + (a + 0.5) / sub) / n, (j + (b + 0.5) / sub) / n);
          const int x = std::clamp(int(std::floor(p.x)), 0, width - 1);
          const int y = std::clamp(int(std::floor(p.y)), 0, height - 1);
          const double Y = Luminance(photo.Pixel(x, y));
          const double L = std::cbrt(Y);
          sumY += Y;
          sumL += L;
          photoL.Add(L, cover[cell]);
        }
      cellY[cell] = sumY / (sub * sub);
      cellL[cell] = sumL / (sub * sub);
    }
  light->PhotoMean = photoL.Mean();
  light->PhotoSpread = photoL.Spread();

  uint8_t* map = light->Map.data();
  if (!exposure) {
    // The typical lightness under the foil: the median, so a reflection or a dark crease across
    // it does not move the level the rest is measured against.
    std::vector<double> sorted = cellY;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double level = std::max(sorted[sorted.size() / 2], 1e-4);
    for (size_t cell = 0; cell < cellY.size(); ++cell) {
      const double gain = std::min(cellY[cell] / level, kStickerGainLimit);
      const double reflection = std::max(0.0, cellY[cell] - kStickerGainLimit * level);
      map[4 * cell] = ToByte(gain * kGainUnit);
      map[4 * cell + 1] = ToByte(reflection * 255);
      map[4 * cell + 3] = 255;
    }
    return light;
  }

  // The wheel's light: a smooth surface fitted to the photo's lightness over the covered part.
  // The old wheel's spokes repeat around the hub, which a surface of this low an order cannot
  // follow, so none of them carries over onto the new rim or into its openings.
  const std::vector<double> shade = SmoothLightSurface(cellL, cover, n);
  // A tint darkens the picture's luminance by the colour's: its lightness by the cube root.
  const uint8_t tint[3] = {uint8_t(e.Color.Color & 0xFF), uint8_t((e.Color.Color >> 8) & 0xFF),
                           uint8_t((e.Color.Color >> 16) & 0xFF)};
  const double tintL = std::cbrt(Luminance(tint));
  TMoments element;
  for (size_t cell = 0; cell < own.size(); ++cell) element.Add(own[cell].Mean * tintL, cover[cell]);
  TMoments shadeL;
  for (size_t cell = 0; cell < shade.size(); ++cell) shadeL.Add(shade[cell], cover[cell]);
  light->ElementMean = float(element.Mean());
  // The rim keeps its own detail at its own contrast: only the exposure (the mean) and the
  // low-frequency light move, never the spread.
  light->ContrastGain = 1.0f;
  // The shade keeps the photo's mean under the covered part exactly.
  const double shift = photoL.Mean() - shadeL.Mean();
  light->ShadeMean = float(std::max(photoL.Mean(), 1e-3));
  for (size_t cell = 0; cell < shade.size(); ++cell) {
    map[4 * cell] = uint8_t(kGainUnit);
    map[4 * cell + 2] = ToByte((shade[cell] + shift) * 255);
    map[4 * cell + 3] = 255;
  }
  return light;
}

bool ElementLightCurrent(const TPlacedElement& e, const TTiledLayer* photo, int width, int height) {
  const TElementLight* l = e.Light.get();
  return l && l->Photo == photo && l->PhotoWidth == width && l->PhotoHeight == height &&
         l->Category == e.Category && l->Color == e.Color.Color && l->Tone == e.Tone.get() &&
         SameCorners(l->Corners, e.Corners);
}

int RefreshElementLight(TEditSession& session, int heldElement) {
  const TTiledLayer* photo = session.PhotoLayer.get();
  int measured = 0;
  for (int i = 0; i <= session.LastElementIndex && i < int(session.Elements.size()); ++i) {
    TPlacedElement& e = session.Elements[size_t(i)];
    if (!e.Present || !e.PhotoLight || !photo) {
      e.Light.reset();
      continue;
    }
    if ((i == heldElement && e.Light) || ElementLightCurrent(e, photo, photo->Width, photo->Height))
      continue;
    e.Light = AnalyseElementLight(*photo, photo->Width, photo->Height, e);
    ++measured;
  }
  return measured;
}

void SampleLightMap(const TElementLight& light, double u, double v, uint8_t texel[3]) {
  constexpr int n = kLightMapSide;
  const double x = std::clamp(u * n - 0.5, 0.0, n - 1.0), y = std::clamp(v * n - 0.5, 0.0, n - 1.0);
  const int x0 = int(x), y0 = int(y), x1 = std::min(x0 + 1, n - 1), y1 = std::min(y0 + 1, n - 1);
  const double fx = x - x0, fy = y - y0;
  const uint8_t* m = light.Map.data();
  for (int c = 0; c < 3; ++c) {
    auto at = [&](int i, int j) { return double(m[(size_t(j) * n + i) * 4 + c]); };
    texel[c] = ToByte((1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x1, y0)) +
                      fy * ((1 - fx) * at(x0, y1) + fx * at(x1, y1)));
  }
}

void LitElementColor(const TElementLight& light, const uint8_t mapTexel[3], const uint8_t rgb[3],
                     uint8_t out[3]) {
  double lin[3];
  for (int c = 0; c < 3; ++c) lin[c] = FastSrgbToLinear(rgb[c] / 255.0);
  if (light.Model == TLightModel::Foil) {
    const double gain = mapTexel[0] / kGainUnit, reflection = mapTexel[1] / 255.0;
    for (double& c : lin) c = c * gain + reflection;
  } else {
    const double Y = 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
    const double L = std::cbrt(Y);
    // The rim's own detail around its mean, scaled by the light there relative to the wheel's
    // typical light (darker in an arch's shadow), on top of that light.
    const double shade = mapTexel[2] / 255.0;
    const double target = std::clamp(
        shade + (L - light.ElementMean) * light.ContrastGain * shade / light.ShadeMean, 0.0, 1.0);
    if (L > 1e-4) {
      const double r = target / L, f = r * r * r;
      for (double& c : lin) c *= f;
    } else {
      for (double& c : lin) c = target * target * target;
    }
  }
  for (int c = 0; c < 3; ++c) out[c] = ToByte(FastLinearToSrgb(lin[c]) * 255);
}

namespace {

// One of the eight triangles the quad is drawn with, as an affine map from texture coordinates
// (s, t) to its barycentric weights, with the map coordinates (u, v) of its vertices.
struct TQuadTriangle {
  bool Valid = false;
  double Ws[3] = {}, Wt[3] = {}, W0[3] = {};
  double U[3] = {}, V[3] = {};
};

TQuadTriangle QuadTriangle(const TCorner& a, const TCorner& b, const TCorner& c, const double ua,
                           const double va, const double ub, const double vb, const double uc,
                           const double vc) {
  TQuadTriangle tri;
  const double det = (b.s - a.s) * (c.t - a.t) - (c.s - a.s) * (b.t - a.t);
  if (!(std::abs(det) > 1e-12)) return tri;
  tri.Valid = true;
  // Weights of b and c from (s, t); a takes the rest.
  tri.Ws[1] = (c.t - a.t) / det;
  tri.Wt[1] = -(c.s - a.s) / det;
  tri.W0[1] = -(tri.Ws[1] * a.s + tri.Wt[1] * a.t);
  tri.Ws[2] = -(b.t - a.t) / det;
  tri.Wt[2] = (b.s - a.s) / det;
  tri.W0[2] = -(tri.Ws[2] * a.s + tri.Wt[2] * a.t);
  tri.Ws[0] = -tri.Ws[1] - tri.Ws[2];
  tri.Wt[0] = -tri.Wt[1] - tri.Wt[2];
  tri.W0[0] = 1 - tri.W0[1] - tri.W0[2];
  const double u[3] = {ua, ub, uc}, v[3] = {va, vb, vc};
  for (int k = 0; k < 3; ++k) {
    tri.U[k] = u[k];
    tri.V[k] = v[k];
  }
  return tri;
}

// The picture made finer by whole factors, sampled as the GPU samples it with its edges clamped.
std::vector<uint8_t> FinerPicture(const uint8_t* rgba, int width, int height, int fx, int fy,
                                  bool smooth) {
  const int w = width * fx, h = height * fy;
  std::vector<uint8_t> out(size_t(w) * h * 4);
  for (int j = 0; j < h; ++j) {
    const double y = std::clamp((j + 0.5) / fy - 0.5, 0.0, height - 1.0);
    const int y0 = smooth ? int(y) : j / fy, y1 = std::min(y0 + 1, height - 1);
    const double b = smooth ? y - y0 : 0;
    for (int i = 0; i < w; ++i) {
      const double x = std::clamp((i + 0.5) / fx - 0.5, 0.0, width - 1.0);
      const int x0 = smooth ? int(x) : i / fx, x1 = std::min(x0 + 1, width - 1);
      const double a = smooth ? x - x0 : 0;
      auto at = [&](int xx, int yy, int c) { return double(rgba[(size_t(yy) * width + xx) * 4 + c]); };
      uint8_t* p = &out[(size_t(j) * w + i) * 4];
      for (int c = 0; c < 4; ++c)
        p[c] = ToByte((1 - b) * ((1 - a) * at(x0, y0, c) + a * at(x1, y0, c)) +
                      b * ((1 - a) * at(x0, y1, c) + a * at(x1, y1, c)));
    }
  }
  return out;
}

// Within the rim's circle, how open (clear) the picture is around each texel: its alpha's
// complement averaged over a few percent of the picture, 0 ... 1.
std::vector<float> OpeningNearness(const std::vector<uint8_t>& rgba, int width, int height) {
  const int radius = std::max(1, std::min(width, height) / 64);
  std::vector<float> clear(size_t(width) * height), rows(clear.size()), out(clear.size());
  for (size_t k = 0; k < clear.size(); ++k) clear[k] = 1.0f - rgba[4 * k + 3] / 255.0f;
  // A box blur along rows, then columns, with running sums.
  for (int j = 0; j < height; ++j) {
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += clear[size_t(j) * width + std::clamp(i, 0, width - 1)];
    for (int i = 0; i < width; ++i) {
      rows[size_t(j) * width + i] = float(sum / (2 * radius + 1));
      sum += clear[size_t(j) * width + std::min(i + radius + 1, width - 1)] -
             clear[size_t(j) * width + std::max(i - radius, 0)];
    }
  }
  for (int i = 0; i < width; ++i) {
    double sum = 0;
    for (int j = -radius; j <= radius; ++j) sum += rows[size_t(std::clamp(j, 0, height - 1)) * width + i];
    for (int j = 0; j < height; ++j) {
      out[size_t(j) * width + i] = float(sum / (2 * radius + 1));
      sum += rows[size_t(std::min(j + radius + 1, height - 1)) * width + i] -
             rows[size_t(std::max(j - radius, 0)) * width + i];
    }
  }
  return out;
}

double SmoothStep(double from, double to, double x) {
  const double t = std::clamp((x - from) / (to - from), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

}  // namespace

double WheelInteriorShare(double r) {
  // Hub, brake disc, then the dark barrel falling into the tyre's shadow: all smooth in the
  // radius, so nothing of it reads as a spoke.
  const double hub = 0.55, disc = 0.42, barrel = 0.22, lip = 0.12;
  double share = hub + (disc - hub) * SmoothStep(0.04, 0.14, r);
  share += (barrel - disc) * SmoothStep(0.30, 0.40, r);
  share += (lip - barrel) * SmoothStep(0.40, 0.5, r);
  return share;
}

double WheelContactShade(double r, double openNearness) {
  // Where the tyre meets the rim, and around the openings, less of the scene's light reaches.
  return (1 - kTyreContactDarkening * SmoothStep(kWheelRadius - 0.03, kWheelRadius, r)) *
         (1 - kOpeningContactDarkening * std::clamp(openNearness, 0.0, 1.0));
}

namespace {

// A rim texel at radius r of the picture's circle, lit as p holds it, over the wheel interior
// in the light shade (OKLab lightness byte) there: darkened by contact, then laid over the
// interior by its alpha. Beyond the circle the picture stays as it is.
void WheelContact(uint8_t shade, double r, float openNearness, uint8_t* p) {
  if (r >= kWheelRadius) return;
  const double contact = WheelContactShade(r, openNearness);
  if (p[3] == 255 && contact >= 1) return;  // solid metal clear of the tyre and the openings
  const double f = contact * contact * contact;
  const double interiorL = shade / 255.0 * WheelInteriorShare(r);
  const double interior = interiorL * interiorL * interiorL;
  const double alpha = p[3] / 255.0;
  // The interior lies behind the lip: a rim whose lip ends short of the picture's edge shows the
  // tyre there, not a dark ring.
  const double behind = (1 - alpha) * SmoothStep(kInteriorRadius, kInteriorRadius - 0.01, r);
  const double covered = alpha + behind;
  if (covered <= 0) return;
  for (int k = 0; k < 3; ++k) {
    const double rim = FastSrgbToLinear(p[k] / 255.0) * f;
    p[k] = ToByte(FastLinearToSrgb((rim * alpha + interior * behind) / covered) * 255);
  }
  p[3] = ToByte(255 * covered);
}

bool Clear(const std::vector<uint8_t>& rgba, int width, int height, int i, int j) {
  for (int y = std::max(j - 1, 0); y <= std::min(j + 1, height - 1); ++y)
    for (int x = std::max(i - 1, 0); x <= std::min(i + 1, width - 1); ++x)
      if (rgba[(size_t(y) * width + x) * 4 + 3] != 0) return false;
  return true;
}

}  // namespace

TLitPicture LitElementPicture(const TElementLight& light, const uint8_t* rgba, int width,
                              int height, bool smooth) {
  TLitPicture picture;
  if (!rgba || width <= 0 || height <= 0) return picture;
  // The part of the picture the quad shows, as a share of it each way.
  double spanS = 0, spanT = 0;
  for (const TCorner& a : light.Corners.c)
    for (const TCorner& b : light.Corners.c) {
      spanS = std::max(spanS, double(std::abs(a.s - b.s)));
      spanT = std::max(spanT, double(std::abs(a.t - b.t)));
    }
  auto factor = [](double span, int side) {
    const double wanted = std::ceil(kLitTexelsAcrossQuad / std::max(span * side, 1e-9));
    return int(std::clamp(wanted, 1.0, std::max(1.0, double(kLargestLitPicture / side))));
  };
  const int fx = factor(spanS, width), fy = factor(spanT, height);
  picture.Width = width * fx;
  picture.Height = height * fy;
  picture.Texels = fx == 1 && fy == 1
                       ? std::vector<uint8_t>(rgba, rgba + size_t(width) * height * 4)
                       : FinerPicture(rgba, width, height, fx, fy, smooth);
  if (light.Map.size() != size_t(kLightMapSide) * kLightMapSide * 4) return picture;
  width = picture.Width;
  height = picture.Height;
  std::vector<uint8_t>& out = picture.Texels;

  // The drawn triangles: a corner's triangle with the midpoints of its two edges in each
  // quarter, and the fan around the centre through the midpoints (as QuadPoint reads them).
  const TCorner* c = light.Corners.c;
  auto mid = [](const TCorner& a, const TCorner& b) {
    return TCorner{0, 0, (a.s + b.s) / 2, (a.t + b.t) / 2};
  };
  const TCorner m01 = mid(c[0], c[1]), m12 = mid(c[1], c[2]), m23 = mid(c[2], c[3]),
                m30 = mid(c[3], c[0]);
  const TCorner centre{0, 0, (c[0].s + c[1].s + c[2].s + c[3].s) / 4,
                       (c[0].t + c[1].t + c[2].t + c[3].t) / 4};
  const TQuadTriangle triangles[8] = {
      QuadTriangle(c[0], m01, m30, 0, 0, 0.5, 0, 0, 0.5),
      QuadTriangle(c[1], m12, m01, 1, 0, 1, 0.5, 0.5, 0),
      QuadTriangle(c[2], m23, m12, 1, 1, 0.5, 1, 1, 0.5),
      QuadTriangle(c[3], m30, m23, 0, 1, 0, 0.5, 0.5, 1),
      QuadTriangle(centre, m01, m12, 0.5, 0.5, 0.5, 0, 1, 0.5),
      QuadTriangle(centre, m12, m23, 0.5, 0.5, 1, 0.5, 0.5, 1),
      QuadTriangle(centre, m23, m30, 0.5, 0.5, 0.5, 1, 0, 0.5),
      QuadTriangle(centre, m30, m01, 0.5, 0.5, 0, 0.5, 0.5, 0)};

  const uint8_t tint[3] = {uint8_t(light.Color & 0xFF), uint8_t((light.Color >> 8) & 0xFF),
                           uint8_t((light.Color >> 16) & 0xFF)};
  // A rim replaces the wheel: its circle (the picture's inscribed one) covers the old wheel
  // whole, its openings showing a dark wheel interior instead of the old spokes.
  const bool wheel = light.Model == TLightModel::Exposure;
  const std::vector<float> open = wheel ? OpeningNearness(out, width, height) : std::vector<float>();
  for (int j = 0; j < height; ++j) {
    const double t = (j + 0.5) / height;
    for (int i = 0; i < width; ++i) {
      const double s = (i + 0.5) / width;
      // A clear texel with only clear neighbours never reaches a drawn pixel, even filtered;
      // within a rim's circle it shows the wheel interior.
      const double r = wheel ? std::sqrt((s - 0.5) * (s - 0.5) + (t - 0.5) * (t - 0.5)) : 1.0;
      const bool inWheel = r < kWheelRadius;
      if (!inWheel && Clear(out, width, height, i, j)) continue;
      // The triangle that holds the texel, or the one it lies nearest outside of.
      const TQuadTriangle* best = nullptr;
      double bestWeight = -1e300, weights[3] = {};
      for (const TQuadTriangle& tri : triangles) {
        if (!tri.Valid) continue;
        double w[3], least = 1e300;
        for (int k = 0; k < 3; ++k) {
          w[k] = tri.Ws[k] * s + tri.Wt[k] * t + tri.W0[k];
          least = std::min(least, w[k]);
        }
        if (least > bestWeight) {
          bestWeight = least;
          best = &tri;
          std::copy(w, w + 3, weights);
        }
        if (least >= 0) break;
      }
      double u = 0.5, v = 0.5;
      if (best) {
        u = weights[0] * best->U[0] + weights[1] * best->U[1] + weights[2] * best->U[2];
        v = weights[0] * best->V[0] + weights[1] * best->V[1] + weights[2] * best->V[2];
      }
      uint8_t texel[3], tinted[3];
      SampleLightMap(light, std::clamp(u, 0.0, 1.0), std::clamp(v, 0.0, 1.0), texel);
      uint8_t* p = out.data() + (size_t(j) * width + i) * 4;
      // The fixed-function tint: the product of the two colours, each 0 ... 1.
      for (int k = 0; k < 3; ++k) tinted[k] = uint8_t((p[k] * tint[k] + 127) / 255);
      LitElementColor(light, texel, tinted, p);
      if (wheel) {
        WheelContact(texel[2], r, open[size_t(j) * width + i], p);
      }
    }
  }
  return picture;
}
