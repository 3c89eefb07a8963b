#pragma once
// Vector icons, drawn on a 24 by 24 grid and scaled into any box.

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace artgen {

enum class Icon {
  // Modes.
  Photo,
  Selection,
  Spray,
  Tint,
  Sticker,
  Text,
  Rim,
  Brow,
  Finish,
  // Tool commands.
  Open,
  Mirror,
  OpenMirrored,
  PolyNew,
  PolyAdd,
  PolySub,
  Clear,
  Brush,
  Opacity,
  Palette,
  Eraser,
  Delete,
  Move,
  Scale,
  Rotate,
  Corners,
  Drop,
  Save,
  ProjectOpen,
  ProjectSave,
  Print,
  Copy,
  Zoom,
  Hand,
  Light,  // the photo's light on an element
  // Player and window.
  Play,
  Stop,
  Pause,
  Next,
  Eject,
  Minimize,
  Close,
  Help,
  OneToOne,
  Undo,
  Redo,
  Check,
  Cross,
  Speaker,
  BrushSize,
  Softness,
};

// Draws `icon` into `box` with `color` as its ink. `accent` colours small details (badges,
// highlights); pass the same colour for a single-colour icon.
void DrawIcon(QPainter& p, Icon icon, const QRectF& box, const QColor& color, const QColor& accent);

// A small round "+" badge in the lower right of `box`, for "add" commands.
void DrawAddBadge(QPainter& p, const QRectF& box, const QColor& fill, const QColor& ink);

// Side view of a sports car, about 2.6 : 1, fitted into `box` (used by the intro, the credits
// and the editor's emblem).
QPainterPath CarBody(const QRectF& box);
void DrawCar(QPainter& p, const QRectF& box, const QColor& body, const QColor& line,
             const QColor& glass);

}  // namespace artgen
