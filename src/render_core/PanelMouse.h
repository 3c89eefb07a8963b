#pragma once

#include <QtCore/qnamespace.h>

// A mouse event on the drawing panel, position in panel pixels.
struct TPanelMouse {
  Qt::MouseButton Button = Qt::NoButton;  // the button that changed (press, release)
  Qt::MouseButtons Buttons;               // the buttons held
  Qt::KeyboardModifiers Modifiers;
  int X = 0;
  int Y = 0;
};
