#!/usr/bin/env python3
"""Expected vertices of the zone characteristics, worked out from the
formulas independently of the C++ code (hexmire/tests/Zone_shapes_tests.cpp
holds the printed values). Run: python3 expected_shapes.py"""
import math

PI = 3.14159265359          # the plotter's pi
D2R = PI / 180
R2D = 180 / PI
RIGHT = 1.570796326795


def quad(X, R, phi):
    f = phi * D2R or 0.1
    g = X * math.cos(f) / math.sin(f)
    return [(g + R, X), (g - R, X), (-R - g, -X), (R - g, -X), (g + R, X)]


def dirquad(X, R, alpha, beta, phi, sign):
    a = alpha * D2R or 0.1
    b = beta * D2R or RIGHT
    f = phi * D2R or RIGHT
    cb, cf = math.cos(b) / math.sin(b), math.cos(f) / math.sin(f)
    k = 1 if X * cf - R > X * cb else 0
    x, r = X * sign, R * sign
    pts = [(0.0, 0.0)]
    if k:
        c = r / (cf - cb)
        pts += [(c * cb, c), ((x - c) * cf + c * cb, x)]
    else:
        pts += [(x * cb, x)]
    pts.append((x * cf + r, x))
    ta, tf = math.tan(a), math.tan(f)
    e = r * tf / (ta + tf)
    fy = ta * e
    if abs(x) >= abs(fy):
        pts += [(e, -fy), (0.0, 0.0)]
    else:
        pts += [(r - x * cf, -x), (x / ta, -x), (0.0, 0.0)]
    return pts


def gfc(a, b, c, dd, e):
    t = math.tan(e * D2R) or 0.01
    m = max(a, b)
    pts = []
    u1, t1 = (a * t, m) if a * t <= c else (c, a)
    pts.append((a, u1))
    if t * t1 < c:
        pts += [(t1, t * t1), (t1, c)]
    else:
        t1 = min(t1, c / t)
        pts += [(t1, c), (t1, c)]
    pts.append((-a, c))
    u2, t2 = (a * t, m) if a * t <= dd else (dd, a)
    pts.append((-a, -u2))
    if t * t2 < dd:
        pts += [(-t2, -t * t2), (-t2, -dd)]
    else:
        t2 = min(t2, dd / t)
        pts += [(-t2, -dd), (-t2, -dd)]
    pts += [(a, -dd), pts[0]]
    return pts


def load(a_deg, R, q, sign):
    a = a_deg * D2R
    r = R * q * sign
    p0 = (10000 * sign * math.cos(a), 10000 * sign * math.sin(a))
    pts = [p0]
    for j in range(1, 12):
        t = (6 - j) * a * 0.2
        pts.append((r * math.cos(t), r * math.sin(t)))
    pts.append((p0[0], -p0[1]))
    return pts


def hs(a1d, a2d, X, R):
    a1, a2 = a1d * D2R, a2d * D2R
    pts = [(0.0, 0.0)] * 24
    if X >= R:
        phi0 = math.acos(R / X)
        pts[22] = (R, R * math.tan(-a1))
    else:
        phi0 = -a1
        pts[22] = (X * math.cos(-a1), X * math.sin(-a1))
    for j in range(1, 22):
        t = a2 - (j - 1) * (a2 - phi0) * 0.05
        pts[j] = (X * math.cos(t), X * math.sin(t))
    return pts


def phs3(kind, p1, p2, p3, p4, s):
    factor = 0.5 if kind == 'P' else 1.0
    X, R = p1 * factor, p2 * factor
    a3, a4 = p3 * D2R, p4 * D2R
    d30, d100, d120 = 30 * PI / 180, 100 * PI / 180, 120 * PI / 180  # fixed angles: x * pi / 180
    r3 = math.sqrt(3.0)
    if s == 1:
        c, w = 2 * math.cos(d30) / r3, 2 * math.sin(d30) / r3
        return [(x * c - y * w, x * w + y * c) for x, y in quad(2 * X, R, 70)]
    sign = -1 if s == 3 else 1
    t100, t30 = math.tan(d100), math.tan(d30)
    K = (math.cos(d30) - math.sin(d30) / t100) * 2 * R / r3
    W = 4 * X / (r3 * math.cos(d120 - a4))
    p1x, p1y = W * math.cos(a4), W * math.sin(a4)
    k = 1
    if t100 * math.cos(a4) / math.sin(a4) < 1:
        yc = K * t100 * math.sin(a4) / (t100 * math.cos(a4) - math.sin(a4))
        if W * math.sin(a4) > yc:
            p1x, p1y, k = yc * math.cos(a4) / math.sin(a4), yc, 0
    pts = [(0.0, 0.0), (p1x, p1y)]
    if k:
        x2 = (t30 * p1x - p1y - t100 * K) / (t30 - t100)
        pts.append((x2, (x2 - K) * t100))
    e3 = K * t100 / (math.tan(a3) + t100)
    pts += [(e3, -e3 * math.tan(a3)), (0.0, 0.0)]
    return [(x * sign, y * sign) for x, y in pts]


def show(title, pts):
    print(f"// {title}")
    print("{" + ", ".join(f"{{{x:.12g}, {y:.12g}}}" for x, y in pts) + "}")


LINE_X, LINE_R = 11.342563639235, 2.0   # atan(X / R) = 80 degrees
phi = math.atan(LINE_X / LINE_R) * R2D
show("ZMPPL mode 1", quad(4 * 2, 6, phi))
show("ZMPPL mode 2", dirquad(4 * 2, 6, 15, 115, phi, 1))
show("ZMPPL mode 3", dirquad(4 * 2, 6, 15, 115, phi, -1))
show("ZMPPP mode 2 (X 1, R 12 halved: 6 points)", dirquad(1, 6, 15, 115, phi, 1))
show("ZMPEP mode 2 (X 8, R 2: corner, 6 points)", dirquad(8, 2, 15, 115, phi, 1))
xl, rl = 8 + (20 - 8) / 3, 1.4 + (5 - 1.4) / 3
show("ZMPEL p7 = 0", dirquad(xl, 6, 15, 0, math.atan(xl / rl) * R2D, 1))
show("Ld mode 1 key 5 (ArgLd 30, RLd 10 doubled)", load(30, 20, 1, 1))
show("Ld mode 0 reverse (angle 30, R 40, K 1 and 2)", load(30, 40, 2 / 1, -1))
show("HSPEP X 5 < R 8", hs(15, 115, 5, 8))
show("HSPEP X 10 >= R 8", hs(15, 115, 10, 8))
show("GFCPEP clamp (10, 12, 4, 20, 30)", gfc(10, 12, 4, 20, 30))
show("PHS3L non-directional (10, 8, 20, 60)", phs3('L', 10, 8, 20, 60, 1))
show("PHS3P non-directional (10, 8, 20, 60)", phs3('P', 10, 8, 20, 60, 1))
show("PHS3L forward, first point moved (10, 8, 20, 60)", phs3('L', 10, 8, 20, 60, 2))
show("PHS3L reverse, corner kept (1, 30, 20, 60)", phs3('L', 1, 30, 20, 60, 3))
show("PHS3P forward, corner kept (2, 60, 20, 60)", phs3('P', 2, 60, 20, 60, 2))
