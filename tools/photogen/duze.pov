// Large sample for testing the shrink on open: the hatchback in a pale
// champagne from the front right.

#ifndef (CamAzimuth) #declare CamAzimuth = 150; #end
#ifndef (CamDist) #declare CamDist = 8.8; #end
#ifndef (CamHeight) #declare CamHeight = 1.55; #end
#ifndef (CamAngle) #declare CamAngle = 34; #end
#ifndef (LookAt) #declare LookAt = <0.1, 0.66, 0>; #end
#declare PaintColour = rgb <0.74, 0.68, 0.56>;
#declare SunDir = vnormalize(<0.5, 1.0, 0.4>);

#include "scene.inc"
#include "car.inc"

object { Car }

BayLine(3.0, -3, 4)
BayLine(-2.9, -3, 4)
union { Surroundings(24) rotate y*180 }
