#include "ElementTools.h"

#include "Catalog.h"
#include "Elements.h"
#include "MEditor.h"
#include "PickColor.h"
#include "PickElement.h"
#include "zmienne.h"

namespace {

struct TModeSlots {
  const char* Mode;
  uint8_t Slots[8];  // slots 3 ... 10
};

constexpr TModeSlots kElementModes[] = {
    {"FELGI",
     {ActionScale, ActionRotate, ActionMove, ActionCorner, ActionOpacity, ActionDelete, ActionNone,
      ActionNone}},
    {"BREWKI",
     {ActionMove, ActionScale, ActionRotate, ActionCorner, ActionColor, ActionDelete, ActionMirror,
      ActionNone}},
    {"NAKLEJKI",
     {ActionMove, ActionScale, ActionRotate, ActionCorner, ActionOpacity, ActionDelete,
      ActionMirror, ActionColor}},
    {"NAPISY",
     {ActionMove, ActionScale, ActionRotate, ActionCorner, ActionOpacity, ActionDelete, ActionColor,
      ActionNone}},
};

const TModeSlots* ElementMode(const QString& mode) {
  for (const TModeSlots& m : kElementModes)
    if (mode == QLatin1String(m.Mode)) return &m;
  return nullptr;
}

}  // namespace

uint8_t ElementSlotAction(const QString& mode, int slot) {
  const TModeSlots* m = ElementMode(mode);
  return m && slot >= 3 && slot <= 10 ? m->Slots[slot - 3] : uint8_t(ActionNone);
}

bool ElementSlotCommand(const QString& mode, int slot) {
  if (!ElementMode(mode)) return false;
  if (slot != 2) {
    if (const uint8_t action = ElementSlotAction(mode, slot)) PointerAction = action;
    return true;
  }
  // The inscriptions' add command belongs to the inscription editor.
  if (mode == QLatin1String("NAPISY")) return true;
  // A catalog without this mode's group leaves the add command without effect.
  if (ElementCategory < 0 || ElementCategory >= int(Catalog.size())) return true;
  if (MainEditor && ElementsChooser) MainEditor->OpenPicker(ElementsChooser);
  return true;
}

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
