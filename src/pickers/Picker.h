#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <functional>

#include "ButtonImage.h"
#include "Image.h"

// Common frame of the three picker windows: a borderless window of fixed size with a background
// picture that drags the window, and OK and CANCEL image buttons skinned with the window's prefix.
// OK applies the choice; OK, CANCEL and a system close call OnClosed and hide.
class TPickerWindow : public QWidget {
  Q_OBJECT
 public:
  TPickerWindow(int width, int height, const QString& prefix, const QString& background,
                QRect okGeometry, QRect cancelGeometry);

  // Centred on the screen the first time, where it was left afterwards.
  void ShowCentredOnce();
  // Loads the record being edited into the window before it is shown.
  virtual void LoadSettings() {}

  TImage* BackgroundImage;  // background
  TButtonImage* OkButton;  // "OK"
  TButtonImage* CancelButton;  // "CANCEL"
  // Runs when the window closes (OK, CANCEL or a system close); set by whoever opened it.
  std::function<void()> OnClosed;

 protected:
  virtual void ApplyChoice() {}
  void CloseWithCallback();
  void closeEvent(QCloseEvent*) override;

 private:
  bool shownOnce_ = false;
  bool dragging_ = false;
  QPoint dragStart_;
};
