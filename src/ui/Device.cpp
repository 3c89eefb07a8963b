#include "Device.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QPixmap>
#include <QWidget>
#include <QtEndian>
#include <array>
#include <optional>

#include "ButtonImage.h"
#include "art.h"

namespace {

QString& ProgramDirStorage() {
  static QString dir;
  return dir;
}

std::unique_ptr<TIniFile>& LangIniStorage() {
  static std::unique_ptr<TIniFile> ini;
  return ini;
}

std::array<std::optional<QCursor>, kCursorCount>& CursorTable() {
  static std::array<std::optional<QCursor>, kCursorCount> table;
  return table;
}

QString& ResourceRoot() {
  static QString root = QStringLiteral(":/res/");
  return root;
}

QString ResourcePath(const QString& name) {
  InitArtResources();
  return ResourceRoot() + name;
}

}  // namespace

QString ProgramDir() {
  QString& dir = ProgramDirStorage();
  if (dir.isEmpty() && QCoreApplication::instance())
    dir = QCoreApplication::applicationDirPath() + '/';
  return dir;
}

void SetProgramDir(const QString& dir) {
  ProgramDirStorage() = dir.endsWith('/') ? dir : dir + '/';
}

void OpenLangIni() {
  LangIniStorage() = std::make_unique<TIniFile>(TIniFile::FromFile(ProgramDir() + "lang.ini"));
}

void FreeLangIni() { LangIniStorage().reset(); }

bool LangIniOpen() { return LangIniStorage() != nullptr; }

QString LangString(const QString& key) {
  const auto& ini = LangIniStorage();
  return ini ? ini->ReadString(QStringLiteral("Strings"), key) : QString();
}

void SetResourceRoot(const QString& root) {
  ResourceRoot() = root.isEmpty() ? QStringLiteral(":/res/") : root;
}

bool ResourceExists(const QString& name) { return QFile::exists(ResourcePath(name)); }

QImage LoadBitmapResource(const QString& name) {
  QImage img(ResourcePath(name));
  return img.isNull() ? img : img.convertToFormat(QImage::Format_RGB888);
}

QImage LoadPngResource(const QString& name) {
  QImage img(ResourcePath(name));
  return img.isNull() ? img : img.convertToFormat(QImage::Format_ARGB32);
}

bool SkinButton(TButtonImage* button, const QString& prefix) {
  const QString caption = button->Caption();
  const QString states[3] = {QStringLiteral("HOVER"), QStringLiteral("ON"), QStringLiteral("OFF")};
  QImage* pictures[3] = {&button->PictureHover, &button->PictureOn, &button->PictureOff};
  bool got[3] = {false, false, false};
  for (int i = 0; i < 3; ++i) {
    const QString withPrefix = "RES_" + prefix + "_" + caption + "_" + states[i];
    const QString bare = "RES_" + caption + "_" + states[i];
    const QString name = ResourceExists(withPrefix) ? withPrefix
                         : ResourceExists(bare)     ? bare
                                                    : QString();
    if (name.isEmpty()) continue;
    QImage img = LoadBitmapResource(name);
    if (img.isNull()) continue;
    *pictures[i] = img;
    got[i] = true;
  }
  QString hint = LangString(prefix + "_" + caption);
  if (hint.isEmpty()) hint = LangString(caption);
  button->setToolTip(hint);

  const bool gotHover = got[0], gotOn = got[1], gotOff = got[2];
  if (gotOff)
    button->resize(button->PictureOff.size());
  else if (gotOn)
    button->resize(button->PictureOn.size());
  else if (gotHover)
    button->resize(button->PictureHover.size());
  if (!gotOn && gotOff) button->PictureOn = button->PictureOff;
  if (gotOn && !gotOff) button->PictureOff = button->PictureOn;
  return gotHover || gotOn || gotOff;
}

bool CursorFromIcoData(const QByteArray& data, QCursor* cursor) {
  const auto* d = reinterpret_cast<const uchar*>(data.constData());
  const qsizetype n = data.size();
  if (n < 6 + 16) return false;
  const quint16 reserved = qFromLittleEndian<quint16>(d);
  const quint16 type = qFromLittleEndian<quint16>(d + 2);
  const quint16 count = qFromLittleEndian<quint16>(d + 4);
  if (reserved != 0 || (type != 1 && type != 2) || count == 0) return false;
  const uchar* entry = d + 6;
  const int width = entry[0] ? entry[0] : 256;
  const int height = entry[1] ? entry[1] : 256;
  int hotX = qFromLittleEndian<quint16>(entry + 4);
  int hotY = qFromLittleEndian<quint16>(entry + 6);
  const quint32 size = qFromLittleEndian<quint32>(entry + 8);
  const quint32 offset = qFromLittleEndian<quint32>(entry + 12);
  if (offset > quint64(n) || size > quint64(n) - offset || size < 40) return false;
  const uchar* img = d + offset;
  QImage image;
  if (QByteArray::fromRawData(reinterpret_cast<const char*>(img), 8) == "\x89PNG\r\n\x1a\n") {
    image.loadFromData(img, int(size), "PNG");
  } else {
    // A DIB: header, then bottom-up 32-bit BGRA rows (the AND mask after them is not needed).
    const qint32 hdr = qFromLittleEndian<qint32>(img);
    const qint32 w = qFromLittleEndian<qint32>(img + 4);
    const qint32 h2 = qFromLittleEndian<qint32>(img + 8);
    const quint16 bpp = qFromLittleEndian<quint16>(img + 14);
    if (hdr < 40 || w <= 0 || w > 256 || h2 <= 0 || h2 / 2 > 256 || bpp != 32) return false;
    const int h = h2 / 2;
    if (quint64(hdr) + quint64(w) * h * 4 > size) return false;
    image = QImage(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
      memcpy(image.scanLine(h - 1 - y), img + hdr + size_t(y) * w * 4, size_t(w) * 4);
  }
  if (image.isNull() || image.width() != width || image.height() != height) return false;
  if (type == 1) hotX = hotY = 0;  // plain icons carry no hotspot
  *cursor = QCursor(QPixmap::fromImage(image), hotX, hotY);
  return true;
}

namespace {

// Gives cursor 0 to every window that is shown without a cursor of its own (the backdrop during
// the intro, message boxes, file dialogs); their controls inherit it.
class TDefaultCursorFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType() && HasCustomCursor(0)) {
      auto* w = static_cast<QWidget*>(watched);
      if (w->isWindow() && !w->testAttribute(Qt::WA_SetCursor)) w->setCursor(*CursorTable()[0]);
    }
    return false;
  }
};

}  // namespace

void LoadCursors() {
  for (int i = 0; i < kCursorCount; ++i) {
    QFile f(ProgramDir() + "data/cursors/" + QString::number(i) + ".ico");
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) continue;
    QCursor c;
    if (CursorFromIcoData(f.readAll(), &c)) CursorTable()[i] = c;
  }
  static TDefaultCursorFilter* filter = nullptr;
  if (!filter && HasCustomCursor(0) && QCoreApplication::instance()) {
    filter = new TDefaultCursorFilter;
    filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
  }
}

bool HasCustomCursor(int n) { return n >= 0 && n < kCursorCount && CursorTable()[n].has_value(); }

QCursor ScreenCursor(int n) {
  if (HasCustomCursor(n)) return *CursorTable()[n];
  if (HasCustomCursor(0)) return *CursorTable()[0];
  return QCursor(Qt::ArrowCursor);
}

void ResetCursors() {
  for (auto& c : CursorTable()) c.reset();
}
