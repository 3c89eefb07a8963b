// Dark sample: the scene of profil.pov with the hatchback in black paint, so that
// repainting can be judged at both ends of the lightness range.

#ifndef (CamAzimuth) #declare CamAzimuth = 6; #end
#ifndef (CamDist) #declare CamDist = 9.5; #end
#ifndef (CamHeight) #declare CamHeight = 1.0; #end
#ifndef (CamAngle) #declare CamAngle = 30; #end
#ifndef (LookAt) #declare LookAt = <0.0, 0.70, 0>; #end
#declare PaintColour = rgb <0.018, 0.018, 0.02>;
#declare SunDir = vnormalize(<0.3, 1.0, -0.45>);

#include "scene.inc"
#include "car.inc"

object { Car }

BayLine(2.8, -4, 3)
BayLine(-2.8, -4, 3)
Surroundings(20)
