#include "Picker.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include "Device.h"
#include "EditingState.h"

TPickerWindow::TPickerWindow(int width, int height, const QString& prefix,
                             const QString& background, QRect okGeometry, QRect cancelGeometry) {
  setWindowFlags(Qt::FramelessWindowHint | Qt::Window);
  setFixedSize(width, height);
  Image1 = new TImage(this);
  Image1->setGeometry(0, 0, width, height);
  Image1->SetPicture(LoadBitmapResource(background));
  // Any button drags the window; a second press during a drag keeps the first grip point.
  Image1->OnMouseDown = [this](TImage*, Qt::MouseButtons, QPoint p) {
    if (dragging_) return;
    dragging_ = true;
    dragStart_ = p;
  };
  Image1->OnMouseMove = [this](TImage*, Qt::MouseButtons, QPoint p) {
    if (dragging_) move(pos() + p - dragStart_);
  };
  Image1->OnMouseUp = [this](TImage*, Qt::MouseButtons, QPoint) { dragging_ = false; };

  ButtonImage1 = new TButtonImage(this);
  ButtonImage1->setGeometry(okGeometry);
  ButtonImage1->SetCaption(QStringLiteral("OK"));
  ButtonImage1->BounceUp = true;
  ButtonImage2 = new TButtonImage(this);
  ButtonImage2->setGeometry(cancelGeometry);
  ButtonImage2->SetCaption(QStringLiteral("CANCEL"));
  ButtonImage2->BounceUp = true;
  SkinButton(ButtonImage1, prefix);
  SkinButton(ButtonImage2, prefix);
  ButtonImage1->OnClick = [this](TButtonImage*) {
    ApplyChoice();
    CloseWithCallback();
  };
  ButtonImage2->OnClick = [this](TButtonImage*) { CloseWithCallback(); };
}

void TPickerWindow::ShowCentredOnce() {
  if (!shownOnce_) {
    shownOnce_ = true;
    if (QScreen* screen = QGuiApplication::primaryScreen())
      move(screen->geometry().center() - rect().center());
  }
  show();
  raise();
}

void TPickerWindow::CloseWithCallback() {
  if (PickerCloseCallback) PickerCloseCallback();
  hide();
}

void TPickerWindow::closeEvent(QCloseEvent* e) {
  if (PickerCloseCallback) PickerCloseCallback();
  e->accept();
}
