#pragma once

// The hint panel: a note over the backdrop's tip area that tells the user about what just
// happened (a stroke that shows nowhere yet, hidden paint, the brush's size). Each note stays
// for a while, then the panel hides and the backdrop's own tip shows again.

#include <QString>
#include <QTimer>
#include <QWidget>

class THintPanel : public QWidget {
 public:
  static constexpr int kNoteMs = 6000;   // a note about the user's work
  static constexpr int kReadoutMs = 1500;  // a value shown while it is being changed

  explicit THintPanel(QWidget* parent);
  // Shows text for ms milliseconds; empty text changes nothing.
  void ShowText(const QString& text, int ms);
  // Shows the lang.ini text of key; an empty key changes nothing.
  void ShowKey(const QString& key, int ms = kNoteMs);
  // What the panel shows now, empty while hidden.
  QString Text() const { return isVisible() ? text_ : QString(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
  QTimer timer_;
};
