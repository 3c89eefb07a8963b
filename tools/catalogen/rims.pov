// Alloy rims photographed face-on, one per render: +W512 +H512 +UA Declare=Rim=N.
// The lip's outer edge has radius 1; everything inside it is opaque (the brake disc and a dark
// backing fill the gaps between the spokes), everything outside is left transparent.
#version 3.7;
#ifndef (Rim) #declare Rim = 1; #end
global_settings { assumed_gamma 1.0 max_trace_level 6 }

camera { perspective location <0, 0, -24> right x up y look_at <0, 0, 0> angle 4.95 }
light_source { <-10, 13, -16> rgb 1.05
  area_light <4, 0, 0>, <0, 4, 0>, 3, 3 adaptive 1 jitter circular orient }
light_source { <12, -4, -14> rgb 0.22 shadowless }
light_source { <2, 3, -30> rgb 0.12 shadowless }

// What the metal reflects: bright sky above, a darker ground below, never seen directly.
sphere { 0, 60 hollow no_image no_shadow
  texture { pigment { gradient y scale 120 translate -60
      color_map { [0.0 rgb 0.05] [0.42 rgb 0.16] [0.5 rgb 0.55] [0.56 rgb 0.85] [1.0 rgb 1.1] } }
    finish { emission 1 diffuse 0 } } }
// a softbox up left gives the chrome its highlight streak
box { <-30, 6, -40>, <-8, 30, -39> no_image no_shadow
  texture { pigment { rgb 2.2 } finish { emission 1 diffuse 0 } } }
// behind the camera: a horizon for flat polished faces to mirror
plane { z, -50 no_image no_shadow
  texture { pigment { gradient y scale 4 translate -2
      color_map { [0 rgb 0.06] [0.42 rgb 0.2] [0.5 rgb 0.75] [0.62 rgb 0.95] [1 rgb 0.6] } }
    finish { emission 1 diffuse 0 } } }

#declare F_Paint  = finish { ambient 0 diffuse 0.75 specular 0.55 roughness 0.012 reflection { 0.06, 0.16 } }
#declare F_Metal  = finish { ambient 0 diffuse 0.45 specular 0.9 roughness 0.004 metallic reflection { 0.35, 0.5 metallic } }
#declare F_Chrome = finish { ambient 0 diffuse 0.12 specular 1.0 roughness 0.002 metallic reflection { 0.72 metallic } }
#declare F_Matte  = finish { ambient 0 diffuse 0.7 specular 0.18 roughness 0.06 }
#declare F_Gloss  = finish { ambient 0 diffuse 0.6 specular 0.9 roughness 0.003 reflection { 0.05, 0.2 fresnel } }

#declare T_Silver   = texture { pigment { rgb <0.5, 0.52, 0.55> } finish { F_Paint } }
#declare T_Hyper    = texture { pigment { rgb <0.45, 0.47, 0.5> } finish { F_Metal } }
#declare T_Polished = texture { pigment { rgb <0.7, 0.71, 0.73> } finish { F_Metal } }
#declare T_Chrome   = texture { pigment { rgb <0.92, 0.93, 0.95> } finish { F_Chrome } }
#declare T_Gunmetal = texture { pigment { rgb <0.14, 0.15, 0.16> } finish { F_Paint } }
#declare T_Black    = texture { pigment { rgb 0.018 } finish { F_Gloss } }
#declare T_Matte    = texture { pigment { rgb 0.035 } finish { F_Matte } }
#declare T_Bronze   = texture { pigment { rgb <0.42, 0.3, 0.13> } finish { F_Paint } }
#declare T_Gold     = texture { pigment { rgb <0.62, 0.5, 0.22> } finish { F_Metal } }
#declare T_White    = texture { pigment { rgb <0.7, 0.71, 0.72> } finish { F_Gloss } }
#declare T_Dark     = texture { pigment { rgb 0.05 } finish { ambient 0 diffuse 0.6 specular 0.2 roughness 0.05 } }
#declare T_Disc     = texture { pigment { rgb 0.11 } normal { onion 0.25 scale 0.004 } finish { ambient 0 diffuse 0.7 specular 0.35 roughness 0.03 metallic } }
#declare T_Caliper  = texture { pigment { rgb <0.55, 0.05, 0.04> } finish { F_Paint } }

// ---- defaults, overridden per design -------------------------------------------------------
#declare NSpokes = 5;      // number of spokes (or spoke pairs)
#declare Kind = 0;         // 0 plain, 1 split (Y), 2 twin, 3 mesh, 4 turbine, 5 dish
#declare WRoot = 0.20;     // spoke width at the hub
#declare WTip = 0.14;      // spoke width at the lip
#declare Ridge = 0.55;     // slope across the spoke (its rounded back-to-front crown)
#declare Slope = 0.25;     // how far the spoke falls back from hub to lip
#declare RHub = 0.27;
#declare RIn = 0.86;       // where the spokes meet the barrel
#declare LipW = 0.075;     // visible width of the front flange
#declare T_Spoke = T_Silver;
#declare T_Lip = T_Silver;
#declare T_Cap = T_Black;
#declare T_Nut = T_Chrome;
#declare NNuts = 5;
#declare SpokeZ = -0.32;   // front of the spokes at the hub
#declare CapColour = rgb <0.75, 0.75, 0.77>;
#declare Caliper = T_Caliper;

#switch (Rim)
  #case (1)  // classic five-spoke, silver paint
    #declare NSpokes = 5; #declare WRoot = 0.24; #declare WTip = 0.3;
  #break
  #case (2)  // six-spoke, gunmetal with a polished lip
    #declare NSpokes = 6; #declare WRoot = 0.19; #declare WTip = 0.22;
    #declare T_Spoke = T_Gunmetal; #declare T_Lip = T_Polished; #declare NNuts = 6;
  #break
  #case (3)  // ten-spoke, polished
    #declare NSpokes = 10; #declare WRoot = 0.12; #declare WTip = 0.14; #declare Ridge = 0.35;
    #declare T_Spoke = T_Polished; #declare T_Lip = T_Polished; #declare T_Cap = T_Gunmetal;
  #break
  #case (4)  // multi-spoke, hyper silver
    #declare NSpokes = 18; #declare WRoot = 0.06; #declare WTip = 0.085; #declare Ridge = 0.25;
    #declare RHub = 0.25; #declare T_Spoke = T_Hyper; #declare T_Lip = T_Polished;
  #break
  #case (5)  // cross-laced mesh, gold with a polished lip
    #declare Kind = 3; #declare NSpokes = 10; #declare WRoot = 0.06; #declare WTip = 0.06;
    #declare Ridge = 0.3; #declare T_Spoke = T_Gold; #declare T_Lip = T_Polished;
    #declare T_Cap = T_Polished;
  #break
  #case (6)  // split five-spoke, gloss black with a polished lip
    #declare Kind = 1; #declare NSpokes = 5; #declare WRoot = 0.22; #declare WTip = 0.11;
    #declare T_Spoke = T_Black; #declare T_Lip = T_Polished; #declare T_Cap = T_Polished;
  #break
  #case (7)  // deep dish, chrome
    #declare Kind = 5; #declare NSpokes = 8; #declare WRoot = 0.13; #declare WTip = 0.15;
    #declare RIn = 0.7; #declare LipW = 0.2; #declare Slope = 0.02; #declare SpokeZ = 0.05;
    #declare T_Spoke = T_Chrome; #declare T_Lip = T_Chrome; #declare T_Cap = T_Chrome;
  #break
  #case (8)  // turbine, silver
    #declare Kind = 4; #declare NSpokes = 16; #declare WRoot = 0.09; #declare WTip = 0.13;
    #declare Ridge = 0.2; #declare T_Spoke = T_Silver; #declare T_Lip = T_Silver;
  #break
  #case (9)  // five-spoke, chrome
    #declare NSpokes = 5; #declare WRoot = 0.17; #declare WTip = 0.2; #declare Ridge = 0.8;
    #declare T_Spoke = T_Chrome; #declare T_Lip = T_Chrome; #declare T_Cap = T_Chrome;
  #break
  #case (10) // twin five-spoke, matte black
    #declare Kind = 2; #declare NSpokes = 5; #declare WRoot = 0.095; #declare WTip = 0.12;
    #declare T_Spoke = T_Matte; #declare T_Lip = T_Matte; #declare T_Cap = T_Matte;
    #declare T_Nut = T_Gunmetal;
  #break
  #case (11) // seven-spoke, bronze
    #declare NSpokes = 7; #declare WRoot = 0.16; #declare WTip = 0.17; #declare Ridge = 0.7;
    #declare T_Spoke = T_Bronze; #declare T_Lip = T_Bronze; #declare T_Cap = T_Bronze;
    #declare T_Nut = T_Black;
  #break
  #case (12) // split six-spoke, white with a polished lip
    #declare Kind = 1; #declare NSpokes = 6; #declare WRoot = 0.17; #declare WTip = 0.09;
    #declare T_Spoke = T_White; #declare T_Lip = T_Polished; #declare NNuts = 6;
    #declare Caliper = T_Dark;
  #break
  #case (13) // mesh, silver
    #declare Kind = 3; #declare NSpokes = 12; #declare WRoot = 0.05; #declare WTip = 0.05;
    #declare Ridge = 0.3; #declare T_Spoke = T_Silver; #declare T_Lip = T_Silver;
  #break
  #case (14) // turbine, dark hyper with a polished lip
    #declare Kind = 4; #declare NSpokes = 10; #declare WRoot = 0.12; #declare WTip = 0.19;
    #declare Ridge = 0.2; #declare T_Spoke = T_Gunmetal; #declare T_Lip = T_Polished;
    #declare T_Cap = T_Polished;
  #break
#end

#declare ZBack = 0.55;
// depth of the spokes' front at radius R: they fall back from the hub towards the lip
#macro Zp(R) (SpokeZ + Slope * (R - RHub) / (RIn - RHub)) #end

// A straight spoke from (R0, A0) to (R1, A1) (radius, degrees), W0 and W1 wide, with a
// crowned front falling back by Slope from hub to lip.
#macro SpokeBar(R0, A0, R1, A1, W0, W1, ZF)
  #local P0 = <R0 * cos(radians(A0)), R0 * sin(radians(A0))>;
  #local P1 = <R1 * cos(radians(A1)), R1 * sin(radians(A1))>;
  #local D = vnormalize(P1 - P0);
  #local V = <-D.v, D.u>;
  #local S = (Zp(R1) - Zp(R0)) / max(vlength(P1 - P0), 0.05);
  intersection {
    prism { linear_spline -ZBack, -ZF + 0.2, 5,
      P0 + V * W0 / 2, P1 + V * W1 / 2, P1 - V * W1 / 2, P0 - V * W0 / 2, P0 + V * W0 / 2
      rotate -90 * x }
    #local K = Ridge;
    #local N1 = <S * D.u + K * V.u, S * D.v + K * V.v, -1>;
    #local C1 = S * vdot(D, P0) + K * vdot(V, P0) - ZF;
    plane { N1, C1 / vlength(N1) }
    #local N2 = <S * D.u - K * V.u, S * D.v - K * V.v, -1>;
    #local C2 = S * vdot(D, P0) - K * vdot(V, P0) - ZF;
    plane { N2, C2 / vlength(N2) }
  }
#end

#declare Step = 360 / NSpokes;
#declare Spokes = union {
  #for (I, 0, NSpokes - 1)
    #local A = 90 + I * Step;
    #switch (Kind)
      #case (1)  // Y: a thick root splitting into two arms
        SpokeBar(RHub - 0.05, A, 0.55, A, WRoot, WRoot * 0.8, Zp(RHub - 0.05))
        SpokeBar(0.5, A, RIn + 0.04, A - Step * 0.13, WTip * 1.4, WTip, Zp(0.5))
        SpokeBar(0.5, A, RIn + 0.04, A + Step * 0.13, WTip * 1.4, WTip, Zp(0.5))
      #break
      #case (2)  // twin spokes side by side
        SpokeBar(RHub - 0.05, A - Step * 0.06, RIn + 0.04, A - Step * 0.1, WRoot, WTip, Zp(RHub - 0.05))
        SpokeBar(RHub - 0.05, A + Step * 0.06, RIn + 0.04, A + Step * 0.1, WRoot, WTip, Zp(RHub - 0.05))
      #break
      #case (3)  // laced mesh: each bar crosses its neighbours
        SpokeBar(RHub - 0.04, A, RIn + 0.04, A + Step * 1.1, WRoot, WTip, Zp(RHub - 0.04))
        SpokeBar(RHub - 0.04, A, RIn + 0.04, A - Step * 1.1, WRoot, WTip, Zp(RHub - 0.04) + 0.01)
      #break
      #case (4)  // turbine: blades curving with the rotation, built from short straight pieces
        #for (K, 0, 5)
          #local Ra = RHub - 0.04 + (RIn + 0.05 - RHub) * K / 6;
          #local Rb = RHub - 0.04 + (RIn + 0.05 - RHub) * (K + 1.15) / 6;
          SpokeBar(Ra, A + Step * 1.3 * pow(K / 6, 1.4), Rb, A + Step * 1.3 * pow((K + 1.15) / 6, 1.4),
                   WRoot + (WTip - WRoot) * K / 6, WRoot + (WTip - WRoot) * (K + 1) / 6,
                   Zp(Ra))
        #end
      #break
      #else
        SpokeBar(RHub - 0.05, A, RIn + 0.04, A, WRoot, WTip, Zp(RHub - 0.05))
    #end
  #end
  texture { T_Spoke }
}

// Mesh rims get an inner ring where the lacing meets the barrel.
#if (Kind = 3)
  torus { RIn - 0.01, 0.028 rotate 90 * x translate z * (SpokeZ + Slope + 0.02) texture { T_Spoke } }
#end

object { Spokes }

// Front flange of the lip, rounded at its outer edge, and the barrel behind it.
#declare ZLip = -0.02;
union {
  difference {
    cylinder { <0, 0, ZLip>, <0, 0, ZLip + 0.1>, 0.97 }
    cylinder { <0, 0, ZLip - 0.01>, <0, 0, ZLip + 0.2>, 1.0 - LipW }
  }
  torus { 0.97, 0.03 rotate 90 * x translate z * (ZLip + 0.03) }
  texture { T_Lip }
}
// step down from the flange into the barrel
difference {
  cylinder { <0, 0, ZLip + 0.05>, <0, 0, 0.35>, 1.0 - LipW + 0.002 }
  cylinder { <0, 0, ZLip>, <0, 0, 0.4>, 1.0 - LipW - 0.018 }
  texture { pigment { rgb 0.12 } finish { F_Paint } }
}
#if (Kind = 5)
  // the dish: a wide polished face stepping down to the spokes
  cone { <0, 0, ZLip + 0.02>, 1.0 - LipW + 0.001, <0, 0, SpokeZ + 0.06>, RIn + 0.02 open
    texture { T_Lip } }
#end

// Hub face, centre cap and wheel nuts.
#declare ZHub = SpokeZ - 0.02;
union {
  cylinder { <0, 0, ZHub + 0.02>, <0, 0, ZBack>, RHub - 0.015 }
  torus { RHub - 0.03, 0.03 rotate 90 * x translate z * (ZHub + 0.03) }
  cylinder { <0, 0, ZHub>, <0, 0, ZHub + 0.05>, RHub - 0.03 }
  texture { T_Spoke }
}
#declare RCap = 0.095;
union {
  cylinder { <0, 0, ZHub - 0.03>, <0, 0, ZHub + 0.02>, RCap - 0.012 }
  torus { RCap - 0.012, 0.012 rotate 90 * x translate z * (ZHub - 0.018) }
  texture { T_Cap }
}
// an invented emblem: a thin raised ring with a bar
union {
  torus { RCap * 0.55, 0.006 rotate 90 * x }
  box { <-RCap * 0.45, -0.006, -0.006>, <RCap * 0.45, 0.006, 0.006> rotate 30 * z }
  translate z * (ZHub - 0.032)
  texture { pigment { CapColour } finish { F_Metal } }
}
#declare Nut = union {
  prism { linear_spline -0.035, 0.03, 7,
    #for (J, 0, 5) <0.026 * cos(radians(J * 60)), 0.026 * sin(radians(J * 60))>, #end
    <0.026, 0>
    rotate -90 * x }
  sphere { <0, 0, -0.035>, 0.02 scale <1, 1, 0.7> translate z * -0.01 }
  texture { T_Nut }
}
#for (J, 0, NNuts - 1)
  object { Nut rotate z * (J * 13) translate <0.165 * cos(radians(90 + 360 / NNuts * (J + 0.5))),
                                           0.165 * sin(radians(90 + 360 / NNuts * (J + 0.5))),
                                           ZHub - 0.005> }
  // the hole each nut sits in
  cylinder { <0, 0, ZHub - 0.001>, <0, 0, ZHub + 0.01>, 0.034
    translate <0.165 * cos(radians(90 + 360 / NNuts * (J + 0.5))),
               0.165 * sin(radians(90 + 360 / NNuts * (J + 0.5))), 0>
    texture { T_Dark } }
#end

// Behind the spokes: brake disc with cross-drilling, caliper, and the dark wheel well.
difference {
  cylinder { <0, 0, 0.6>, <0, 0, 0.7>, 0.74 }
  cylinder { <0, 0, 0.5>, <0, 0, 0.8>, 0.34 }
  #for (J, 0, 35)
    cylinder { <0, 0, 0.5>, <0, 0, 0.8>, 0.014
      translate <(0.5 + mod(J, 3) * 0.07) * cos(radians(J * 10)), (0.5 + mod(J, 3) * 0.07) * sin(radians(J * 10)), 0> }
  #end
  texture { T_Disc }
}
cylinder { <0, 0, 0.62>, <0, 0, 0.7>, 0.34 texture { T_Dark } }
union {
  intersection {
    difference {
      cylinder { <0, 0, 0.52>, <0, 0, 0.6>, 0.82 }
      cylinder { <0, 0, 0.5>, <0, 0, 0.7>, 0.48 }
    }
    plane { -x, -0.0 rotate z * -35 }
    plane { x, 0.0 rotate z * 35 }
    plane { -y, -0.2 }
  }
  rotate z * -20
  texture { Caliper }
}
disc { <0, 0, 0.95>, -z, 1.0 texture { pigment { rgb 0.012 } finish { ambient 0 diffuse 0.5 } } }
// inner barrel wall, shaded darker towards the back
difference {
  cylinder { <0, 0, 0.2>, <0, 0, 0.95>, 0.93 }
  cylinder { <0, 0, 0.1>, <0, 0, 1.0>, 0.92 }
  texture { pigment { rgb 0.07 } finish { ambient 0 diffuse 0.6 specular 0.2 } }
}
