#include "ElementTools.h"

#include "Elements.h"
#include "MEditor.h"
#include "PickColor.h"
#include "zmienne.h"

void ElementMouseDown() {
  if (!ElementPress() || !MainEditor || !ColorChooser) return;
  // The colour tool stays armed (its button latched) while the chooser edits the element.
  PickerCloseCallback = [] {
    if (MainEditor) MainEditor->EnabledTrue();
  };
  ColorChooser->LoadSettings();
  ColorChooser->ShowCentredOnce();
  MainEditor->setEnabled(false);
}
