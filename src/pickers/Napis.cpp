/*
 * Sizes and skins the inscription window, then publishes it through NapisEditor, null until then.
 */
#include "Napis.h"

TNapisEditor* NapisEditor = nullptr;

TNapisEditor::TNapisEditor()
    : TPickerWindow(400, 160, QStringLiteral("NAPIS"), QStringLiteral("RES_NAPIS_BACK"),
                    QRect(9, 99, 38, 35), QRect(47, 99, 58, 38)) {
  NapisEditor = this;
}
