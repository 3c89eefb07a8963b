#include "PaintShading.h"

#include "ButtonImage.h"
#include "Device.h"
#include "EditSession.h"

void ShowShadingModel(const TEditSession& session, TButtonImage* button) {
  const bool natural = session.ShadingModel == TShadingModel::Natural;
  button->SetButtonState(natural);
  button->setToolTip(LangString(natural ? QStringLiteral("CieniowanieNaturalne")
                                        : QStringLiteral("CieniowanieKlasyczne")));
  button->update();
}

TButtonImage* MakeShadingSwitch(TEditSession& session, QWidget* parent) {
  auto* b = new TButtonImage(parent);
  b->setObjectName(QStringLiteral("ShadingSwitch"));
  b->SetCaption(QStringLiteral("LAKIER"));
  b->BounceUp = false;
  b->hide();
  b->OnClick = [&session](TButtonImage* s) { ShadingSwitchClick(session, s); };
  // A press released away from the switch toggles the latch without a click: show the model.
  b->OnMouseUp = [&session](TButtonImage* s) {
    if (!s->MouseInside()) ShowShadingModel(session, s);
  };
  return b;
}

void SkinShadingSwitch(const TEditSession& session, TButtonImage* button) {
  SkinButton(button, QStringLiteral("EDITMAIN"));
  ShowShadingModel(session, button);
}

void ShadingSwitchClick(TEditSession& session, TButtonImage* button) {
  // The latching button has already toggled; the model follows what it shows.
  session.ShadingModel = button->ButtonState() ? TShadingModel::Natural : TShadingModel::Shift;
  ShowShadingModel(session, button);
}
