#pragma once
// The pictures themselves: every resource of the interface, the intro and the credits.

#include <QImage>
#include <QPoint>
#include <QString>
#include <vector>

namespace artgen {

struct Picture {
  QString name;
  QImage image;
  bool alpha = false;  // written with its alpha channel; otherwise an opaque RGB picture
};

struct CursorArt {
  int number = 0;
  QImage image;  // 32 by 32, with alpha
  QPoint hotspot;
};

QImage DrawMainBack();
QImage DrawIntro();
QImage DrawCredits();
// The application's icon at size x size pixels, transparent around its tile.
QImage DrawAppIcon(int size);

// Main editor skins (buttons cut from `back` at their places), sliders and tool slots.
void AddEditorArt(const QImage& back, std::vector<Picture>& out);
// The three pickers: backgrounds, OK/CANCEL skins, markers, thumb, highlight, hue bar.
void AddPickerArt(std::vector<Picture>& out);

std::vector<CursorArt> DrawCursors();

// The main editor as it looks on start (background plus the idle skins), for review.
QImage EditorPreview(const std::vector<Picture>& pictures, const QString& mode);

}  // namespace artgen
