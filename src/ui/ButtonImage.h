#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

// The system's only kind of button: paints an off, hover or on picture; bounce-up buttons spring
// back after each click, latching buttons toggle on each click.
class TButtonImage : public QWidget {
  Q_OBJECT
 public:
  enum TShownPicture { bpOff, bpHover, bpOn };
  using TNotify = std::function<void(TButtonImage*)>;

  explicit TButtonImage(QWidget* parent = nullptr);

  // Writers that resize the button to a non-empty picture and repaint.
  void SetPictureOn(const QImage& picture);
  void SetPictureHover(const QImage& picture);
  void SetPictureOff(const QImage& picture);
  // Direct access: skinning loads into the picture objects without resizing.
  QImage PictureOn, PictureHover, PictureOff;

  bool ButtonState() const { return buttonState_; }
  void SetButtonState(bool value);  // ignored on bounce-up buttons
  bool BounceUp = false;
  bool EnabledFalseOnClick = false;

  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);

  // The button's own enabled flag. A disabled button still tracks the pointer and still reports
  // presses; it is kept apart from QWidget's flag, which would swallow those events.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  bool MouseInside() const { return mouseInside_; }
  TShownPicture ShownPicture() const { return shown_; }

  TNotify OnClick, OnMouseDown, OnMouseUp, OnMouseEnter, OnMouseLeave;

  // The event handlers, public so that a release over another button can be handed to it.
  void HandleEnter();
  void HandleLeave();
  void HandlePress();
  void HandleRelease();
  void HandleDoubleClick();

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;

 private:
  void Show(TShownPicture p);
  static void Fire(const TNotify& event, TButtonImage* sender) {
    if (event) event(sender);
  }

  bool buttonState_ = false;
  bool mouseInside_ = false;
  bool enabled_ = true;
  TShownPicture shown_ = bpOff;
  QString caption_;
};
