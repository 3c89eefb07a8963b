#pragma once

#include <QStringList>

// Makes the textures of an opened project's elements: catalog pictures found by group and name
// (loaded on first use and shared, as the element chooser does), inscriptions from their masks.
// Returns "group/picture" for each catalog picture that cannot be found or read; those elements
// keep no texture and are drawn as outlines.
QStringList RestoreProjectTextures();
