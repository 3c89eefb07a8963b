// The finished picture: the composition captured off screen at the photo's resolution, and the
// finishing mode's commands that save, print and copy it.
#include "Export.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPageLayout>
#include <QPrinter>
#include <QStandardPaths>

#include "Capture.h"
#include "Device.h"
#include "ElementLight.h"
#include "History.h"
#include "MEditor.h"
#include "PhotoFolder.h"
#include "PictureFile.h"
#include "EditSession.h"

QString PicturesFolder() {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

QString SuggestedFile(const QString& lastFolder, const QString& workFile,
                      const QString& nameSuffix, const QString& extension) {
  return SuggestedSavePath(lastFolder, workFile, PicturesFolder(),
                           LangString(QStringLiteral("NazwaPracy")), nameSuffix, extension);
}

void PreparePrinter(QPrinter& printer, QSize picture) {
  printer.setPageOrientation(picture.width() > picture.height() ? QPageLayout::Landscape
                                                                : QPageLayout::Portrait);
}

bool PrintPicture(QPrinter& printer, const QImage& picture) {
  QPainter painter;
  if (picture.isNull() || !painter.begin(&printer)) return false;
  // The painter's origin is the printable area's corner.
  const QRectF page(0, 0, printer.width(), printer.height());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(FitPictureRect(picture.size(), page), picture);
  return painter.end();
}

void TMainEditor::RenderFinishedPicture(QImage& bitmap) {
  if (!session_.PhotoLoaded() || !session_.PhotoLayer || !DrawingPanel->GLReady()) return;
  RefreshElementLight(session_);
  TFrameInputs in = FrameInputs();
  in.ElementsBetweenPasses = true;  // the full second pass: same pixels, nothing to work out
  const bool wasRunning = session_.CaptureRunning;
  session_.CaptureRunning = true;
  QImage picture = CaptureComposition(in);
  session_.CaptureRunning = wasRunning;
  if (!picture.isNull()) bitmap = std::move(picture);
}

QImage TMainEditor::CapturePicture() {
  QImage picture;
  RenderFinishedPicture(picture);
  return picture;
}

void TMainEditor::FinishPicture(TFinish what) {
  switch (what) {
    case TFinish::Save: SavePictureCommand(); break;
    case TFinish::Print: PrintPictureCommand(); break;
    case TFinish::Copy: CopyPictureCommand(); break;
  }
}

void TMainEditor::DeliverFinishedPicture(
    const std::function<QString(const QImage& picture)>& deliver) {
  QImage picture;
  RenderFinishedPicture(picture);
  const QString failure =
      picture.isNull() ? LangString(QStringLiteral("ObrazNiedostepny")) : deliver(picture);
  if (!failure.isEmpty()) dialogs_->ShowError(failure);
}

void TMainEditor::SavePictureCommand() {
  if (!session_.PhotoLoaded()) return;
  QString filter;
  // The first of the dialog's formats is its default.
  const QString firstFilter = LangString(QStringLiteral("FiltrZapisu")).section(QStringLiteral(";;"), 0, 0);
  const QString suggested =
      SuggestedFile(LastPictureFolder, session_.Files.WorkFile(), LangString(QStringLiteral("PrzyrostekObrazu")),
                    PictureExtension(PictureFormatFor(QString(), firstFilter)));
  const QString chosen = dialogs_->ChooseSaveFile(suggested, filter);
  if (chosen.isEmpty()) return;
  const TPictureFormat format = PictureFormatFor(chosen, filter);
  const QString fileName = WithPictureExtension(chosen, format);
  // The dialog asked about replacing the name as typed; a name given the format's extension
  // here ("auto.gif.jpg") is asked about here.
  if (fileName != chosen && QFileInfo::exists(fileName) &&
      !dialogs_->Ask(TQuestion::Editor, LangString(QStringLiteral("Pytanie")),
                     LangString(QStringLiteral("ZastapicPlik"))
                         .arg(QDir::toNativeSeparators(fileName))))
    return;
  if (QFileInfo(QFileInfo(fileName).absolutePath()).isDir())
    LastPictureFolder = QFileInfo(fileName).absolutePath();
  // The flattened picture does not keep the work (layers, marking, elements): only a saved
  // project counts as saved.
  DeliverFinishedPicture([&](const QImage& picture) {
    const TSaveFailure failure = SavePicture(picture, fileName, format);
    if (failure == TSaveFailure::None) return QString();
    return LangString(QStringLiteral("ZapisNieudany")).arg(QDir::toNativeSeparators(fileName)) +
           QLatin1Char('\n') + LangString(QLatin1String(SaveFailureKey(failure)));
  });
}

void TMainEditor::PrintPictureCommand() {
  if (!session_.PhotoLoaded()) return;
  QPrinter printer(QPrinter::HighResolution);
  PreparePrinter(printer, QSize(session_.View.PhotoWidth, session_.View.PhotoHeight));
  if (!dialogs_->SetUpPrinter(printer)) return;
  DeliverFinishedPicture([&](const QImage& picture) {
    return PrintPicture(printer, picture) ? QString() : LangString(QStringLiteral("DrukNieudany"));
  });
}

void TMainEditor::CopyPictureCommand() {
  if (!session_.PhotoLoaded()) return;
  DeliverFinishedPicture([](const QImage& picture) {
    QGuiApplication::clipboard()->setImage(picture);
    return QString();
  });
}
