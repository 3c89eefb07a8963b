// The editor's start-up photo: a silver hatchback seen from the front left,
// slightly above eye level, on an open asphalt square on a clear morning.

#ifndef (CamAzimuth) #declare CamAzimuth = 32; #end
#ifndef (CamDist) #declare CamDist = 8.6; #end
#ifndef (CamHeight) #declare CamHeight = 1.45; #end
#ifndef (CamAngle) #declare CamAngle = 34; #end
#ifndef (LookAt) #declare LookAt = <0.05, 0.66, 0>; #end
#declare PaintColour = rgb <0.74, 0.75, 0.77>;

#include "scene.inc"
#include "car.inc"

object { Car }

BayLine(2.9, -4, 3)
BayLine(-3.0, -4, 3)
Surroundings(24)
