#!/usr/bin/env python3
"""Builds the hatchback's body shell as a POV-Ray mesh2 include.

The shell is lofted from cross-sections along the car's length: each section
is a closed loop (floor, lower side, greenhouse, roof) whose sizes come from
side-view and plan-view profiles.  The result is a closed solid
(inside_vector), so the scene can cut wheel arches, seams and lamp recesses
out of it with CSG.  The window openings are written alongside as prisms that
follow the same profiles: intersected with the shell they give glass that
sits flush in the skin, with exact, smooth edges.

Usage: carbody.py OUTPUT.inc
Coordinates: metres, x forward (nose at +x), y up, z to the car's right.
"""
import math
import sys

# ---------------------------------------------------------------- profiles

def pchip(points):
    """Monotone cubic interpolation, so profiles never overshoot."""
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    n = len(xs)
    h = [xs[i + 1] - xs[i] for i in range(n - 1)]
    d = [(ys[i + 1] - ys[i]) / h[i] for i in range(n - 1)]
    m = [0.0] * n
    m[0], m[-1] = d[0], d[-1]
    for i in range(1, n - 1):
        if d[i - 1] * d[i] <= 0:
            m[i] = 0.0
        else:
            w1 = 2 * h[i] + h[i - 1]
            w2 = h[i] + 2 * h[i - 1]
            m[i] = (w1 + w2) / (w1 / d[i - 1] + w2 / d[i])

    def f(x):
        if x <= xs[0]:
            return ys[0]
        if x >= xs[-1]:
            return ys[-1]
        i = 0
        while xs[i + 1] < x:
            i += 1
        t = (x - xs[i]) / h[i]
        t2, t3 = t * t, t * t * t
        return ((2 * t3 - 3 * t2 + 1) * ys[i] + (t3 - 2 * t2 + t) * h[i] * m[i]
                + (-2 * t3 + 3 * t2) * ys[i + 1] + (t3 - t2) * h[i] * m[i + 1])
    return f


def smoothstep(a, b, x):
    t = min(1.0, max(0.0, (x - a) / (b - a)))
    return t * t * (3 - 2 * t)


X_NOSE = 2.15
X_TAIL = -2.13

# Top of the car in side view: bumper, bonnet, windscreen, roof, tailgate.
TOP = pchip([
    (X_TAIL, 0.74), (-2.115, 0.86), (-2.08, 0.95), (-2.02, 1.01),
    (-1.95, 1.05), (-1.82, 1.15), (-1.68, 1.27), (-1.52, 1.375),
    (-1.30, 1.43), (-0.90, 1.455), (-0.50, 1.46), (-0.20, 1.445),
    (0.02, 1.40), (0.30, 1.265), (0.62, 1.105), (0.93, 0.955),
    (1.20, 0.93), (1.60, 0.895), (1.90, 0.865), (2.04, 0.835),
    (2.11, 0.79), (X_NOSE, 0.70)])

# Underside: sills between the wheels, bumpers rising at both ends.
BOTTOM = pchip([
    (X_TAIL, 0.44), (-2.10, 0.33), (-2.00, 0.27), (-1.80, 0.24),
    (-1.45, 0.215), (0.0, 0.185), (1.45, 0.20), (1.85, 0.215),
    (2.02, 0.24), (2.11, 0.30), (X_NOSE, 0.42)])

# Lower edge of the side windows: a gentle wedge rising to the rear.
BELT = pchip([(X_TAIL, 1.06), (-1.6, 1.035), (0.0, 0.99), (1.0, 0.955), (X_NOSE, 0.94)])

HALF_WIDTH = 0.895


def crown(x):
    """Height of the rounded top arc: flatter roof, fuller bonnet and tail."""
    roof = 0.055
    front = 0.105
    rear = 0.10
    return (roof + (front - roof) * smoothstep(0.0, 0.9, x)
            + (rear - roof) * smoothstep(-1.45, -1.95, x))


def plan(x):
    """Plan-view width factor: a superellipse with rounded corners at both ends."""
    if x >= 0:
        t, k = x / X_NOSE, 5.5
    else:
        t, k = x / X_TAIL, 5.0
    t = min(1.0, abs(t))
    return max(0.0, 1 - t ** k) ** (1.0 / k)


def cabin_taper(x):
    """The greenhouse narrows towards the tail more than the body does."""
    return 1.0 - 0.06 * smoothstep(-0.6, -1.9, x)

# ---------------------------------------------------------------- sections

N_FLOOR, N_SIDE, N_GLASS, N_TOP = 8, 56, 20, 34
SEG_SIDE = N_FLOOR
SEG_GLASS = N_FLOOR + N_SIDE
SEG_TOP = N_FLOOR + N_SIDE + N_GLASS


def superquarter(a, b, n, t):
    """Point on a quarter superellipse with radii a, b; t in [0, 1]."""
    th = t * math.pi / 2
    c, s = math.cos(th), math.sin(th)
    return a * abs(c) ** (2.0 / n), b * abs(s) ** (2.0 / n)


def levels(x):
    """Heights of the roof-arc start and the belt at x."""
    ye = TOP(x) - crown(x)
    return ye, min(BELT(x), ye)


def roof_width(x):
    pw = plan(x)
    ye, belt = levels(x)
    wshoulder = (HALF_WIDTH - 0.035) * pw
    return (wshoulder - 0.014 * pw - 0.42 * (ye - belt)) * cabin_taper(x)


def top_arc(x, t):
    """(z, y) of the point at parameter t on the top arc at x."""
    ye, _ = levels(x)
    a, b = superquarter(roof_width(x), TOP(x) - ye, 3.2, t)
    return a, ye + b


def section(x):
    """Left half of the cross-section at x, from floor centre to roof centre.

    Returns a list of (z, y, region, param) where z >= 0 is distance from the
    centre plane; region tells which band the point belongs to.
    """
    pw = plan(x)
    yb, yt = BOTTOM(x), TOP(x)
    ye = yt - crown(x)                      # where the top arc starts
    belt = min(BELT(x), ye)
    W = HALF_WIDTH * pw
    wsill = W - 0.045 * pw
    wshoulder = W - 0.035 * pw
    rb = min(0.09, 0.3 * (belt - yb))       # floor-to-side rounding
    pts = []
    # floor: flat centre, rounded outer edge
    for i in range(N_FLOOR):
        t = i / N_FLOOR
        a, b = superquarter(wsill, rb, 2.6, 1 - t)
        pts.append((a, yb + rb - b, 'floor', t))
    # lower side: sill up to shoulder, bulging to full width below the belt
    ylo = yb + rb
    for i in range(N_SIDE):
        t = i / N_SIDE
        y = ylo + (belt - ylo) * t
        z = wsill + (wshoulder - wsill) * t + (W - wsill) * math.sin(math.pi * t) ** 0.7
        # a slight inward roll into the shoulder gives the belt a crisp edge
        z -= 0.012 * pw * smoothstep(0.86, 1.0, t)
        # a soft character line a hand's width below the belt catches light
        z += 0.006 * pw * math.exp(-((y - (belt - 0.17)) / 0.02) ** 2)
        z -= 0.004 * pw * smoothstep(belt - 0.15, belt - 0.30, y)
        pts.append((z, y, 'side', t))
    # greenhouse side: tumbles in from the shoulder to the roof edge
    wroof = roof_width(x)
    for i in range(N_GLASS):
        t = i / N_GLASS
        y = belt + (ye - belt) * t
        zlin = wshoulder - 0.014 * pw + (wroof - (wshoulder - 0.014 * pw)) * t
        z = zlin + 0.02 * math.sin(math.pi * t) * min(1.0, (ye - belt) / 0.3)
        pts.append((z, y, 'glass', t))
    # top arc: roof (or bonnet, or screen) rounding over to the centre line
    for i in range(N_TOP + 1):
        t = i / N_TOP
        a, b = superquarter(wroof, yt - ye, 3.2, t)
        pts.append((a, ye + b, 'top', t))
    return pts

# ---------------------------------------------------------------- mesh

def build(nx=300):
    # cluster sections towards both ends where the nose and tail curve fast
    xs = []
    for i in range(nx + 1):
        u = i / nx
        s = 0.5 - 0.5 * math.cos(math.pi * u)
        s = 0.6 * s + 0.4 * u
        xs.append(X_TAIL + (X_NOSE - X_TAIL) * s)
    rings = []
    meta = []
    for x in xs:
        half = section(x)
        n = len(half)
        # closed loop: left side up, right side back down (skip the shared ends)
        loop = [(x, y, -z) for (z, y, _, _) in half]
        loop += [(x, half[j][1], half[j][0]) for j in range(n - 2, 0, -1)]
        rings.append(loop)
        meta.append(half)
    m = len(rings[0])
    verts = [p for ring in rings for p in ring]
    faces = []
    for i in range(nx):
        for j in range(m):
            j2 = (j + 1) % m
            a, b = i * m + j, i * m + j2
            c, d = (i + 1) * m + j, (i + 1) * m + j2
            faces.append((a, b, d))
            faces.append((a, d, c))
    return verts, faces


def normals(verts, faces):
    acc = [[0.0, 0.0, 0.0] for _ in verts]
    for a, b, c in faces:
        pa, pb, pc = verts[a], verts[b], verts[c]
        u = [pb[k] - pa[k] for k in range(3)]
        v = [pc[k] - pa[k] for k in range(3)]
        n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
        for idx in (a, b, c):
            for k in range(3):
                acc[idx][k] += n[k]
    out = []
    for n in acc:
        ln = math.sqrt(n[0] ** 2 + n[1] ** 2 + n[2] ** 2)
        out.append((n[0] / ln, n[1] / ln, n[2] / ln) if ln > 1e-12 else (0.0, 1.0, 0.0))
    return out


# ---------------------------------------------------------------- openings

def side_band(inset_top, inset_bottom, step=0.004):
    """Prism (extruded along z) covering the greenhouse side between the belt
    and the roof edge, inset from both; the scene trims its ends."""
    xs = [X_TAIL + step * i for i in range(int((X_NOSE - X_TAIL) / step) + 1)]
    spans = []
    for x in xs:
        ye, belt = levels(x)
        lo, hi = belt + inset_bottom, ye - inset_top
        if hi > lo:
            spans.append((x, lo, hi))
    # keep the longest run: the cabin
    top = [(x, hi) for x, lo, hi in spans]
    bottom = [(x, lo) for x, lo, hi in reversed(spans)]
    pts = top + bottom + [top[0]]
    return pts


def plan_band(t, x0, x1, step=0.004):
    """Plan-view outline of the top arc inside parameter t, from x0 to x1."""
    n = int((x1 - x0) / step) + 1
    xs = [x0 + (x1 - x0) * i / n for i in range(n + 1)]
    pts = [(x, top_arc(x, t)[0]) for x in xs]
    pts += [(x, -top_arc(x, t)[0]) for x in reversed(xs)]
    return pts + [pts[0]]


def prism_sdl(name, pts, h0, h1):
    body = ', '.join('<%.5f,%.5f>' % p for p in pts)
    return ('#declare %s = prism { linear_sweep linear_spline %.4f, %.4f, %d,\n  %s\n}\n'
            % (name, h0, h1, len(pts), body))


def write_openings(fh):
    fh.write('// Side openings in the x-y plane, swept over the left side (z < 0).\n')
    for name, top, bottom in (('SideDLO', 0.026, -0.004), ('SideGlass', 0.040, 0.016)):
        pts = side_band(top, bottom)
        fh.write(prism_sdl(name + 'Prism', pts, 0.30, 1.30))
        fh.write('#declare %s = object { %sPrism rotate -90*x }\n' % (name, name))
    fh.write('// Screen and tailgate openings in plan, swept upwards.\n')
    fh.write(prism_sdl('ScreenTrim', plan_band(0.20, 0.02, 0.925), 0.80, 2.0))
    fh.write(prism_sdl('ScreenGlass', plan_band(0.29, 0.07, 0.885), 0.80, 2.0))
    fh.write(prism_sdl('TailTrim', plan_band(0.27, -1.985, -1.50), 0.85, 2.0))
    fh.write(prism_sdl('TailGlass', plan_band(0.35, -1.955, -1.55), 0.85, 2.0))


def write(path):
    verts, faces = build()
    # drop faces that collapse at the pointed ends
    def area2(f):
        pa, pb, pc = verts[f[0]], verts[f[1]], verts[f[2]]
        u = [pb[k] - pa[k] for k in range(3)]
        v = [pc[k] - pa[k] for k in range(3)]
        n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
        return n[0] ** 2 + n[1] ** 2 + n[2] ** 2
    faces = [f for f in faces if area2(f) > 1e-16]
    norms = normals(verts, faces)
    with open(path, 'w') as fh:
        fh.write('// Generated by carbody.py; do not edit.\n')
        fh.write('#declare CarShell = mesh2 {\n  vertex_vectors { %d,\n' % len(verts))
        fh.write(',\n'.join('<%.5f,%.5f,%.5f>' % v for v in verts))
        fh.write('\n  }\n  normal_vectors { %d,\n' % len(norms))
        fh.write(',\n'.join('<%.5f,%.5f,%.5f>' % n for n in norms))
        fh.write('\n  }\n')
        fh.write('  face_indices { %d,\n' % len(faces))
        fh.write(',\n'.join('<%d,%d,%d>' % f for f in faces))
        fh.write('\n  }\n  inside_vector <0.13, 1, 0.07>\n}\n')
        write_openings(fh)


if __name__ == '__main__':
    write(sys.argv[1] if len(sys.argv) > 1 else 'carbody.inc')
