// catalogen GEN_DIR DATA_DIR SHEET_DIR
// Writes the element catalog into DATA_DIR (data.ini, and per group its data.ini with the
// big, small and gray folders) from the rims traced into GEN_DIR and the covers and stickers
// drawn here, and a contact sheet of it into SHEET_DIR.

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QTextStream>
#include <cstdio>

#include "catalogen.h"

namespace catalogen {

namespace {
QStringList g_families;
}

// Needs the QGuiApplication that main creates first, and must succeed before covers, stickers or
// the contact sheet are drawn, because Font() asks for the families by name and Qt would quietly
// substitute another font for a missing one. It stops at the first file that fails to register.
bool LoadFonts() {
  for (const char* f : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansCondensed-Bold.ttf",
                        "DejaVuSansCondensed-BoldOblique.ttf"}) {
    const int id = QFontDatabase::addApplicationFont(QString(CATALOGEN_FONT_DIR "/") + f);
    if (id < 0) return false;
    g_families << QFontDatabase::applicationFontFamilies(id);
  }
  return true;
}

// The size is cut to whole pixels, so 13.9 gives 13. Hinting is off so that glyph outlines keep
// their proportions instead of snapping to the pixel grid.
QFont Font(double pixels, bool bold, bool condensed, bool oblique) {
  QFont f(condensed ? "DejaVu Sans Condensed" : "DejaVu Sans");
  f.setPixelSize(int(pixels));
  f.setBold(bold);
  f.setItalic(oblique);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

}  // namespace catalogen

using namespace catalogen;

namespace {

constexpr int kThumb = 96;

// Picture names must be unique within a group, since they become the file names. `gray` adds the
// gray folder and a second panel on the contact sheet; `card` also makes the thumbnail show just
// the design's centred part instead of the whole canvas.
struct Group {
  QString folder;
  std::vector<Design> pictures;
  bool gray = false;
  bool card = false;  // thumbnails on a backing card (dark and light designs both stay readable)
};

// Halves the picture until it is close to the target, then scales smoothly: a clean downscale
// without the aliasing of one big step.
QImage Shrink(QImage img, QSize target) {
  // Premultiplied alpha keeps the hidden colour of transparent pixels from bleeding into the edges
  // when neighbours are averaged.
  img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // For a 150 pixel box, 512 is halved once to 256, which is under 300, and the last step goes to
  // 150. Both sides must be at least twice the box, so a 512 by 256 part bound for 80 stops at 256
  // by 128 and ends as 80 by 40, its aspect ratio kept.
  while (img.width() >= target.width() * 2 && img.height() >= target.height() * 2)
    img = img.scaled(img.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return img.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage Thumbnail(const Design& d, bool card) {
  QImage t(kThumb, kThumb, QImage::Format_ARGB32_Premultiplied);
  t.fill(Qt::transparent);
  QPainter p(&t);
  p.setRenderHint(QPainter::Antialiasing);
  QImage src = d.image;
  int room = 90;
  if (card) {
    QLinearGradient g(0, 2, 0, 94);
    g.setColorAt(0, QColor(0xa4, 0xaa, 0xb3));
    g.setColorAt(1, QColor(0x7a, 0x80, 0x89));
    p.setPen(QPen(QColor(0x4c, 0x51, 0x59), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(3.5, 3.5, 89, 89), 9, 9);
    // A 512 by 256 part gives the rectangle at 0, 128, which drops the empty bands above and below
    // so the design fills more of the card.
    const QRect part((kBig - d.part.width()) / 2, (kBig - d.part.height()) / 2, d.part.width(),
                     d.part.height());
    src = d.image.copy(part);
    room = 80;
  }
  const QImage small = Shrink(src, QSize(room, room));
  // The shrunk picture may be smaller than the room on one side, so each axis is centred by
  // itself: 80 by 40 lands at 8, 28.
  p.drawImage((kThumb - small.width()) / 2, (kThumb - small.height()) / 2, small);
  p.end();
  return t.convertToFormat(QImage::Format_ARGB32);
}

// The same design in light neutral tones: luminance stretched onto a light range, so that the
// element colour multiplying it gives a clean decal and dark detail stays visible as shade.
QImage Gray(const QImage& src) {
  QImage img = src.convertToFormat(QImage::Format_ARGB32);
  // The starting values are crossed on purpose: if no pixel is opaque enough to count, hi - lo is
  // negative and the flat tone below is used.
  int lo = 255, hi = 0;
  for (int y = 0; y < img.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      // Faint pixels such as soft shadows and smoothed edges don't set the range, though the
      // second pass still recolours them.
      if (qAlpha(row[x]) < 128) continue;
      const int l = qGray(row[x]);
      lo = std::min(lo, l);
      hi = std::max(hi, l);
    }
  }
  const int floor = 120;
  for (int y = 0; y < img.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const int l = qGray(row[x]);
      // With lo 20 and hi 220, a luminance of 20 becomes 120, 120 becomes 187 and 220 becomes 255.
      // A nearly uniform design gets a flat 240, which also avoids dividing by zero and blowing
      // slight differences up into strong contrast.
      const int g = hi - lo < 16 ? 240 : floor + (l - lo) * (255 - floor) / (hi - lo);
      // Pixels left out of the range can fall far outside it: with lo 200 and hi 220, a black one
      // would come to -1230.
      const int v = std::clamp(g, 0, 255);
      row[x] = qRgba(v, v, v, qAlpha(row[x]));
    }
  }
  return img;
}

// Creates the missing folders on the way, so callers can name a path in a group folder that Clear
// has just emptied.
bool Save(const QImage& img, const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QImageWriter w(path, "png");
  w.setQuality(0);  // smallest file; PNG stays lossless
  if (!w.write(img)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

// Unlike Save, this creates no folders; the parent must already exist.
bool SaveText(const QString& text, const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  f.write(text.toUtf8());
  return true;
}

// Removes the group's previous output so a renamed or dropped picture leaves nothing behind.
void Clear(const QString& dir) {
  // The gray folder goes even for a group that no longer has gray pictures. Other files in the
  // group's folder are left alone.
  for (const char* sub : {"big", "small", "gray"}) QDir(dir + "/" + sub).removeRecursively();
  QFile::remove(dir + "/data.ini");
}

QImage Checker(QSize size) {
  QImage c(size, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&c);
  for (int y = 0; y < size.height(); y += 8)
    for (int x = 0; x < size.width(); x += 8)
      p.fillRect(x, y, 8, 8, ((x + y) / 8) % 2 ? QColor(0x9a, 0x9a, 0x9a) : QColor(0xc4, 0xc4, 0xc4));
  return c;
}

QImage ContactSheet(const std::vector<Group>& groups) {
  const int big = 150, pad = 10, itemW = big * 2 + kThumb + pad * 4, itemH = big + 34;
  const int cols = 4;
  int height = pad;
  // Rows are rounded up, so 10 pictures in 4 columns take 3 rows, 592 pixels with the heading.
  // This sum must match how y advances in the drawing loop, or the last groups are cut off.
  for (const Group& g : groups) height += 40 + int((g.pictures.size() + cols - 1) / cols) * itemH;
  QImage sheet(cols * itemW + pad, height, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(0x1b, 0x1e, 0x23));
  QPainter p(&sheet);
  p.setRenderHint(QPainter::Antialiasing);
  const QImage checker = Checker(QSize(big, big));
  int y = pad;
  for (const Group& g : groups) {
    p.setPen(QColor(0xf2, 0x9a, 0x2e));
    p.setFont(Font(22, true));
    p.drawText(pad, y + 28, QString("data/%1  (%2)").arg(g.folder).arg(g.pictures.size()));
    y += 40;
    for (size_t i = 0; i < g.pictures.size(); ++i) {
      const Design& d = g.pictures[i];
      const int x = pad + int(i % cols) * itemW, top = y + int(i / cols) * itemH;
      const QSize box(big, big);
      p.drawImage(x, top, checker);
      p.drawImage(x, top, Shrink(d.image, box));
      // the part a placed element shows
      const double s = double(big) / kBig;
      p.setPen(QPen(QColor(0xf2, 0x9a, 0x2e, 160), 1, Qt::DashLine));
      p.setBrush(Qt::NoBrush);
      // Canvas coordinates are scaled to the panel: a 512 by 256 part is framed 37.5 pixels down
      // and 75 high.
      p.drawRect(QRectF(x + (kBig - d.part.width()) / 2 * s, top + (kBig - d.part.height()) / 2 * s,
                        d.part.width() * s, d.part.height() * s));
      int nx = x + big + pad;
      if (g.gray) {
        p.drawImage(nx, top, checker);
        p.drawImage(nx, top, Shrink(Gray(d.image), box));
        nx += big + pad;
      }
      // thumbnail at its own size on a cell like the chooser's
      p.fillRect(nx, top, kThumb, kThumb, QColor(0x14, 0x16, 0x19));
      p.drawImage(nx, top, Thumbnail(d, g.card));
      p.setPen(QColor(0xe2, 0xe5, 0xea));
      p.setFont(Font(13, false));
      p.drawText(x, top + big + 18,
                 QString("%1   part %2x%3").arg(d.name).arg(d.part.width()).arg(d.part.height()));
    }
    y += int((g.pictures.size() + cols - 1) / cols) * itemH;
  }
  p.end();
  return sheet;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  // Checked after the application object is built, since Qt removes the options it recognises from
  // argc and argv.
  if (argc != 4) {
    std::fprintf(stderr, "usage: catalogen GEN_DIR DATA_DIR SHEET_DIR\n");
    return 2;
  }
  const QString genDir = argv[1], dataDir = argv[2], sheetDir = argv[3];
  if (!LoadFonts()) {
    std::fprintf(stderr, "cannot load the DejaVu fonts from %s\n", CATALOGEN_FONT_DIR);
    return 1;
  }

  // Group order is fixed: rims, stickers, headlight covers.
  std::vector<Group> groups(3);
  groups[0].folder = "felgi";
  // Rims are numbered from 1 without gaps: the first file that is missing or can't be decoded ends
  // the list, and later numbers are not looked at.
  for (int n = 1;; ++n) {
    QImage rim(QString("%1/rim%2.png").arg(genDir).arg(n));
    if (rim.isNull()) break;
    if (rim.size() != QSize(kBig, kBig)) {
      std::fprintf(stderr, "rim%d.png is not %dx%d\n", n, kBig, kBig);
      return 1;
    }
    groups[0].pictures.push_back({QString("felga%1").arg(n, 2, 10, QChar('0')),
                                  rim.convertToFormat(QImage::Format_ARGB32), QSize(kBig, kBig)});
  }
  // Tested before anything is written, so a run without rims leaves the existing catalog
  // untouched.
  if (groups[0].pictures.empty()) {
    std::fprintf(stderr, "no traced rims in %s (run render.sh)\n", qPrintable(genDir));
    return 1;
  }
  groups[1] = {"naklejki", DrawStickers(), true, true};
  groups[2] = {"brewki", DrawCovers(), false, true};

  QDir().mkpath(dataDir);
  QString main;
  QTextStream m(&main);
  m << "; Element catalog: rims, stickers, headlight covers (made by tools/catalogen)\n";
  m << "[data]\nNbGroups=" << groups.size() << "\n\n[groups]\n";
  for (size_t i = 0; i < groups.size(); ++i) m << "group" << i + 1 << "=" << groups[i].folder << "\n";
  m.flush();
  if (!SaveText(main, dataDir + "/data.ini")) return 1;

  for (const Group& g : groups) {
    const QString dir = dataDir + "/" + g.folder;
    Clear(dir);
    QString ini;
    QTextStream s(&ini);
    s << "[data]\nNbPics=" << g.pictures.size() << "\n\n[pics]\n";
    // Keys count from 1: the first cover gives pic1=brewka01, pic1w=512 and pic1h=256.
    for (size_t j = 0; j < g.pictures.size(); ++j) {
      const Design& d = g.pictures[j];
      s << "pic" << j + 1 << "=" << d.name << "\n";
      s << "pic" << j + 1 << "w=" << d.part.width() << "\n";
      s << "pic" << j + 1 << "h=" << d.part.height() << "\n";
      if (!Save(d.image, dir + "/big/" + d.name + ".png")) return 1;
      // The small file's name carries an extra "m", while big and gray use the plain design name.
      if (!Save(Thumbnail(d, g.card), dir + "/small/" + d.name + "m.png")) return 1;
      if (g.gray && !Save(Gray(d.image), dir + "/gray/" + d.name + ".png")) return 1;
    }
    s.flush();
    // Written after the group's pictures, whose saving has created the folder. If one of them
    // fails, the group is left without a data.ini, as Clear removed the old one.
    if (!SaveText(ini, dir + "/data.ini")) return 1;
  }

  QDir().mkpath(sheetDir);
  return Save(ContactSheet(groups), sheetDir + "/contact-sheet.png") ? 0 : 1;
}
