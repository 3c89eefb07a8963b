#pragma once

// The placed elements' textures live on the GPU, which the pure state never touches: the window
// hands in its implementation, and the state asks it when an element that owns its texture goes
// and when an opened project's elements need theirs again. Without one nothing is freed or made.

#include <QStringList>

#include "EditRecords.h"

class TElementTextures {
 public:
  virtual ~TElementTextures() = default;
  // Frees what the element owns alone (an inscription's texture) and clears its texture names;
  // catalog textures are shared and stay.
  virtual void Release(TPlacedElement& element) = 0;
  // Gives the live elements that have none their textures again (an opened project's, or those a
  // recovered history brings back): catalog pictures by group and name, inscriptions from their
  // masks. Returns the catalog pictures that could not be found
  // ("group/name"); those elements stay without a texture.
  virtual QStringList Restore() = 0;
};
