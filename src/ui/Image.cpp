/*
 * Paints a stored picture and forwards mouse events to optional callbacks, passing the held
 * buttons and the position in the widget's own coordinates.
 */
#include "Image.h"

#include <QMouseEvent>
#include <QPainter>

// Without tracking, Qt sends move events only while a button is held, and OnMouseMove would miss
// plain hovering.
TImage::TImage(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void TImage::SetPicture(const QImage& picture) {
  picture_ = picture;
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter p(this);
  p.drawImage(0, 0, picture_);
}

void TImage::mousePressEvent(QMouseEvent* e) {
  if (OnMouseDown) OnMouseDown(this, e->buttons() | e->button(), e->position().toPoint());
}

void TImage::mouseMoveEvent(QMouseEvent* e) {
  if (OnMouseMove) OnMouseMove(this, e->buttons(), e->position().toPoint());
}

void TImage::mouseDoubleClickEvent(QMouseEvent* e) {
  if (OnDoubleClick)
    OnDoubleClick(this, e->buttons() | e->button(), e->position().toPoint());
  else
    mousePressEvent(e);
}

void TImage::mouseReleaseEvent(QMouseEvent* e) {
  // Qt leaves the button just released out of buttons(), so releasing the only one held reports
  // none.
  if (OnMouseUp) OnMouseUp(this, e->buttons(), e->position().toPoint());
}
