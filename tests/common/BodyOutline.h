#pragma once

// Measuring a marking against a car's exact body mask: the mask's outlines, a click budget spread
// evenly along them, the straight and the magnetic polygons through those clicks, and the
// intersection over union of a polygon set with the mask.

#include <QImage>
#include <memory>
#include <vector>

#include "MagneticPath.h"

using TOutline = std::vector<TPolygonPoint>;

// The outlines of the mask's white area (its outer edges and its openings, e.g. the windows),
// each a closed chain of boundary pixels; specks under minArea pixels are left out.
std::vector<TOutline> MaskOutlines(const QImage& mask, double minArea = 400);

// budget clicks placed along the outlines at even spacing: each outline gets its share by length,
// at least three.
std::vector<TOutline> EvenClicks(const std::vector<TOutline>& outlines, int budget);

// The magnetic polygons: between each click and the next (round the ring) the edge path, as the
// corners the tool keeps for it.
std::vector<TOutline> MagneticPolygons(const std::shared_ptr<const TEdgeCostMap>& map,
                                       const std::vector<TOutline>& clicks);

// The polygons filled together under the even-odd rule by the polygon tool's own rasteriser.
std::vector<uint8_t> FillPolygons(const std::vector<TOutline>& polygons, int width, int height);

// Intersection over union of the filled polygons with the mask's white pixels.
double MaskIoU(const std::vector<TOutline>& polygons, const QImage& mask);
