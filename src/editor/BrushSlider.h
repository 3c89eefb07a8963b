#pragma once

// One of the brush's sliders: a track picture with a knob over it. A left-button press or drag
// on the track, or a drag on the knob, places the knob under the pointer (within the track's
// ends) and reports where it stands.

#include <QImage>
#include <QWidget>
#include <functional>

#include "Image.h"

class TBrushSlider : public QWidget {
 public:
  // track: the track's place in parent; knob: the knob's place on the track.
  TBrushSlider(QWidget* parent, QRect track, QRect knob);

  void SetPictures(const QImage& track, const QImage& knob);
  void SetHint(const QString& text);  // the tooltip of the track and the knob

  TImage* Knob() const { return knob_; }
  int KnobLeft() const { return knob_->x(); }  // on the track
  void PlaceKnob(int left);

  // After the user moved the knob: its left edge on the track.
  std::function<void(int knobLeft)> OnKnobMoved;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;

 private:
  void Drag(Qt::MouseButtons buttons, int trackX);

  QImage track_;
  TImage* knob_;
};
