#pragma once

#include <QRect>
#include <vector>

#include "Modes.h"

// The tool panel's slots: slot 1 is the panel's title, 2 to 9 the tools, 10 the stickers' extra
// slot and 11 the element modes' light switch under it.
inline constexpr int kToolSlotCount = 11;

// The main window's parts, in the order they are made: that order is their stacking order (later
// ones over earlier ones) and the image buttons' component order.
enum class TEditorPart {
  Background,
  PlayButton,
  StopButton,
  PauseButton,
  NextButton,
  OpenMusicButton,
  TrackFrame,
  TrackLabel,
  VolumeTrack,
  VolumeKnob,
  FirstModeButton,                               // one per mode, in the order of TMode
  FirstToolSlot = FirstModeButton + kModeCount,  // slots 1 to kToolSlotCount
  ZoomToolButton = FirstToolSlot + kToolSlotCount,
  MoveToolButton,
  SizeSlider,
  SoftnessSlider,
  ShadingSwitch,
  MagneticSwitch,
  MinimiseButton,
  ExitButton,
  DrawingPanel,
  OneToOneButton,
  HelpButton,
  ZoomInButton,
  ZoomOutButton,
  FrameTimeLabel,
  CodeWordEdit,
  Hints,
  Count
};

inline constexpr int kEditorPartCount = static_cast<int>(TEditorPart::Count);

inline TEditorPart ModeButtonPart(TMode mode) {
  return static_cast<TEditorPart>(static_cast<int>(TEditorPart::FirstModeButton) +
                                  static_cast<int>(mode));
}
inline TEditorPart ToolSlotPart(int slot) {  // slot 1 .. kToolSlotCount
  return static_cast<TEditorPart>(static_cast<int>(TEditorPart::FirstToolSlot) + slot - 1);
}

// What kind of widget a part is.
enum class TEditorPartKind {
  Picture,           // a still picture
  Button,            // an image button that springs back up
  Switch,            // an image button that stays down until clicked again
  FramedButton,      // a springing image button filling a frame of its own at the rectangle
  FramedSwitch,      // the same, staying down
  Label,             // text
  HiddenLabel,       // text shown only for measurements
  HiddenPushButton,  // a plain push button shown only for measurements
  LineEdit,          // a line of text input
  BrushSlider,       // a brush slider with its knob
  ShadingSwitch,     // the paint's shading switch
  MagneticSwitch,    // the polygon's magnetic edges switch
  GLPanel,           // the drawing panel
  HintPanel          // the passing notes
};

// Where one part of the window goes and how it looks.
struct TEditorPartPlace {
  TEditorPart Part;
  QRect Rect;        // in the window
  const char* Skin;  // an image button's skin name; a push button's or line's text
  TEditorPartKind Kind;
  QRect Knob = {};  // a brush slider's knob, inside the slider
};

// The main window's layout, one place per part in the order of TEditorPart.
std::vector<TEditorPartPlace> EditorLayout();
