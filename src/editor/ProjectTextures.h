#pragma once

#include <QStringList>

#include "ElementTextures.h"

// The window's element textures: inscriptions free theirs when deleted, an opened project's
// elements get theirs from RestoreProjectTextures.
TElementTextures& GlElementTextures();

// Makes the textures of an opened project's elements: catalog pictures found by group and name
// (loaded on first use and shared, as the element chooser does), inscriptions from their masks.
// Returns "group/picture" for each catalog picture that cannot be found or read; those elements
// keep no texture and are drawn as outlines.
QStringList RestoreProjectTextures();
