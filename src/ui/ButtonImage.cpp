/*
 * Turns left-button pointer events into an off, hover or on picture and into callbacks. The Qt
 * event overrides only sort events and pass them to the Handle methods, which change the state,
 * choose the picture through Show and then fire the callback. Show merely records the choice and
 * queues a repaint; paintEvent reads it later. The flag for the pointer being inside decides
 * whether a release counts as a click, so an enter must come before the release.
 */
#include "ButtonImage.h"

#include <QMouseEvent>
#include <QPainter>

TButtonImage::TButtonImage(QWidget* parent) : QWidget(parent) {
  resize(200, 17);
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover, false);
}

void TButtonImage::SetPictureOn(const QImage& picture) {
  PictureOn = picture;
  // A null picture leaves the size alone, so clearing one does not collapse the button.
  if (picture.width() > 0 && picture.height() > 0) resize(picture.size());
  update();
}

void TButtonImage::SetPictureHover(const QImage& picture) {
  PictureHover = picture;
  if (picture.width() > 0 && picture.height() > 0) resize(picture.size());
  update();
}

void TButtonImage::SetPictureOff(const QImage& picture) {
  PictureOff = picture;
  if (picture.width() > 0 && picture.height() > 0) resize(picture.size());
  update();
}

void TButtonImage::SetButtonState(bool value) {
  // A bounce-up button's state comes from its own press and release.
  if (BounceUp) return;
  buttonState_ = value;
  Show(value ? bpOn : bpOff);
}

void TButtonImage::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void TButtonImage::SetEnabled(bool enabled) {
  enabled_ = enabled;
  update();
}

void TButtonImage::Show(TShownPicture p) {
  shown_ = p;
  update();
}

void TButtonImage::HandleEnter() {
  // Recorded even while disabled, so the flag is right when the button is enabled again under a
  // resting pointer.
  mouseInside_ = true;
  if (!enabled_) return;
  if (BounceUp || !buttonState_) Show(bpHover);
  Fire(OnMouseEnter, this);
}

void TButtonImage::HandleLeave() {
  mouseInside_ = false;
  if (!enabled_) return;
  if (BounceUp || !buttonState_) Show(bpOff);
  Fire(OnMouseLeave, this);
}

void TButtonImage::HandlePress() {
  if (enabled_) {
    if (BounceUp) {
      buttonState_ = true;
      Show(bpOn);
    } else {
      // Only a preview: a latching button changes its state on release, so one that is on shows
      // hover while held.
      Show(buttonState_ ? bpHover : bpOn);
    }
  }
  Fire(OnMouseDown, this);
}

void TButtonImage::HandleRelease() {
  if (!enabled_) return;
  if (BounceUp) {
    buttonState_ = false;
    Show(bpHover);
  } else {
    buttonState_ = !buttonState_;
    Show(buttonState_ ? bpOn : bpHover);
  }
  Fire(OnMouseUp, this);
  if (!mouseInside_) return;
  // Disabling comes before OnClick so that a handler which enables the button again has the last
  // word.
  if (EnabledFalseOnClick) SetEnabled(false);
  Fire(OnClick, this);
}

void TButtonImage::HandleDoubleClick() {
  buttonState_ = !buttonState_;
  Show(buttonState_ ? bpOn : bpHover);
}

void TButtonImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // One picture is enough to leave caption mode; a state without its own picture then paints
  // nothing.
  if (!PictureOn.isNull() || !PictureHover.isNull() || !PictureOff.isNull()) {
    const QImage& pic = shown_ == bpOn ? PictureOn : shown_ == bpHover ? PictureHover : PictureOff;
    if (!pic.isNull()) p.drawImage(0, 0, pic);  // unscaled; the widget's edges cut it
    return;
  }
  p.fillRect(rect(), Qt::white);
  p.setPen(Qt::black);
  // A one-pixel outline reaches one pixel past its rectangle: at 200 x 17 the adjusted one is 199
  // x 16 and ends on the last visible column and row.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  QFont f = font();
  f.setPixelSize(13);
  p.setFont(f);
  const int ascent = QFontMetrics(f).ascent();
  if (!caption_.isEmpty()) {
    p.drawText(6, 6 + ascent, caption_);
  } else {
    const QString placeholder = QStringLiteral("Vantek button");
    p.setPen(QColor(64, 64, 64));
    p.drawText(5, 5 + ascent, placeholder);
    p.setPen(Qt::black);
    p.drawText(6, 6 + ascent, placeholder);
  }
}

void TButtonImage::enterEvent(QEnterEvent*) { HandleEnter(); }
void TButtonImage::leaveEvent(QEvent*) {
  // A move during a drag may already have handled the leave; the check prevents a second
  // OnMouseLeave.
  if (mouseInside_) HandleLeave();
}

void TButtonImage::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) HandlePress();
}

void TButtonImage::mouseMoveEvent(QMouseEvent* e) {
  // While a button is held the platform keeps the pointer grabbed and reports no enter or leave;
  // follow the pointer here so the pictures still track it.
  if (!(e->buttons() & Qt::LeftButton)) return;
  const bool inside = rect().contains(e->position().toPoint());
  if (inside && !mouseInside_) HandleEnter();
  if (!inside && mouseInside_) HandleLeave();
}

void TButtonImage::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // No pointer capture: the release belongs to whatever button lies under the pointer now.
  const QPoint pos = e->position().toPoint();
  if (rect().contains(pos)) {
    HandleRelease();
    return;
  }
  QWidget* top = window();
  // childAt expects window coordinates and gives null over empty space, which the cast passes on.
  QWidget* under = top->childAt(mapTo(top, pos));
  if (auto* other = qobject_cast<TButtonImage*>(under)) {
    // Sets the other button's inside flag, without which its release would stop short of OnClick.
    other->HandleEnter();
    other->HandleRelease();
  }
}

void TButtonImage::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) HandleDoubleClick();
}
