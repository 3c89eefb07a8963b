/*
 * Puts the editor's questions to the user through Qt's file, message, print and progress dialogs.
 * The file choosers build a dialog, run it through one shared helper and hand back a path, where
 * an empty string means cancelled. Captions and filters come from the language file, so that has
 * to be open first. Progress is the one dialog that outlives a call: it is kept between reports of
 * a task and dropped at the end or on cancel.
 */
#include "EditorDialogs.h"

#include <QDesktopServices>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QUrl>

#include "Device.h"
#include "PictureFile.h"

namespace {

// Blocks until the dialog closes. Cancelling and accepting without a file both give an empty
// string, so callers have one case to test.
QString Chosen(QFileDialog& dialog) {
  return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
             ? dialog.selectedFiles().first()
             : QString();
}

}  // namespace

QString TDesktopDialogs::ChoosePhotoFile(const QString& folder) {
  QFileDialog dialog(owner_, QString(), folder, LangString(QStringLiteral("FiltrZdjec")));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  return Chosen(dialog);
}

QString TDesktopDialogs::ChooseProjectFile(bool save, const QString& start) {
  QFileDialog dialog(owner_, QString(), start, LangString(QStringLiteral("FiltrProjektow")));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // A name typed as "car" comes back as "car.ora".
  if (save) dialog.setDefaultSuffix(QStringLiteral("ora"));
  return Chosen(dialog);
}

TDesktopDialogs::TDesktopDialogs(QWidget* owner) : owner_(owner) {}
// Defined here, where QProgressDialog is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
TDesktopDialogs::~TDesktopDialogs() = default;

QString TDesktopDialogs::ChooseSaveFile(const QString& suggested, QString& filter,
                                        TPictureSizes& sizes) {
  QFileDialog dialog(owner_, LangString(QStringLiteral("ZapiszObraz")), suggested);
  // Qt's own dialog is a widget with a grid layout, which the size row below is added to; a native
  // one would not show that row.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(LangString(QStringLiteral("FiltrZapisu")).split(QStringLiteral(";;")));
  // The default suffix follows the chosen filter, so a name typed without an extension gets it
  // before the dialog asks about replacing an existing file.
  auto follow = [&dialog](const QString& chosen) {
    // The empty file name leaves the filter alone to decide the format.
    dialog.setDefaultSuffix(PictureExtension(PictureFormatFor(QString(), chosen)));
  };
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, follow);
  // The signal comes only when the filter changes, so the one selected at the start is applied by
  // hand.
  follow(dialog.selectedNameFilter());
  // The size, under the file type, when the photo's own size differs from the editing size.
  QComboBox* size = nullptr;
  // Without a grid, or with an invalid full size, size stays null and sizes.AtFull is left as the
  // caller set it.
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()); grid && sizes.Full.isValid()) {
    const auto named = [](const char* key, QSize s) {
      return LangString(QLatin1String(key)).arg(s.width()).arg(s.height());
    };
    size = new QComboBox(&dialog);
    size->addItem(named("RozmiarPelny", sizes.Full));
    size->addItem(named("RozmiarEdycji", sizes.Editing));
    size->setCurrentIndex(sizes.AtFull ? 0 : 1);
    // Read before adding anything, so the label and the box share the same new row.
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(LangString(QStringLiteral("RozmiarObrazu")), &dialog), row, 0);
    grid->addWidget(size, row, 1);
  }
  const QString file = Chosen(dialog);
  // On cancel, filter and sizes keep the caller's values.
  if (!file.isEmpty()) {
    filter = dialog.selectedNameFilter();
    // Index 0 is the full size, matching the order the items were added in.
    if (size) sizes.AtFull = size->currentIndex() == 0;
  }
  return file;
}

// Called repeatedly by a running task. The first report below 1 makes the dialog and fixes its
// text; later ones only move the bar, so 0.25 sets it to 250 of 1000. A report after a cancel
// would start a new dialog, so the task should stop on false.
bool TDesktopDialogs::ShowProgress(const QString& text, double done) {
  if (done >= 1) {
    progress_.reset();
    return true;
  }
  if (!progress_) {
    progress_ = std::make_unique<QProgressDialog>(text, LangString(QStringLiteral("CANCEL")), 0,
                                                  1000, owner_);
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setMinimumDuration(500);
    // Closing is left to progress_.reset(), not to the bar reaching its maximum.
    progress_->setAutoReset(false);
    progress_->setAutoClose(false);
    progress_->setValue(0);
    progressShown_.start();
  }
  // Setting the value lets the dialog appear, repaint and take the cancel button's click, but
  // only when the value changes and, before the dialog is up, not while it stays at 0: a task
  // that waits at 0 (a decode) or between two values still shows it after half a second and
  // takes the click.
  progress_->setValue(int(done * 1000));
  if (!progress_->isVisible() && progressShown_.elapsed() >= 500) progress_->show();
  if (progress_->isVisible()) QCoreApplication::processEvents();
  // Read after the events have run, since they deliver the click, and kept in a variable because
  // the reset destroys the dialog.
  const bool cancelled = progress_->wasCanceled();
  if (cancelled) progress_.reset();
  return !cancelled;
}

bool TDesktopDialogs::SetUpPrinter(QPrinter& printer) {
  return QPrintDialog(&printer, owner_).exec() == QDialog::Accepted;
}

bool TDesktopDialogs::Ask(TQuestion kind, const QString& caption, const QString& text) {
  // The exit question has no parent window. Closing either box without choosing counts as No.
  if (kind == TQuestion::Exit)
    return QMessageBox::question(nullptr, caption, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, owner_);
  return box.exec() == QMessageBox::Yes;
}

TUnsavedAnswer TDesktopDialogs::AskUnsaved(const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::NoButton, owner_);
  QPushButton* save =
      box.addButton(LangString(QStringLiteral("ZmianyZapisz")), QMessageBox::AcceptRole);
  QPushButton* discard =
      box.addButton(LangString(QStringLiteral("ZmianyPorzuc")), QMessageBox::DestructiveRole);
  QPushButton* cancel =
      box.addButton(LangString(QStringLiteral("ZmianyAnuluj")), QMessageBox::RejectRole);
  box.setDefaultButton(save);
  // Escape or closing the box then counts as a click on cancel, so the work is kept.
  box.setEscapeButton(cancel);
  box.exec();
  // Buttons with custom texts are told apart by pointer; whatever is neither save nor discard is
  // treated as Cancel.
  return box.clickedButton() == save      ? TUnsavedAnswer::Save
         : box.clickedButton() == discard ? TUnsavedAnswer::Discard
                                          : TUnsavedAnswer::Cancel;
}

void TDesktopDialogs::ShowError(const QString& text) {
  QMessageBox::warning(owner_, LangString(QStringLiteral("Blad")), text);
}

void TDesktopDialogs::OpenDocument(const QString& path) {
  // fromLocalFile keeps characters such as "#" part of the path instead of reading them as URL
  // syntax.
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
