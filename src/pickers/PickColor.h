#pragma once

#include "Picker.h"

// The colour chooser: hue bar, colour square and swatch.
class TColorChooser : public TPickerWindow {
  Q_OBJECT
 public:
  TColorChooser();
};

extern TColorChooser* ColorChooser;
