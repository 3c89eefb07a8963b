#pragma once

// Placed elements without OpenGL: their geometry, the list operations and the choice of the
// element under the pointer. The tools that change them with the pointer are in PointerTools,
// the drawing in ElementDraw.

#include <cstdint>
#include <vector>

#include "EditRecords.h"
#include "ElementTextures.h"
#include "QuadCorners.h"
#include "View.h"

class TEditSession;

// True when pz (photo space at the given zoom) lies in the triangle C0 C1 C2 or in C3 C0 C2.
// A point on the line of an edge counts as outside.
bool ElementContains(const QuadCorners& q, float scale, TPointF pz);

// The direction from the centre (photo pixels) to pz, measured clockwise on screen from straight
// up, in radians. Only differences are meaningful.
float PointerAngle(TPointF pz, float cx, float cy, float scale);

// The average of the four corners.
TPointF CornersCentre(const QuadCorners& q);

// One drag event of the stretch tool, dx and dy in panel pixels: the horizontal distances from
// the centre grow by dx / 100, the vertical ones by -dy / 100, along the photo's axes.
void ScaleCorners(QuadCorners& q, float dx, float dy);
// The even stretch: every distance from the centre grows by the larger of the two, so the
// element keeps its proportions and tilt (a fitted rim stays the wheel's ellipse).
void ScaleCornersEvenly(QuadCorners& q, float dx, float dy);
// The grabbed shape turned by angle (clockwise on screen) around its centre.
QuadCorners RotatedCorners(const QuadCorners& grabbed, float angle);
// The grabbed shape mirrored left-right about the vertical line through its centre.
QuadCorners MirroredCorners(const QuadCorners& grabbed);
// The opacity after a vertical drag: up makes it more opaque, kept within 50 ... 255.
uint8_t DraggedOpacity(uint8_t opacity, float dy);

// The grey of the corner handles at a time in milliseconds: trunc |255 sin(t / 300)|.
int HandleGrey(int64_t timeMs);

// The session's element list (Elements, LastElementIndex, ActiveElement).
// Makes room for one more element at LastElementIndex and returns it for the caller to fill.
TPlacedElement& AppendElement(TEditSession& session);
// Appends an inscription: present, opaque, in the default element colour (white, so the white
// mask shows white until it is coloured), one texture for both pictures. Returns its index.
int AppendInscription(TEditSession& session, uint32_t texture, const QuadCorners& corners);
// Forgets every element (what one owns alone is released through ElementTextures); textures stay alive (the catalog hands them to later elements).
void ClearElements(TEditSession& session);
// Moves the records after index down by one place; the list's length stays.
void DeleteElement(TEditSession& session, int index);

// The whole picture's mirror moves every element with the photo of the given width (taken
// rounded down to even): pictures show mirrored, inscriptions keep their reading direction.
void MirrorElementsWithPhoto(TEditSession& session, int photoWidth);

// The overlay's choice of the element under the pointer, over elements 0 ... last of the
// category: keeps an active element that is already set; else the first element (in list
// order) that contains the pointer, or in corner mode the first corner handle within a squared
// distance below 70 panel pixels of the pointer (then corner is 1 ... 4).
void ChooseActiveElement(const std::vector<TPlacedElement>& list, int last, int category,
                         bool cornerMode, const TViewState& v, int& active, int& corner);

// The colour chooser's choice: written into the session's ColorTarget; a sticker coloured in the
// stickers mode shows its grey picture from now on.
void ApplyChosenColor(TEditSession& session, const ColorSettings& chosen);
