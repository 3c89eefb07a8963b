#include "PickElement.h"

TElementsChooser* ElementsChooser = nullptr;

TElementsChooser::TElementsChooser()
    : TPickerWindow(320, 240, QStringLiteral("FELGI"), QStringLiteral("RES_FELGI_BACK"),
                    QRect(0, 212, 33, 33), QRect(31, 212, 57, 25)) {
  ElementsChooser = this;
}
