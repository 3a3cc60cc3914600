"""Bones of a Cal3D skeleton, for the skeleton script that the converter writes.

Rotations are quaternions (x, y, z, w) as Cal3D uses them: a quaternion q turns
a vector v into conj(q) * v * q (the Hamilton product), and a bone's absolute
rotation is its relative rotation multiplied by its parent's absolute rotation.
Cal3D stores with each bone its transform relative to the parent and its bone
space transform, the inverse of its absolute transform in the bind pose, which
takes a vertex of the mesh into the bone's own frame.
"""


def multiply(a, b):
    """Hamilton product a * b."""
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw,
            aw * bw - ax * bx - ay * by - az * bz)


def add(a, b):
    return tuple(p + q for p, q in zip(a, b))


def negate(v):
    # 0.0 - p rather than -p: a zero stays 0.0 instead of becoming -0.0,
    # which the skeleton file would show as -0.000000.
    return tuple(0.0 - p for p in v)


def inverse(q):
    """The quaternion that undoes q (its conjugate over its squared norm)."""
    x, y, z, w = q
    norm = x * x + y * y + z * z + w * w
    return (negate((x / norm, y / norm, z / norm)) + (w / norm,))


def rotate(v, q):
    """The vector v turned by q, as Cal3D turns it: conj(q) * v * q."""
    x, y, z, w = q
    turned = multiply(multiply((-x, -y, -z, w), (v[0], v[1], v[2], 0.0)), q)
    return turned[:3]


class Bone:
    """A bone with its transform relative to its parent (loc, rot), its absolute
    transform in the bind pose and its bone space transform (lloc, lrot).

    Constructing a bone with a parent appends it to the parent's children."""

    def __init__(self, id, parent, name, loc, rot):
        self.id = id
        self.parent = parent
        self.name = name
        self.loc = tuple(float(p) for p in loc)
        self.rot = tuple(float(p) for p in rot)
        self.children = []
        if parent is None:
            self.absoluteLoc = self.loc
            self.absoluteRot = self.rot
        else:
            parent.children.append(self)
            self.absoluteLoc = add(rotate(self.loc, parent.absoluteRot), parent.absoluteLoc)
            self.absoluteRot = multiply(self.rot, parent.absoluteRot)
        self.lrot = inverse(self.absoluteRot)
        self.lloc = rotate(negate(self.absoluteLoc), self.lrot)
