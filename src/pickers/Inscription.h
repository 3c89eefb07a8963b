#pragma once

#include <cstdint>

#include "QuadCorners.h"
#include "EditRecords.h"

constexpr int kInscriptionCategory = 3;

// Appends an inscription to the placed elements: present, opaque, in the default element colour
// (white, so the white mask shows white until it is coloured), one texture for both pictures.
// Returns its index.
int AppendInscription(uint32_t texture, const QuadCorners& corners);

// An inscription's texture was made for it alone, so deleting the inscription frees it; other
// elements share theirs with the catalog and are left alone. Makes the drawing panel's context
// current. The element's texture names are cleared.
void ReleaseInscriptionTexture(TPlacedElement& element);
