// Small valid projects: one with a mask, one without elements; each as a file (first byte even)
// and as its parts (first byte odd).
#include <QImage>

#include "../tests/common/PngChunks.h"
#include "ProjectFile.h"
#include "project_zip.h"
#include "seeds.h"

namespace {

TProject SmallProject(bool withElements) {
  TProject p;
  p.Width = 24;
  p.Height = 16;
  for (QImage& layer : p.Layers) {
    layer = QImage(p.Width, p.Height, QImage::Format_RGBA8888);
    layer.fill(Qt::transparent);
  }
  p.Layers[0].fill(QColor(90, 110, 130));
  p.Layers[4].setPixelColor(3, 4, QColor(200, 10, 20, 255));
  if (withElements) {
    TPlacedElement rim;
    rim.Present = 1;
    rim.Category = 1;
    rim.Group = QStringLiteral("felgi");
    rim.Picture = QStringLiteral("a");
    rim.Corners.c[1].x = rim.Corners.c[2].x = 10;
    rim.Corners.c[2].y = rim.Corners.c[3].y = 8;
    TPlacedElement text = rim;
    text.Group.clear();
    text.Picture.clear();
    text.Text = QStringLiteral("Wyścig");
    text.Font = QStringLiteral("Sans");
    text.Mask = QImage(8, 4, QImage::Format_RGB888);
    text.Mask.fill(Qt::white);
    p.Elements = {rim, text};
  }
  return p;
}

QByteArray Joined(const QList<QByteArray>& parts) {
  QByteArray out(1, '\x01');
  for (qsizetype i = 0; i < parts.size(); ++i) out += (i ? QByteArray(1, '\x1e') : QByteArray()) + parts[i];
  return out;
}

}  // namespace

SeedList Seeds() {
  const std::array<QString, kLayerCount> names = {"photo", "selection", "tint", "area", "paint"};
  SeedList seeds;
  for (bool elements : {true, false}) {
    const QByteArray file = EncodeProject(SmallProject(elements), QImage(), names);
    const QString stem = elements ? QStringLiteral("elements") : QStringLiteral("plain");
    seeds.push_back({stem + ".ora", QByteArray(1, '\0') + file});
    seeds.push_back({stem + ".parts", Joined(PartsFromZip(file))});
  }
  // Layers and mask carrying compressed text, which must be skipped rather than inflated; as a
  // file, since the deflated text may hold the parts' separator.
  QList<QByteArray> parts = PartsFromZip(EncodeProject(SmallProject(true), QImage(), names));
  for (QByteArray& part : parts)
    if (part.startsWith("\x89PNG")) part = png_chunks::WithTextChunks(part, 8, 64 << 10);
  seeds.push_back({QStringLiteral("text.ora"), QByteArray(1, '\0') + ZipFromParts(parts)});
  return seeds;
}
