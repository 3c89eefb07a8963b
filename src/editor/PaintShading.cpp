#include "PaintShading.h"

#include "ButtonImage.h"
#include "Device.h"
#include "EditingState.h"

void ShowShadingModel(TButtonImage* button) {
  const bool natural = ShadingModel == TShadingModel::Natural;
  button->SetButtonState(natural);
  button->setToolTip(LangString(natural ? QStringLiteral("CieniowanieNaturalne")
                                        : QStringLiteral("CieniowanieKlasyczne")));
  button->update();
}

TButtonImage* MakeShadingSwitch(QWidget* parent) {
  auto* b = new TButtonImage(parent);
  b->setObjectName(QStringLiteral("ShadingSwitch"));
  b->setGeometry(2, 749, 140, 18);
  b->SetCaption(QStringLiteral("LAKIER"));
  b->BounceUp = false;
  b->hide();
  b->OnClick = [](TButtonImage* s) { ShadingSwitchClick(s); };
  // A press released away from the switch toggles the latch without a click: show the model.
  b->OnMouseUp = [](TButtonImage* s) {
    if (!s->MouseInside()) ShowShadingModel(s);
  };
  return b;
}

void SkinShadingSwitch(TButtonImage* button) {
  SkinButton(button, QStringLiteral("EDITMAIN"));
  ShowShadingModel(button);
}

void ShadingSwitchClick(TButtonImage* button) {
  // The latching button has already toggled; the model follows what it shows.
  ShadingModel = button->ButtonState() ? TShadingModel::Natural : TShadingModel::Shift;
  ShowShadingModel(button);
}
