#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

// A picture control: draws its picture at (0, 0) unscaled (alpha blended over the parent) and
// reports the mouse to the window that owns it.
class TImage : public QWidget {
  Q_OBJECT
 public:
  using TMouse = std::function<void(TImage*, Qt::MouseButtons, QPoint)>;

  explicit TImage(QWidget* parent = nullptr);

  void SetPicture(const QImage& picture);  // does not resize: the designed size stays
  const QImage& Picture() const { return picture_; }

  TMouse OnMouseDown, OnMouseMove, OnMouseUp;
  // A double click; without it the second press of one reports as OnMouseDown.
  TMouse OnDoubleClick;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;

 private:
  QImage picture_;
};
