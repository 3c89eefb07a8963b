#pragma once
// Drawing of the catalog's covers and stickers. Every design is drawn on a 512 by 512
// transparent canvas, centred; `part` is the centred part the element shows when placed.

#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>
#include <vector>

namespace catalogen {

inline constexpr int kBig = 512;

struct Design {
  QString name;
  QImage image;  // kBig x kBig, ARGB32 (not premultiplied)
  QSize part;    // centred width and height the placed element shows
};

bool LoadFonts();
QFont Font(double pixels, bool bold, bool condensed = false, bool oblique = false);

std::vector<Design> DrawCovers();
std::vector<Design> DrawStickers();

}  // namespace catalogen
