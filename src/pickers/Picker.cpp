/*
 * Wires a picker's background and its two buttons to their handlers: a press on the background
 * starts a drag, OK runs ApplyChoice before closing, and CANCEL only closes. Derived constructors
 * run afterwards, so they can add controls and replace a button's handler.
 */
#include "Picker.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include "Device.h"
#include "EditSession.h"

TPickerWindow::TPickerWindow(int width, int height, const QString& prefix,
                             const QString& background, QRect okGeometry, QRect cancelGeometry) {
  setWindowFlags(Qt::FramelessWindowHint | Qt::Window);
  setFixedSize(width, height);
  // Created first, so that the buttons and later controls lie above it.
  BackgroundImage = new TImage(this);
  BackgroundImage->setGeometry(0, 0, width, height);
  BackgroundImage->SetPicture(LoadBitmapResource(background));
  // Any button drags the window; a second press during a drag keeps the first grip point.
  BackgroundImage->OnMouseDown = [this](TImage*, Qt::MouseButtons, QPoint p) {
    if (dragging_) return;
    dragging_ = true;
    dragStart_ = p;
  };
  BackgroundImage->OnMouseMove = [this](TImage*, Qt::MouseButtons, QPoint p) {
    // The position is relative to the moving window, so the grip point stays fixed: gripped at
    // (10, 10) with the pointer now at (15, 12), the window moves by (5, 2).
    if (dragging_) move(pos() + p - dragStart_);
  };
  BackgroundImage->OnMouseUp = [this](TImage*, Qt::MouseButtons, QPoint) { dragging_ = false; };

  OkButton = new TButtonImage(this);
  OkButton->setGeometry(okGeometry);
  OkButton->SetCaption(QStringLiteral("OK"));
  OkButton->BounceUp = true;
  CancelButton = new TButtonImage(this);
  CancelButton->setGeometry(cancelGeometry);
  CancelButton->SetCaption(QStringLiteral("CANCEL"));
  CancelButton->BounceUp = true;
  SkinButton(OkButton, prefix);
  SkinButton(CancelButton, prefix);
  OkButton->OnClick = [this](TButtonImage*) {
    ApplyChoice();
    CloseWithCallback();
  };
  CancelButton->OnClick = [this](TButtonImage*) { CloseWithCallback(); };
}

void TPickerWindow::ShowCentredOnce() {
  if (!shownOnce_) {
    shownOnce_ = true;
    // A 400 by 160 window on a 1920 by 1080 screen at the origin goes to (760, 460).
    if (QScreen* screen = QGuiApplication::primaryScreen())
      move(screen->geometry().center() - rect().center());
  }
  show();
  raise();
}

void TPickerWindow::CloseWithCallback() {
  // Runs while the window is still visible; hide() sends no close event, so closeEvent does not
  // call it again.
  if (OnClosed) OnClosed();
  hide();
}

void TPickerWindow::closeEvent(QCloseEvent* e) {
  if (OnClosed) OnClosed();
  e->accept();
}
