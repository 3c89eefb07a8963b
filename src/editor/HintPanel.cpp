/*
 * Shows a short note as a rounded box above its sibling widgets: each show call stores the text,
 * raises the widget and restarts one single-shot timer, whose timeout hides it.
 */
#include "HintPanel.h"

#include <QPainter>

#include "Device.h"

THintPanel::THintPanel(QWidget* parent) : QWidget(parent) {
  // Presses and moves pass through to whatever lies under the note.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { hide(); });
  hide();
}

void THintPanel::ShowText(const QString& text, int ms) {
  if (text.isEmpty()) return;
  if (text != text_) {
    text_ = text;
    update();
  }
  show();
  raise();
  // Starting a running timer restarts it, so a repeated note gets its full time again.
  timer_.start(ms);
}

void THintPanel::ShowKey(const QString& key, int ms) {
  if (!key.isEmpty()) ShowText(LangString(key), ms);
}

void THintPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The theme's well with an accent rim, so the note reads as new against the static tip.
  p.setPen(QPen(QColor(0xf2, 0x9a, 0x2e), 1));
  p.setBrush(QColor(0x1d, 0x20, 0x25));
  // The half-pixel inset centres the one-pixel rim on whole pixels, which keeps it sharp.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  QFont font(QStringLiteral("DejaVu Sans Condensed"));
  font.setPixelSize(11);
  p.setFont(font);
  p.setPen(QColor(0xe2, 0xe5, 0xea));
  p.drawText(rect().adjusted(6, 4, -5, -4), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
             text_);
}
