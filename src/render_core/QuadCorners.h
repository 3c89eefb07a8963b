#pragma once

// Four corners C0..C3 of a placed picture: x, y in photo pixels, s, t texture coordinates.
struct TCorner {
  float x = 0, y = 0, s = 0, t = 0;
};
struct QuadCorners {
  TCorner c[4];
};
