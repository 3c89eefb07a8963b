#pragma once

#include "Picker.h"

// The element chooser: six catalog pictures at a time, a scroll track, OK places the selection.
class TElementsChooser : public TPickerWindow {
  Q_OBJECT
 public:
  TElementsChooser();
};

extern TElementsChooser* ElementsChooser;
