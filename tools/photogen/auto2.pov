// Second sample: the same hatchback in deep blue metallic, seen from the
// rear right, a little lower, later in the day.

#ifndef (CamAzimuth) #declare CamAzimuth = -145; #end
#ifndef (CamDist) #declare CamDist = 8.4; #end
#ifndef (CamHeight) #declare CamHeight = 1.30; #end
#ifndef (CamAngle) #declare CamAngle = 35; #end
#ifndef (LookAt) #declare LookAt = <-0.1, 0.68, 0>; #end
#declare PaintColour = rgb <0.06, 0.12, 0.30>;
#declare SunDir = vnormalize(<-0.9, 0.75, -0.5>);

#include "scene.inc"
#include "car.inc"

object { Car }

BayLine(3.0, -3, 4)
BayLine(-2.9, -3, 4)
union { Surroundings(24) rotate y*180 }
