#include "PickColor.h"

TColorChooser* ColorChooser = nullptr;

TColorChooser::TColorChooser()
    : TPickerWindow(300, 300, QStringLiteral("COLOR"), QStringLiteral("RES_COLOR_BACK"),
                    QRect(0, 262, 33, 25), QRect(31, 262, 57, 25)) {
  ColorChooser = this;
}
