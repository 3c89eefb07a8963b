#include "ElementTools.h"

#include "Elements.h"
#include "MEditor.h"
#include "PickColor.h"
#include "EditingState.h"

void ElementMouseDown() {
  if (!ElementPress() || !MainEditor || !ColorChooser) return;
  // The colour tool stays armed (its button latched) while the chooser edits the element.
  PickerCloseCallback = [] {
    if (MainEditor) MainEditor->PickerClosed();
  };
  ColorChooser->LoadSettings();
  ColorChooser->ShowCentredOnce();
  MainEditor->setEnabled(false);
}
