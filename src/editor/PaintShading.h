#pragma once

// The switch of the paint brush's shading model (the stroke itself is PaintStroke's). The choice
// holds for the run.

class TButtonImage;
class TEditSession;
class QWidget;

// The switch: a latching button (on = natural) outside the tool panel's buttons, so releasing
// the tools leaves it alone. Created hidden at its place under the brush sliders; skinned and
// given its hint by SkinShadingSwitch once resources and texts are loaded.
TButtonImage* MakeShadingSwitch(TEditSession& session, QWidget* parent);
void SkinShadingSwitch(const TEditSession& session, TButtonImage* button);
// Shows the model in use on the switch: its latch and its hint.
void ShowShadingModel(const TEditSession& session, TButtonImage* button);
// The switch's click: flips the model and shows it on the button.
void ShadingSwitchClick(TEditSession& session, TButtonImage* button);
