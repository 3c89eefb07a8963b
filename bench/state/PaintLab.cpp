// Repaints the body of the light and the dark sample car in both shading models and reports how
// faithful each result is to the photo; writes side-by-side pictures to look at.
//
//   paint_lab LIGHT.bmp DARK.bmp OUTDIR
//
// The two samples are the same scene with white and with black paint, so the body is where they
// differ. Each repainted picture is the photo with the body painted at full coverage, as a
// finished stroke over the whole body shows it.

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "NaturalPaint.h"
#include "TiledLayer.h"

namespace {

struct TPaint {
  const char* Name;
  uint32_t Color;
  bool Saturated;
};
const TPaint kPaints[] = {
    {"red", 0x1E1ED2, true},      // (210, 30, 30)
    {"blue", 0xC8501E, true},     // (30, 80, 200)
    {"white", 0xFFFFFF, false},
    {"black", 0x000000, false},
};

std::vector<uint8_t> Rgb(const QImage& img) {
  const QImage c = img.convertToFormat(QImage::Format_RGB888);
  std::vector<uint8_t> out(static_cast<size_t>(c.width()) * c.height() * 3);
  for (int y = 0; y < c.height(); ++y)
    std::copy_n(c.constScanLine(y), c.width() * 3, out.data() + static_cast<size_t>(y) * c.width() * 3);
  return out;
}

QImage ToImage(const std::vector<uint8_t>& rgb, int w, int h) {
  QImage img(w, h, QImage::Format_RGB888);
  for (int y = 0; y < h; ++y)
    std::copy_n(rgb.data() + static_cast<size_t>(y) * w * 3, w * 3, img.scanLine(y));
  return img;
}

// The classic model's grey shift, as the default dab computes it.
uint32_t ShiftShade(int grey, uint32_t color) {
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    const int v = std::clamp(grey + static_cast<int>((color >> (8 * c)) & 0xFF) - 128, 0, 255);
    out |= static_cast<uint32_t>(v) << (8 * c);
  }
  return out;
}

std::vector<uint8_t> Repaint(const std::vector<uint8_t>& photo, const std::vector<uint8_t>& mask,
                             const TShadeTable& table) {
  std::vector<uint8_t> out = photo;
  for (size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] < 128) continue;
    const uint8_t* p = &photo[3 * i];
    const uint32_t s = table[(p[0] + p[1] + p[2]) / 3];
    for (int c = 0; c < 3; ++c) out[3 * i + c] = static_cast<uint8_t>((s >> (8 * c)) & 0xFF);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s LIGHT DARK OUTDIR\n", argv[0]);
    return 2;
  }
  const QImage light(QString::fromLocal8Bit(argv[1])), dark(QString::fromLocal8Bit(argv[2]));
  if (light.isNull() || dark.isNull() || light.size() != dark.size()) {
    std::fprintf(stderr, "cannot read two samples of one size\n");
    return 1;
  }
  const int w = light.width(), h = light.height();
  const QString outDir = QString::fromLocal8Bit(argv[3]);
  const std::vector<uint8_t> photos[2] = {Rgb(light), Rgb(dark)};
  const char* carNames[2] = {"light", "dark"};

  // The body: where white and black paint give clearly different pixels.
  std::vector<uint8_t> mask(static_cast<size_t>(w) * h, 0);
  for (size_t i = 0; i < mask.size(); ++i) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d += std::abs(photos[0][3 * i + c] - photos[1][3 * i + c]);
    mask[i] = d > 3 * 40 ? 255 : 0;
  }

  std::printf("%-6s %-6s %-8s %6s %6s %6s %7s %7s %6s\n", "car", "paint", "model", "corr",
              "spread", "detail", "clipped", "hue", "L*");
  for (int car = 0; car < 2; ++car) {
    // The body statistics as the editor measures them: photo and selection in layers.
    auto photoLayer = std::make_unique<TTiledLayer>();
    auto maskLayer = std::make_unique<TTiledLayer>();
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const size_t i = static_cast<size_t>(y) * w + x;
        uint8_t* p = photoLayer->Pixel(x, y);
        std::copy_n(&photos[car][3 * i], 3, p);
        maskLayer->Pixel(x, y)[3] = mask[i];
      }
    }
    const TBodyLightness body = MeasureBody(*photoLayer, *maskLayer, w, h);
    std::printf("%s body: median L %.3f, spread %.3f\n", carNames[car], body.Median, body.Spread);
    {
      // Where the body's grey levels lie, to see how much of it the tails hold.
      std::vector<int> greys;
      for (size_t i = 0; i < mask.size(); ++i)
        if (mask[i] >= 128) {
          const uint8_t* p = &photos[car][3 * i];
          greys.push_back((p[0] + p[1] + p[2]) / 3);
        }
      std::sort(greys.begin(), greys.end());
      std::printf("%s body grey at 1/5/16/50/84/95/99/99.9%%:", carNames[car]);
      for (double q : {0.01, 0.05, 0.16, 0.5, 0.84, 0.95, 0.99, 0.999})
        std::printf(" %d", greys[static_cast<size_t>(q * (greys.size() - 1))]);
      std::printf("\n");
    }

    for (const TPaint& paint : kPaints) {
      TShadeTable shift;
      for (int g = 0; g < 256; ++g) shift[g] = ShiftShade(g, paint.Color);
      const TShadeTable natural = NaturalShadeTable(paint.Color, body);
      const std::vector<uint8_t> painted[2] = {Repaint(photos[car], mask, shift),
                                               Repaint(photos[car], mask, natural)};
      const char* models[2] = {"shift", "natural"};
      for (int m = 0; m < 2; ++m) {
        const TPaintFidelity f =
            MeasurePaintFidelity(photos[car].data(), painted[m].data(), mask.data(), w, h);
        std::printf("%-6s %-6s %-8s %6.3f %6.3f %6.3f %6.1f%% %7.1f %6.1f\n", carNames[car],
                    paint.Name, models[m], f.Correlation, f.SpreadRatio, f.DetailRatio,
                    100 * f.NewlyClipped, f.MeanHueDegrees, f.MeanLightness);
      }
      if (paint.Saturated)
        std::printf("%-6s %-6s %-8s %43.1f %6.1f\n", "", "", "chosen", ColorHueDegrees(paint.Color),
                    ColorLightnessLStar(paint.Color));
      else
        std::printf("%-6s %-6s %-8s %51.1f\n", "", "", "chosen", ColorLightnessLStar(paint.Color));
      // Side by side: the photo's model on the left, the natural one on the right.
      QImage pair(2 * w, h, QImage::Format_RGB888);
      QPainter p(&pair);
      p.drawImage(0, 0, ToImage(painted[0], w, h));
      p.drawImage(w, 0, ToImage(painted[1], w, h));
      p.end();
      pair.save(QString("%1/%2-%3.png").arg(outDir, carNames[car], paint.Name));
    }
  }
  return 0;
}
