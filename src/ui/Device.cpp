/*
 * Finds what the interface needs at run time: files in the program folder, translated texts,
 * embedded pictures and cursors. The shared state sits in function-local statics, built on first
 * use. Set the program folder and the language before OpenLangIni, which reads the text files
 * once; a later language change moves picture and file lookups at once, but the texts only after
 * another OpenLangIni. SkinButton draws on both the pictures and the texts.
 */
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
#include "IcoCursor.h"
#include "RegularFile.h"
#include "art.h"

namespace {

QString& ProgramDirStorage() {
  static QString dir;
  return dir;
}

// The interface language's texts, and the Polish ones behind them for keys the first lacks.
struct TLangTexts {
  TIniFile Chosen;
  std::optional<TIniFile> Polish;  // only when the chosen file is another one
};

std::unique_ptr<TLangTexts>& LangIniStorage() {
  static std::unique_ptr<TLangTexts> ini;
  return ini;
}

TLanguage& LanguageStorage() {
  static TLanguage language = TLanguage::Polish;
  return language;
}

std::array<std::optional<QCursor>, kCursorCount>& CursorTable() {
  static std::array<std::optional<QCursor>, kCursorCount> table;
  return table;
}

QString& ResourceRoot() {
  static QString root = QStringLiteral(":/res/");
  return root;
}

// Only the language's own copy is checked for existence. The plain path is returned unchecked, so
// callers must cope with a file that is not there.
QString ResourcePath(const QString& name) {
  InitArtResources();
  const QString folder = LanguagePictureFolder(LanguageStorage());
  if (!folder.isEmpty()) {
    const QString own = ResourceRoot() + folder + name;
    if (QFile::exists(own)) return own;
  }
  return ResourceRoot() + name;
}

}  // namespace

QString ProgramDir() {
  QString& dir = ProgramDirStorage();
  // Qt knows the executable's folder only once an application object exists. Before that the
  // result stays empty and is not cached, so a later call can still fill it in.
  if (dir.isEmpty() && QCoreApplication::instance())
    dir = QCoreApplication::applicationDirPath() + '/';
  return dir;
}

void SetProgramDir(const QString& dir) {
  ProgramDirStorage() = dir.endsWith('/') ? dir : dir + '/';
}

void SetInterfaceLanguage(TLanguage language) { LanguageStorage() = language; }

TLanguage InterfaceLanguage() { return LanguageStorage(); }

QString LanguageFile(const QString& polishPath) {
  const QString own = ProgramDir() + LanguageFilePath(polishPath, LanguageStorage());
  return QFile::exists(own) ? own : ProgramDir() + polishPath;
}

void OpenLangIni() {
  // Both files are read before the stored set is replaced, so opening again swaps the texts in one
  // step.
  auto texts = std::make_unique<TLangTexts>();
  const QString polish = LanguageFileName(TLanguage::Polish);
  const QString chosen = LanguageFileName(LanguageStorage());
  texts->Chosen = TIniFile::FromFile(ProgramDir() + chosen);
  // With Polish chosen, a second copy would only repeat the same lookups.
  if (chosen != polish) texts->Polish = TIniFile::FromFile(ProgramDir() + polish);
  LangIniStorage() = std::move(texts);
}

void FreeLangIni() { LangIniStorage().reset(); }

bool LangIniOpen() { return LangIniStorage() != nullptr; }

QString LangString(const QString& key) {
  const auto& texts = LangIniStorage();
  if (!texts) return QString();
  const QString section = QStringLiteral("Strings");
  // The Polish text is fetched first because it serves as the default for the lookup in the chosen
  // file.
  const QString polish = texts->Polish ? texts->Polish->ReadString(section, key) : QString();
  return texts->Chosen.ReadString(section, key, polish);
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

// The caption doubles as the resource key. With prefix "A" and caption "B" the hover picture is
// sought as "RES_A_B_HOVER", then "RES_B_HOVER". Each state is resolved separately, so one button
// may mix both kinds of name.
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
    // A state that isn't found keeps the picture it had before; got records only what this call
    // loaded.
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
  // The pictures were assigned directly, without the resizing setters, so the size is set here
  // once: off first, then on, then hover.
  if (gotOff)
    button->resize(button->PictureOff.size());
  else if (gotOn)
    button->resize(button->PictureOn.size());
  else if (gotHover)
    button->resize(button->PictureHover.size());
  // On and off stand in for each other, so a button with just one of them doesn't go blank when
  // its state changes. Hover is never used as a substitute.
  if (!gotOn && gotOff) button->PictureOn = button->PictureOff;
  if (gotOn && !gotOff) button->PictureOff = button->PictureOn;
  return gotHover || gotOn || gotOff;
}

bool CursorFromIcoData(const QByteArray& data, QCursor* cursor) {
  QImage image;
  QPoint hotspot;
  // On failure the caller's cursor is left untouched.
  if (!DecodeIcoCursor(data, &image, &hotspot)) return false;
  *cursor = QCursor(QPixmap::fromImage(image), hotspot.x(), hotspot.y());
  return true;
}

namespace {

// Gives cursor 0 to every window that is shown without a cursor of its own (the backdrop during
// the intro, message boxes, file dialogs); their controls inherit it.
class TDefaultCursorFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Cursor 0 is checked at each show because ResetCursors can empty the table while the filter
    // stays installed.
    if (event->type() == QEvent::Show && watched->isWidgetType() && HasCustomCursor(0)) {
      auto* w = static_cast<QWidget*>(watched);
      // setCursor sets WA_SetCursor, so a window that chose its own cursor is skipped, and one
      // served here is not served again.
      if (w->isWindow() && !w->testAttribute(Qt::WA_SetCursor)) w->setCursor(*CursorTable()[0]);
    }
    // The filter only watches; returning true would swallow the event.
    return false;
  }
};

}  // namespace

void LoadCursors() {
  for (int i = 0; i < kCursorCount; ++i) {
    QByteArray bytes;
    // That is 4,194,304 bytes; the pixels of one such entry take 256 * 256 * 4 = 262,144.
    constexpr qint64 kMaxCursorBytes = 4 << 20;  // several 256x256 32-bit entries fit
    if (!ReadRegularFile(ProgramDir() + "data/cursors/" + QString::number(i) + ".ico", &bytes,
                         kMaxCursorBytes))
      continue;
    QCursor c;
    // An undecodable file leaves its slot as it was and does not stop the loop.
    if (CursorFromIcoData(bytes, &c)) CursorTable()[i] = c;
  }
  static TDefaultCursorFilter* filter = nullptr;
  // Installed at most once; repeated loads need no new filter because it reads the table at the
  // moment a window is shown.
  if (!filter && HasCustomCursor(0) && QCoreApplication::instance()) {
    filter = new TDefaultCursorFilter;
    filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
  }
}

bool HasCustomCursor(int n) { return n >= 0 && n < kCursorCount && CursorTable()[n].has_value(); }

// An out-of-range number is not an error: 40 takes the same fallbacks as an empty slot.
QCursor ScreenCursor(int n) {
  if (HasCustomCursor(n)) return *CursorTable()[n];
  if (HasCustomCursor(0)) return *CursorTable()[0];
  return QCursor(Qt::ArrowCursor);
}

void ResetCursors() {
  for (auto& c : CursorTable()) c.reset();
}
