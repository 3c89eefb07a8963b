// artgen <artdir> <bindir> <textdir> [assetdir]
// Draws every picture of the interface into <artdir> with art.qrc listing them (and the files
// of [assetdir]) under the prefix "/res", writes the cursors and the credits picture into the
// runtime folder <bindir>, and a contact sheet of everything for review. The words in the
// pictures are the interface texts of <textdir>: the Polish set is the full one, and each other
// language adds its own copy of every picture its words change (under "/res/en/" for English,
// the credits as data/credits-en.bmp).

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QTextStream>
#include <cstdio>

#include "IniFile.h"
#include "Language.h"
#include "kit.h"
#include "scenes.h"

namespace {

using artgen::CursorArt;
using artgen::Picture;

bool Fail(const QString& what) {
  std::fprintf(stderr, "artgen: %s\n", qPrintable(what));
  return false;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return Fail("cannot write " + path);
  f.write(bytes);
  return f.commit() || Fail("cannot write " + path);
}

QByteArray Encode(const QImage& img, const char* format) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format);
  return bytes;
}

// Bitmap resources are opaque RGB; PNG resources keep their alpha.
QByteArray EncodePicture(const Picture& pic) {
  return Encode(
      pic.image.convertToFormat(pic.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888), "PNG");
}

// A Windows cursor file: one 32x32 entry whose two 16-bit fields carry the hot spot, the
// image stored as PNG data.
QByteArray CursorFile(const CursorArt& c) {
  const QByteArray png = Encode(c.image, "PNG");
  QByteArray out;
  QDataStream ds(&out, QIODevice::WriteOnly);
  ds.setByteOrder(QDataStream::LittleEndian);
  ds << quint16(0) << quint16(2) << quint16(1);
  ds << quint8(32) << quint8(32) << quint8(0) << quint8(0);
  ds << quint16(c.hotspot.x()) << quint16(c.hotspot.y());
  ds << quint32(png.size()) << quint32(6 + 16);
  out.append(png);
  return out;
}

QString XmlEscape(QString s) {
  return s.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;").replace('"', "&quot;");
}

struct SheetItem {
  QString caption;
  QImage image;
  double scale = 1.0;
};

QImage ContactSheet(const std::vector<SheetItem>& items) {
  const int width = 1800, pad = 14;
  const QFont font = artgen::Font(10, false, true);
  const QFontMetricsF fm(font);
  struct Placed {
    QRect box;
    const SheetItem* item;
  };
  std::vector<Placed> placed;
  int x = pad, y = pad + 40, rowH = 0;
  for (const SheetItem& it : items) {
    const QSize shown = (QSizeF(it.image.size()) * it.scale).toSize();
    const int w = std::max(shown.width(), int(fm.horizontalAdvance(it.caption)) + 2);
    const int h = shown.height() + 28;
    if (x + w > width - pad) {
      x = pad;
      y += rowH + pad;
      rowH = 0;
    }
    placed.push_back({QRect(x, y, w, h), &it});
    x += w + pad;
    rowH = std::max(rowH, h);
  }
  QImage sheet(width, y + rowH + pad, QImage::Format_RGB32);
  sheet.fill(QColor(0x3b, 0x3e, 0x44));
  QPainter p(&sheet);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setFont(artgen::Font(18, true, false));
  p.setPen(QColor(0xf2, 0x9a, 0x2e));
  p.drawText(QPoint(pad, 34), "carstyler: interface pictures (large ones at 50%)");
  p.setFont(font);
  for (const Placed& pl : placed) {
    const SheetItem& it = *pl.item;
    const QSize shown = (QSizeF(it.image.size()) * it.scale).toSize();
    const QRect target(pl.box.topLeft(), shown);
    if (it.image.hasAlphaChannel()) {
      for (int cy = 0; cy < shown.height(); cy += 6)
        for (int cx = 0; cx < shown.width(); cx += 6)
          p.fillRect(QRect(target.x() + cx, target.y() + cy, std::min(6, shown.width() - cx),
                           std::min(6, shown.height() - cy)),
                     ((cx + cy) / 6) % 2 ? QColor(0x9a, 0x9a, 0x9a) : QColor(0xd0, 0xd0, 0xd0));
    }
    p.drawImage(target, it.image);
    p.setPen(QColor(0xe8, 0xea, 0xee));
    p.drawText(QPointF(pl.box.x(), target.bottom() + 14), it.caption);
    p.setPen(QColor(0xa0, 0xa6, 0xb0));
    p.drawText(QPointF(pl.box.x(), target.bottom() + 26),
               QString("%1 x %2").arg(it.image.width()).arg(it.image.height()));
  }
  p.end();
  return sheet;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: artgen <artdir> <bindir> <textdir> [assetdir]\n");
    return 2;
  }
  const QString artDir = QString::fromLocal8Bit(argv[1]);
  const QString binDir = QString::fromLocal8Bit(argv[2]);
  const QString textDir = QString::fromLocal8Bit(argv[3]);
  const QString assetDir = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
  if (!artgen::LoadFonts()) std::fprintf(stderr, "artgen: DejaVu fonts not found\n");
  if (!QDir().mkpath(artDir) || !QDir().mkpath(binDir + "/data/cursors")) {
    Fail("cannot create the output folders");
    return 1;
  }

  // Every picture in every language; a language's own copy is kept where it differs from the
  // Polish picture of the same name.
  struct LanguageArt {
    TLanguage language;
    std::vector<Picture> pictures;
    QImage credits;
  };
  std::vector<LanguageArt> languages;
  for (TLanguage language : {TLanguage::Polish, TLanguage::English}) {
    const QString textFile = textDir + "/" + LanguageFileName(language);
    if (!QFileInfo(textFile).isFile()) {
      Fail("no interface texts in " + textFile);
      return 1;
    }
    const TIniFile texts = TIniFile::FromFile(textFile);
    artgen::SetWords(&texts);
    LanguageArt art{language, {}, {}};
    art.pictures.push_back({"INTRO", artgen::DrawIntro(), false});
    artgen::AddEditorArt(artgen::DrawMainBack(), art.pictures);
    artgen::AddPickerArt(art.pictures);
    art.credits = artgen::DrawCredits();
    artgen::SetWords(nullptr);
    languages.push_back(std::move(art));
  }
  const std::vector<Picture>& polish = languages.front().pictures;
  std::vector<Picture> pictures = polish;
  for (size_t i = 1; i < languages.size(); ++i) {
    const QString folder = LanguagePictureFolder(languages[i].language);
    if (!QDir().mkpath(artDir + "/" + folder)) {
      Fail("cannot create the output folders");
      return 1;
    }
    const std::vector<Picture>& own = languages[i].pictures;
    for (size_t k = 0; k < own.size(); ++k)
      if (own[k].name != polish[k].name || own[k].image != polish[k].image)
        pictures.push_back({folder + own[k].name, own[k].image, own[k].alpha});
  }

  QString qrc;
  QTextStream q(&qrc);
  q << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/res\">\n";
  for (const Picture& pic : pictures) {
    const QString file = pic.name + ".png";
    // Unchanged pictures keep their time stamps.
    const QByteArray bytes = EncodePicture(pic);
    QFile existing(artDir + "/" + file);
    const bool same = existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes;
    if (!same && !WriteFile(artDir + "/" + file, bytes)) return 1;
    q << "  <file alias=\"" << XmlEscape(pic.name) << "\">" << XmlEscape(file) << "</file>\n";
  }
  // Committed resources (the sample photo and the like), named after their files.
  if (!assetDir.isEmpty()) {
    const QFileInfoList assets =
        QDir(assetDir).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& fi : assets)
      q << "  <file alias=\"" << XmlEscape(fi.completeBaseName()) << "\">"
        << XmlEscape(fi.absoluteFilePath()) << "</file>\n";
  }
  q << "</qresource>\n</RCC>\n";
  q.flush();

  std::vector<CursorArt> cursors = artgen::DrawCursors();
  for (const CursorArt& c : cursors)
    if (!WriteFile(QString("%1/data/cursors/%2.ico").arg(binDir).arg(c.number), CursorFile(c)))
      return 1;
  for (const LanguageArt& art : languages)
    if (!WriteFile(binDir + "/" + LanguageFilePath("data/credits.bmp", art.language),
                   Encode(art.credits.convertToFormat(QImage::Format_RGB888), "BMP")))
      return 1;
  // The desktop's icon in the sizes of the freedesktop icon theme.
  std::vector<QImage> appIcons;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const QString dir = QString("%1/icons/hicolor/%2x%2/apps").arg(artDir).arg(size);
    appIcons.push_back(artgen::DrawAppIcon(size));
    if (!QDir().mkpath(dir) || !WriteFile(dir + "/carstyler.png", Encode(appIcons.back(), "PNG")))
      return 1;
  }

  std::vector<SheetItem> items;
  for (const Picture& pic : pictures) {
    const bool large = pic.image.width() >= 1024;
    items.push_back({pic.name, pic.image, large ? 0.5 : 1.0});
  }
  for (const CursorArt& c : cursors)
    items.push_back({QString("data/cursors/%1.ico (hot spot %2,%3)")
                         .arg(c.number)
                         .arg(c.hotspot.x())
                         .arg(c.hotspot.y()),
                     c.image, 1.0});
  for (const LanguageArt& art : languages)
    items.push_back({LanguageFilePath("data/credits.bmp", art.language), art.credits, 0.5});
  items.push_back({"application icon, 256 px", appIcons.back(), 1.0});
  for (const LanguageArt& art : languages)
    for (const char* mode : {"ZDJECIE", "LAKIEROWANIE", "NAKLEJKI"}) {
      const QImage preview = artgen::EditorPreview(art.pictures, mode);
      const QString code = LanguageCode(art.language);
      items.push_back({QString("preview (%1): main editor in %2").arg(code, mode), preview, 0.5});
      const QString file =
          LanguageFilePath(QString("preview-%1.png").arg(QString(mode).toLower()), art.language);
      if (!WriteFile(artDir + "/" + file, Encode(preview, "PNG"))) return 1;
    }
  if (!WriteFile(artDir + "/contact-sheet.png", Encode(ContactSheet(items), "PNG"))) return 1;
  // The qrc goes last: its time stamp tells the build that everything above is done.
  return WriteFile(artDir + "/art.qrc", qrc.toUtf8()) ? 0 : 1;
}
