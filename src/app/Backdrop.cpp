#include "Backdrop.h"
#include "WorkJournal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>

#include "Device.h"
#include "EditSession.h"
#include "MEditor.h"
#include "InscriptionEditor.h"
#include "PickColor.h"
#include "PickElement.h"
#include "UserError.h"
#include "RegularFile.h"

TBackdrop::TBackdrop(TBackTiming timing) : session_(std::make_unique<TEditSession>()) {
  setWindowFlags(Qt::FramelessWindowHint | Qt::Window);
  setWindowTitle(QStringLiteral("Back"));
  setAutoFillBackground(false);
  StartTimer.setSingleShot(true);
  StartTimer.setInterval(timing.startMs);
  CreditsTimer.setSingleShot(true);
  CreditsTimer.setInterval(timing.endMs);
  connect(&StartTimer, &QTimer::timeout, this, &TBackdrop::StartEditor);
  connect(&CreditsTimer, &QTimer::timeout, this, &TBackdrop::EndCredits);
  LoadIntro();
  StartTimer.start();
}

TBackdrop::~TBackdrop() {
  // The windows it created live as long as the backdrop; delete the editor first, it uses the
  // pickers while it shuts down.
  delete MainEditor;
  delete InscriptionEditor;
  delete ElementsChooser;
  delete ColorChooser;
}

void TBackdrop::LoadIntro() { Picture = LoadBitmapResource(QStringLiteral("INTRO")); }

void TBackdrop::ShowBackdrop() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
  show();
}

void TBackdrop::StartEditor() {
  OpenLangIni();
  // The colour chooser comes before the editor: the editor's default colours follow its square.
  ColorChooser = new TColorChooser();
  MainEditor = new TMainEditor(*session_);
  MainEditor->SetPickers({ColorChooser, nullptr, nullptr});
  connect(MainEditor, &TMainEditor::HiddenForCredits, this, [this] { StartCredits(); });
  connect(MainEditor, &TMainEditor::WriteOnBackdrop, this,
          [this](const QString& text, const QFont& font, const QColor& color, QPoint at) {
            WriteText(text, font, color, at);
          });
  // What the first frame does not show is made once it is on screen.
  connect(MainEditor, &TMainEditor::StartUpDone, this, [this] { StartRest(); });
  MainEditor->StartJournal(DefaultJournalFolder());
  MainEditor->SetWindowCursor(ScreenCursor(32));
  SetArrowCursor({ColorChooser, this});

  MainEditor->ShowCentred();
  StartTimer.stop();
  setEnabled(false);
}

void TBackdrop::SetArrowCursor(std::initializer_list<QWidget*> windows) {
  const QCursor arrow = ScreenCursor(32);
  for (QWidget* w : windows) w->setCursor(arrow);
}

void TBackdrop::StartRest() {
  if (!ElementsChooser) ElementsChooser = new TElementsChooser(*session_);
  if (!InscriptionEditor) InscriptionEditor = new TInscriptionEditor(*session_);
  MainEditor->SetPickers({ColorChooser, ElementsChooser, InscriptionEditor});
  SetArrowCursor({ElementsChooser, InscriptionEditor});
  LoadCredits();
}

void TBackdrop::LoadCredits() {
  if (creditsLoaded_) return;
  creditsLoaded_ = true;
  const QString credits = LanguageFile(QStringLiteral("data/credits.bmp"));
  QByteArray bytes;
  TReadError error;
  const bool read = ReadRegularFile(credits, &bytes, 64 << 20, &error);
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer);
  QImage picture = read ? reader.read() : QImage();
  if (picture.isNull()) {
    // The editor is already up; the backdrop keeps the intro for the credits state.
    const QString reason = read                    ? reader.errorString()
                           : error.Key.isEmpty() ? error.SystemMessage
                                                 : LangString(error.Key);
    const QStringList args = {QFileInfo(credits).fileName(), reason};
    QString text = FillArgs(LangString(QStringLiteral("BladPliku")), args);
    if (text.isEmpty()) text = args.join(QStringLiteral(": "));  // without lang.ini
    QMessageBox::critical(nullptr, QString(), text);
    return;
  }
  Picture = picture.convertToFormat(QImage::Format_RGB888);
  writing_ = QImage();
  update();
}

// The backdrop is the application's main window: closing it ends the program, also during the
// intro, before the other windows exist.
void TBackdrop::closeEvent(QCloseEvent* e) {
  // While the editor is up, closing the backdrop closes the editor, which asks about unsaved
  // work and then shows the credits.
  if (MainEditor && MainEditor->isVisible()) {
    e->ignore();
    MainEditor->close();
    return;
  }
  StartTimer.stop();
  e->accept();
  QApplication::quit();
}

void TBackdrop::EndCredits() {
  CreditsTimer.stop();
  QApplication::quit();
}

void TBackdrop::StartCredits() {
  LoadCredits();  // when the program ends before the rest of start-up ran
  CreditsTimer.start();
  // The backdrop took no input while the editor was up; now it is the only window shown.
  setEnabled(true);
  setFocusPolicy(Qt::StrongFocus);
  raise();
  activateWindow();
  setFocus();
}

void TBackdrop::mousePressEvent(QMouseEvent* e) {
  if (CreditsTimer.isActive())
    EndCredits();
  else
    QWidget::mousePressEvent(e);
}

void TBackdrop::keyPressEvent(QKeyEvent* e) {
  // A key still held from answering the exit question repeats; only a fresh press counts.
  if (CreditsTimer.isActive() && !e->isAutoRepeat())
    EndCredits();
  else
    QWidget::keyPressEvent(e);
}

void TBackdrop::WriteText(const QString& text, const QFont& font, const QColor& color, QPoint at) {
  if (writing_.size() != size()) {
    writing_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    writing_.fill(Qt::transparent);
  }
  QPainter p(&writing_);
  p.setFont(font);
  p.setPen(color);
  p.drawText(at.x(), at.y() + QFontMetrics(font).ascent(), text);
  update();
}

void TBackdrop::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (!Picture.isNull())
    p.drawImage((width() - Picture.width()) / 2, (height() - Picture.height()) / 2, Picture);
  if (!writing_.isNull()) p.drawImage(0, 0, writing_);
}
