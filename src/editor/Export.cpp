// The finished picture: the composition captured off screen at the photo's resolution, and the
// finishing mode's commands that save, print and copy it.
#include "Export.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>

#include "Capture.h"
#include "Device.h"
#include "History.h"
#include "MEditor.h"
#include "PhotoFolder.h"
#include "PictureFile.h"
#include "EditingState.h"

namespace {

// The save dialog, starting at the suggested file. Its default suffix follows the chosen filter,
// so a name typed without an extension gets it before the dialog asks about replacing an
// existing file.
QString RunSaveDialog(QWidget* parent, const QString& suggested, QString& filter) {
  QFileDialog dialog(parent, LangString(QStringLiteral("ZapiszObraz")), suggested);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(LangString(QStringLiteral("FiltrZapisu")).split(QStringLiteral(";;")));
  auto follow = [&dialog](const QString& chosen) {
    dialog.setDefaultSuffix(PictureExtension(PictureFormatFor(QString(), chosen)));
  };
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, follow);
  follow(dialog.selectedNameFilter());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  filter = dialog.selectedNameFilter();
  return dialog.selectedFiles().first();
}

}  // namespace

QString PicturesFolder() {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

QString SuggestedFile(const QString& lastFolder, const QString& nameSuffix,
                      const QString& extension) {
  return SuggestedSavePath(lastFolder, WorkFile(), PicturesFolder(),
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
  if (!PhotoLoaded() || !PhotoLayer || !DrawingPanel->GLReady()) return;
  TFrameInputs in = FrameInputs();
  in.ElementsBetweenPasses = true;  // the full second pass: same pixels, nothing to work out
  const bool wasRunning = CaptureRunning;
  CaptureRunning = true;
  QImage picture = CaptureComposition(in);
  CaptureRunning = wasRunning;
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

void TMainEditor::SavePictureCommand() {
  if (!PhotoLoaded()) return;
  QString filter;
  // The first of the dialog's formats is its default.
  const QString firstFilter = LangString(QStringLiteral("FiltrZapisu")).section(QStringLiteral(";;"), 0, 0);
  const QString suggested =
      SuggestedFile(LastPictureFolder, LangString(QStringLiteral("PrzyrostekObrazu")),
                    PictureExtension(PictureFormatFor(QString(), firstFilter)));
  const QString chosen = ChooseSaveFile ? ChooseSaveFile(suggested, filter)
                                        : RunSaveDialog(this, suggested, filter);
  if (chosen.isEmpty()) return;
  const TPictureFormat format = PictureFormatFor(chosen, filter);
  const QString fileName = WithPictureExtension(chosen, format);
  if (QFileInfo(QFileInfo(fileName).absolutePath()).isDir())
    LastPictureFolder = QFileInfo(fileName).absolutePath();
  QImage picture;
  RenderFinishedPicture(picture);
  if (picture.isNull()) {
    ShowError(LangString(QStringLiteral("ObrazNiedostepny")));
    return;
  }
  // The flattened picture does not keep the work (layers, marking, elements): only a saved
  // project counts as saved.
  const TSaveFailure failure = SavePicture(picture, fileName, format);
  if (failure != TSaveFailure::None)
    ShowError(LangString(QStringLiteral("ZapisNieudany")).arg(QDir::toNativeSeparators(fileName)) +
              QLatin1Char('\n') + LangString(QLatin1String(SaveFailureKey(failure))));
}

void TMainEditor::PrintPictureCommand() {
  if (!PhotoLoaded()) return;
  QPrinter printer(QPrinter::HighResolution);
  PreparePrinter(printer, QSize(View.PhotoWidth, View.PhotoHeight));
  const bool accepted = SetUpPrinter ? SetUpPrinter(printer)
                                     : QPrintDialog(&printer, this).exec() == QDialog::Accepted;
  if (!accepted) return;
  QImage picture;
  RenderFinishedPicture(picture);
  if (picture.isNull()) {
    ShowError(LangString(QStringLiteral("ObrazNiedostepny")));
    return;
  }
  if (!PrintPicture(printer, picture)) ShowError(LangString(QStringLiteral("DrukNieudany")));
}

void TMainEditor::CopyPictureCommand() {
  if (!PhotoLoaded()) return;
  QImage picture;
  RenderFinishedPicture(picture);
  if (picture.isNull()) {
    ShowError(LangString(QStringLiteral("ObrazNiedostepny")));
    return;
  }
  QGuiApplication::clipboard()->setImage(picture);
}
