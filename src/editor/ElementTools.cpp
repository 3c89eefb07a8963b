#include "EditSession.h"
#include "MEditor.h"
#include "PickColor.h"

void TMainEditor::ChooseElementColor() {
  if (!PrepareColorChooser()) return;
  // The colour tool stays armed (its button latched) while the chooser edits the element; the
  // press has opened the step the chooser's close ends.
  ColorChooser->OnClosed = [this] { PickerClosed(); };
  ColorChooser->LoadSettings();
  ColorChooser->ShowCentredOnce();
  setEnabled(false);
}
