/*
 * Turns pointer input on the track or its knob into one knob position. Both sources end in Drag,
 * which works in track coordinates, moves the knob and then reports its left edge.
 */
#include "BrushSlider.h"

#include <QMouseEvent>
#include <QPainter>

#include "Brush.h"

TBrushSlider::TBrushSlider(QWidget* parent, QRect track, QRect knob)
    : QWidget(parent), knob_(new TImage(this)) {
  setGeometry(track);
  setMouseTracking(true);
  knob_->setGeometry(knob);
  // A press on the knob leaves it where it is; a drag from it moves it.
  knob_->OnMouseMove = [this](TImage*, Qt::MouseButtons buttons, QPoint p) {
    // The pointer's x is relative to the knob, which itself moves during a drag, so its current
    // place is needed for the conversion.
    Drag(buttons, KnobToTrackX(p.x(), knob_->x(), 0));
  };
}

void TBrushSlider::SetPictures(const QImage& track, const QImage& knob) {
  track_ = track;
  knob_->SetPicture(knob);
  update();
}

void TBrushSlider::SetHint(const QString& text) {
  setToolTip(text);
  knob_->setToolTip(text);
}

// Moves the knob without calling OnKnobMoved, so setting it from code causes no report.
void TBrushSlider::PlaceKnob(int left) { knob_->move(left, knob_->y()); }

void TBrushSlider::paintEvent(QPaintEvent*) {
  if (track_.isNull()) return;
  QPainter(this).drawImage(0, 0, track_);
}

void TBrushSlider::mousePressEvent(QMouseEvent* e) {
  Drag(e->buttons() | e->button(), e->position().toPoint().x());
}

void TBrushSlider::mouseMoveEvent(QMouseEvent* e) {
  Drag(e->buttons(), e->position().toPoint().x());
}

void TBrushSlider::Drag(Qt::MouseButtons buttons, int trackX) {
  if (!(buttons & Qt::LeftButton)) return;
  PlaceKnob(SliderKnobLeft(trackX, 0, width()));
  if (OnKnobMoved) OnKnobMoved(KnobLeft());
}
