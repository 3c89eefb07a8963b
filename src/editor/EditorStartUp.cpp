// The second half of the main window's start-up: what the first frame does not show waits until
// that frame is on screen, so the window and the sample photo appear as soon as they can.
#include <QTimer>
#include <memory>

#include "EditSession.h"
#include "Catalog.h"
#include "Device.h"
#include "MEditor.h"
#include "Player.h"

void TMainEditor::FinishStartUpAfterFirstFrame() {
  // A tick of the frame timer with the view ready draws the photo (FrameTick is connected
  // first); the panel's next swap puts that frame on screen. The watch goes with its first use.
  auto* watch = new QObject(this);
  enum TWait { Drawing, Drawn, Scheduled };
  auto wait = std::make_shared<TWait>(Drawing);
  connect(&FrameTimer, &QTimer::timeout, watch, [this, wait] {
    if (*wait == Drawing && DrawingPanel->GLReady()) *wait = Drawn;
  });
  connect(DrawingPanel, &QOpenGLWidget::frameSwapped, watch, [this, wait, watch] {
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
      if (AfterStartUp) AfterStartUp();
      startUpFinished_ = true;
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
