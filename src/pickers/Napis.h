#pragma once

#include "Picker.h"

// The inscription editor: a line of text and a font; OK places it as a new element.
class TNapisEditor : public TPickerWindow {
  Q_OBJECT
 public:
  TNapisEditor();
};

extern TNapisEditor* NapisEditor;
