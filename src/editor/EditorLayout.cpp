/*
 * Builds the table from which the main window's parts can be made: part, rectangle, skin or text,
 * and kind of widget. Rows go in as four runs, namely the fixed top parts, the mode buttons, the
 * tool slots and the rest, and together they have to follow TEditorPart, since that order is also
 * the stacking order. Adding or moving a part means changing the enum and the matching run alike.
 */
#include "EditorLayout.h"

#include "View.h"

// Each call builds a new vector. The skins are string literals, so their pointers stay valid after
// the locals here are gone.
std::vector<TEditorPartPlace> EditorLayout() {
  using P = TEditorPart;
  using K = TEditorPartKind;
  // clang-format off
  std::vector<TEditorPartPlace> layout = {
      {P::Background,      {0, 0, 1024, 768},   "",        K::Picture},
      {P::PlayButton,      {742, 28, 35, 30},   "PLAYER1", K::Button},
      {P::StopButton,      {783, 28, 35, 30},   "PLAYER2", K::Button},
      {P::PauseButton,     {825, 28, 35, 30},   "PLAYER3", K::Button},
      {P::NextButton,      {866, 28, 35, 30},   "PLAYER4", K::Button},
      {P::OpenMusicButton, {983, 28, 35, 30},   "PLAYER5", K::Button},
      {P::TrackFrame,      {901, 25, 82, 49},   "PLAYER6", K::Button},
      {P::TrackLabel,      {912, 32, 65, 33},   "",        K::Label},
      {P::VolumeTrack,     {771, 58, 130, 21},  "",        K::Picture},
      {P::VolumeKnob,      {784, 62, 29, 16},   "",        K::Picture},
  };
  // Both arrays are indexed by TMode's value. The gaps between the buttons are uneven (295 to 355
  // is 60, 355 to 419 is 64), so the left edges are listed, not computed.
  const int modeLefts[kModeCount] = {295, 355, 419, 482, 549, 612, 673, 737, 808};
  const char* const modeSkins[kModeCount] = {"MZ", "ZL", "ML", "MP", "MN", "MA", "MF", "MB", "KN"};
  for (int i = 0; i < kModeCount; ++i)
    layout.push_back({ModeButtonPart(static_cast<TMode>(i)), {modeLefts[i], 91, 55, 55},
                      modeSkins[i], K::Button});
  // The tools in two columns: the left one 72 wide, the right one 70.
  const QRect slotRects[kToolSlotCount] = {
      {0, 338, 129, 30},
      {0, 382, 72, 58}, {72, 382, 70, 58},
      {0, 436, 72, 58}, {72, 436, 70, 58},
      {0, 494, 72, 58}, {72, 494, 70, 58},
      {0, 552, 72, 58}, {72, 552, 70, 58},
      {0, 672, 145, 33},
      {0, 708, 145, 33}};
  // Slots count from 1 but the array from 0: slot 11 takes slotRects[10] and becomes FirstToolSlot
  // + 10, the part just before ZoomToolButton.
  for (int slot = 1; slot <= kToolSlotCount; ++slot)
    layout.push_back({ToolSlotPart(slot), slotRects[slot - 1], "TOOLS",
                      slot == 1 ? K::Button : K::Switch});
  // Some of these share ground with the slots above: SizeSlider starts at (0, 672) like slot 10,
  // and, coming later, stacks over it. A knob is placed from its slider's corner, so (118, 8)
  // there is (118, 680) in the window.
  const TEditorPartPlace rest[] = {
      {P::ZoomToolButton,  {0, 609, 72, 58},    "ZOOM",    K::Switch},
      {P::MoveToolButton,  {72, 609, 70, 58},   "MOVE",    K::Switch},
      {P::SizeSlider,      {0, 672, 142, 29},   "",        K::BrushSlider, {118, 8, 9, 14}},
      {P::SoftnessSlider,  {0, 712, 142, 35},   "",        K::BrushSlider, {118, 13, 9, 14}},
      {P::ShadingSwitch,   {2, 749, 140, 18},   "",        K::ShadingSwitch},
      {P::MagneticSwitch,  {2, 712, 140, 18},   "",        K::MagneticSwitch},
      {P::MinimiseButton,  {992, 0, 16, 16},    "X1",      K::Button},
      {P::ExitButton,      {1008, 0, 16, 16},   "X2",      K::Button},
      {P::DrawingPanel,    {162, 154, TViewState::kPanelWidth, TViewState::kPanelHeight}, "", K::GLPanel},
      {P::OneToOneButton,  {158, 150, 27, 26},  "JEDEN",   K::FramedButton},
      {P::HelpButton,      {985, 151, 24, 25},  "HELP",    K::FramedSwitch},
      {P::ZoomInButton,    {8, 48, 17, 17},     "+",       K::HiddenPushButton},
      {P::ZoomOutButton,   {32, 48, 17, 17},    "-",       K::HiddenPushButton},
      {P::FrameTimeLabel,  {8, 72, 113, 17},    "",        K::HiddenLabel},
      // Out of sight: it only keeps the focus for the hidden key word.
      {P::CodeWordEdit,    {-200, 112, 113, 21}, "CodeWordEdit", K::LineEdit},
      {P::Hints,           {6, 252, 146, 80},   "",        K::HintPanel},
  };
  // clang-format on
  layout.insert(layout.end(), std::begin(rest), std::end(rest));
  // With nine modes this makes 10 + 9 + 11 + 16 = 46 rows, equal to kEditorPartCount.
  return layout;
}
