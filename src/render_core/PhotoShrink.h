#pragma once

#include <algorithm>

#include "Photo.h"

// How many halvings a picture of this size needs to fit kPhotoLimit, as the step between the
// source pixels kept; w and h become the halved size.
inline int ShrinkStep(int& w, int& h) {
  int step = 1;
  while (w > kPhotoLimit || h > kPhotoLimit) {
    w = std::max(w / 2, 1);
    h = std::max(h / 2, 1);
    step *= 2;
  }
  return step;
}
