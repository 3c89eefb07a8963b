#pragma once

// The one-click rim fit: finds the wheel's rim ellipse (the edge where the bright rim meets the
// dark tyre) around a click on the photo, and fits a rim's quad onto it.

#include <optional>

#include "QuadCorners.h"

class TTiledLayer;

// An ellipse in photo pixels: centre, the semi-axis A along Angle (radians, from the photo's x
// axis towards its y axis, which points down) and the semi-axis B across it.
struct TWheelEllipse {
  double CentreX = 0, CentreY = 0;
  double A = 0, B = 0;
  double Angle = 0;
};

// The rim ellipse of the wheel around the photo pixel (clickX, clickY), searched in a window
// around it on the photo layer's pixels (width x height of them are the photo); nothing when no
// wheel is there (no dark ring around a brighter disc, closed round the click).
std::optional<TWheelEllipse> FindWheelEllipse(const TTiledLayer& photo, int width, int height, int clickX,
                                              int clickY);

// The share of a rim picture's half-size its circle's radius fills (the catalog's rims are
// 512-pixel pictures whose rim circle is 494 pixels across).
inline constexpr double kRimCircleFill = 494.0 / 512.0;

// The quad whose picture circle (centred in its texture, kRimCircleFill of it) lies on the
// ellipse: each corner keeps its texture coordinates and moves to where the circle's affine map
// onto the ellipse takes it. The map is the ellipse's symmetric one (no turn added to the
// picture), so a circle gives an upright square; without a vanishing point the fit is the
// perspective-free approximation whose circle matches the ellipse exactly.
QuadCorners QuadOnEllipse(const QuadCorners& textureCorners, const TWheelEllipse& ellipse,
                          double circleFill = kRimCircleFill);
