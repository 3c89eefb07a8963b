#pragma once

// The GL side of inscriptions (the list's side is in Elements).

#include "EditRecords.h"

// An inscription's texture was made for it alone, so deleting the inscription frees it; other
// elements share theirs with the catalog and are left alone. Makes the drawing panel's context
// current. The element's texture names are cleared.
void ReleaseInscriptionTexture(TPlacedElement& element);
