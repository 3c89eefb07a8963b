// The second half of the main window's start-up: what the first frame does not show waits until
// that frame is on screen, so the window and the sample photo appear as soon as they can.
#include <QDir>
#include <QLocale>
#include <QTimer>
#include <memory>

#include <malloc.h>

#include "EditSession.h"
#include "Catalog.h"
#include "Device.h"
#include "MEditor.h"
#include "Player.h"
#include "ElementTextures.h"
#include "JournalRecovery.h"
#include "ToolPanel.h"
#include "WorkJournal.h"

void TMainEditor::StartJournal(const QString& folder) {
  journal_ = std::make_unique<TWorkJournal>(session_, folder);
  journal_->OnFailure = [this, folder] {
    dialogs_->ShowError(LangString(QStringLiteral("DziennikBladZapisu")).arg(QDir::toNativeSeparators(folder)));
  };
  journal_->OnResumed = [this] { dialogs_->ShowError(LangString(QStringLiteral("DziennikWznowiony"))); };
}

void TMainEditor::StopJournal() { journal_.reset(); }

void TMainEditor::OfferRecovery() {
  if (!journal_ || !session_.History) return;
  const QString folder = journal_->Folder();
  TJournalScan scan = FindLeftJournals(folder, journal_->Path(), session_.History->Budget());
  const auto native = [](const QString& path) { return QDir::toNativeSeparators(path); };
  if (scan.Running > 0) dialogs_->ShowError(LangString(QStringLiteral("DziennikInnyEdytor")));
  if (!scan.SetAside.isEmpty()) {
    QStringList names;
    for (const QString& path : scan.SetAside) names << native(path);
    dialogs_->ShowError(LangString(QStringLiteral("DziennikNieznany"))
                            .arg(names.join(QStringLiteral(", ")), native(DamagedJournalFolder(folder))));
  }
  // Each left work in turn, the newest first, until one is restored: the session then carries
  // on in it, and the others wait for the next start.
  for (size_t i = 0; i < scan.Recoverable.size(); ++i) {
    TLeftJournal& left = scan.Recoverable[i];
    // A journal that kept no name (the sample photo, or one an older version wrote) tells the
    // photo's size alone.
    const QString when = QLocale().toString(left.LastChanged, QLocale::LongFormat);
    const QString width = QString::number(left.PhotoSize.width());
    const QString height = QString::number(left.PhotoSize.height());
    const QString question =
        left.WorkName.isEmpty()
            ? LangString(QStringLiteral("DziennikOdzyskacBezNazwy")).arg(when, width, height)
            : LangString(QStringLiteral("DziennikOdzyskac")).arg(when, width, height, ShownName(left.WorkName));
    if (!dialogs_->Ask(TQuestion::Editor, LangString(QStringLiteral("Pytanie")), question)) {
      if (dialogs_->Ask(TQuestion::Editor, LangString(QStringLiteral("Pytanie")),
                        LangString(QStringLiteral("DziennikUsunac"))))
        DeleteJournal(left);
      continue;
    }
    if (RecoverJournal(left, folder)) {
      const size_t others = scan.Recoverable.size() - i - 1;
      if (others > 0)
        dialogs_->ShowError(LangString(QStringLiteral("DziennikPozostale")).arg(others));
      return;
    }
  }
}

bool TMainEditor::RecoverJournal(TLeftJournal& left, const QString& folder) {
  const auto native = [](const QString& path) { return QDir::toNativeSeparators(path); };
  // The replay runs through the history: the journal watches again once it is done, carrying
  // on in the recovered file.
  journal_.reset();
  qint64 usedBytes = 0;
  const TJournalRestore restored = RestoreJournal(session_, left.Contents, &usedBytes);
  StartJournal(folder);
  if (restored == TJournalRestore::Failed) {
    // Kept aside, so the next start does not ask again.
    const QString kept = SetAsideJournal(left);
    dialogs_->ShowError(LangString(QStringLiteral("DziennikNieOdzyskany")).arg(native(kept)));
    return false;
  }
  // A journal not brought back whole is kept as it was; the work carries on in a copy of the
  // part restored.
  const QString kept = restored == TJournalRestore::Whole ? QString() : SetAsideJournal(left, usedBytes);
  journal_->Adopt(left.Path, std::move(left.Lock), usedBytes);
  // The journal keeps the marking, not the photo's see-through view of it.
  if (!session_.InMode(TMode::Selection)) ShowBodyThroughPhoto();
  for (auto* layer : session_.LayerHolders())
    if (*layer) (*layer)->UploadTiles(false);
  ShowToolSettings();
  if (session_.ElementTextures) {
    const QStringList missing = session_.ElementTextures->Restore();
    if (!missing.isEmpty()) ReportError(MissingPicturesError(missing));
  }
  UpdateHistoryButtons();
  frameWanted_ = true;
  if (restored != TJournalRestore::Whole)
    dialogs_->ShowError(LangString(restored == TJournalRestore::TooLong ? QStringLiteral("DziennikZaDlugi")
                                                                        : QStringLiteral("DziennikUszkodzony"))
                            .arg(native(kept)));
  return true;
}

void TMainEditor::FinishStartUpAfterFirstFrame() {
  // A tick of the frame timer with the view ready draws the photo (FrameTick is connected
  // first); the panel's next swap puts that frame on screen. The watch goes with its first use.
  auto* watch = new QObject(this);
  enum TWait { Drawing, Drawn, Scheduled };
  auto wait = std::make_shared<TWait>(Drawing);
  connect(&FrameTimer, &QTimer::timeout, watch, [this, wait] {
    if (*wait == Drawing && DrawingPanel->GLReady()) *wait = Drawn;
  });
  connect(DrawingPanel, &TGLPanel::frameSwapped, watch, [this, wait, watch] {
    if (*wait != Drawn) return;
    *wait = Scheduled;
    watch->deleteLater();
    QTimer::singleShot(0, this, &TMainEditor::NextStartUpStep);
  });
}

bool TMainEditor::RunStartUpStep() {
  switch (startUpSteps_++) {
    case 0:
      // The music plays from the start; not when the program is already ending.
      if (shutdownStarted_) return true;
      Player->BuildPlaylist();
      Player->OpenAudio();
      Player->StartFirstTrack();
      Player->EnableTimer();
      return true;
    case 1:
      // The element catalog; without one the element modes add nothing.
      session_.LoadCatalog(ProgramDir() + "data/data.ini");
      return true;
    case 2:
      // Work a crashed or killed editor left behind, offered back once the window is up.
      OfferRecovery();
      return true;
    case 3:
      emit StartUpDone();
      startUpFinished_ = true;
      malloc_trim(0);  // what start-up made and let go stays free in the heaps otherwise

      return false;
    default:
      return false;
  }
}

void TMainEditor::NextStartUpStep() {
  // One step per turn of the event loop: input and repaints go between them.
  if (RunStartUpStep()) QTimer::singleShot(0, this, &TMainEditor::NextStartUpStep);
}

void TMainEditor::FinishStartUp() {
  while (RunStartUpStep()) {
  }
}
