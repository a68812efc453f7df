#!/usr/bin/env python3
"""Writes large, reproducible mervik descriptions for the benchmarks.

    gen.py SHAPE OUT.txt [OUT.msc] [--seed N]

Each shape is drawn from a seeded random generator, so one seed always gives
the same bytes.  With a second file name the same diagram is also written for
mscgen, as the nearest equivalent it can draw: one entity per object plus a
"margin" entity on the left for the calls that come from outside, "->" for a
call, ">>" for a return and "|||" for a spacer.  mscgen has no activation
bars, so its drawing has fewer lines than mervik's for the same rows.

The parser keeps one stack entry per action of the list it is reading, so one
flat list holds at most about 9995 actions.  Shapes with more calls than that
nest them: a top-level call whose body is a list of calls, each of which
returns at once.  A list inside a body costs its entries only while it is
being read, so 1000 top-level calls with 49 calls each stay far from the
limit.
"""

import itertools
import random
import string
import sys

LETTERS = string.ascii_letters
ALNUM = string.ascii_letters + string.digits


def indent(depth):
    # Indentation shows the nesting, up to a point: deep shapes would
    # otherwise be mostly blanks.
    return "  " * min(depth, 20)


class Writer:
    """Collects one diagram as mervik text and as mscgen text together."""

    def __init__(self, rng, with_msc):
        self.rng = rng
        self.txt = []
        self.msc = [] if with_msc else None
        self.names = []

    def declare(self, names, spacing=10):
        """Objects with the given names, in that order."""
        for i, name in enumerate(names):
            self.names.append(name)
            self.txt.append(f'({name} "O" {spacing * i})\n')
        self.mschead()

    def objects(self, n, spacing=100, width=None):
        # Distinct identifiers that do not share a prefix order with their
        # column, so that the name lookup sees realistic keys.
        seen = set()
        for i in range(n):
            while True:
                name = self.rng.choice(LETTERS) + "".join(self.rng.choices(ALNUM, k=7))
                if name not in seen:
                    break
            seen.add(name)
            self.names.append(name)
            x = 50 + spacing * i
            w = f" {width}" if width else ""
            self.txt.append(f'({name} "{name}:Obj{i}" {x}{w})\n')
        self.mschead()

    def mschead(self):
        """mscgen's opening: the margin entity and one entity per object."""
        if self.msc is not None:
            self.msc.append("msc {\n  margin, " + ", ".join(self.names) + ";\n")

    def emit(self, depth, line, mscline):
        self.txt.append(indent(depth) + line)
        if self.msc is not None:
            self.msc.append(mscline)

    def side(self, obj):
        return "margin" if obj is None else self.names[obj]

    def call(self, caller, callee, label, depth):
        name = self.names[callee]
        self.emit(depth, f'{name} "{label}"\n', f'  {self.side(caller)}->{name} [label="{label}"];\n')

    def ret(self, caller, callee, label, depth):
        name = self.names[callee]
        self.emit(depth, f'<- "{label}"\n', f'  {name}>>{self.side(caller)} [label="{label}"];\n')

    def spacer(self, depth):
        self.emit(depth, "&\n", "  |||;\n")

    def finish(self):
        if self.msc is not None:
            self.msc.append("}\n")


def label(rng):
    return rng.choice(["get", "put", "ask", "run", "load", "save"]) + str(rng.randrange(100000))


def grouped_calls(w, nobjects, ncalls, group):
    """Top-level calls, each with a body of group - 1 calls that return at
    once; a spacer now and then."""
    rng = w.rng
    made = 0
    while made < ncalls:
        top = rng.randrange(nobjects)
        w.call(None, top, label(rng), 0)
        made += 1
        for _ in range(min(group - 1, ncalls - made)):
            callee = rng.randrange(nobjects)  # sometimes itself: a self-call
            w.call(top, callee, label(rng), 1)
            w.ret(top, callee, label(rng), 1)
            made += 1
        if rng.random() < 0.1:
            w.spacer(1)
        w.ret(None, top, label(rng), 0)


def wide(w, nobjects, ncalls, group):
    w.objects(nobjects)
    grouped_calls(w, nobjects, ncalls, group)


def deep(w, chains, depth, nobjects=8, active=4):
    """Chains of calls nested `depth` levels, cycling over `active` objects,
    so that the inner rows draw one bar side per open call."""
    w.objects(nobjects)
    rng = w.rng
    for _ in range(chains):
        path = [None]
        for d in range(depth):
            callee = d % active
            w.call(path[-1], callee, label(rng), d)
            path.append(callee)
        for d in reversed(range(depth)):
            w.ret(path[d], path[d + 1], label(rng), d)


def long_list(w, ncalls, nobjects=20):
    """One top-level list of `ncalls` calls, each with a body of two calls."""
    w.objects(nobjects)
    rng = w.rng
    for _ in range(ncalls):
        top = rng.randrange(nobjects)
        w.call(None, top, label(rng), 0)
        for _ in range(2):
            callee = rng.randrange(nobjects)
            w.call(top, callee, label(rng), 1)
            w.ret(top, callee, label(rng), 1)
        w.ret(None, top, label(rng), 0)


def identifiers(w, nobjects, ncalls):
    """Many declared objects; `ncalls` top-level calls of the first ones."""
    w.objects(nobjects, spacing=100)
    rng = w.rng
    for i in range(ncalls):
        w.call(None, i % 10, label(rng), 0)
        w.ret(None, i % 10, label(rng), 0)


def biglabel(rng, n):
    # Letters and blanks with parentheses, which the writer has to escape.
    return "".join(rng.choices(string.ascii_letters + "  ()", k=n))


def labels(w, ncalls, size=65535, nobjects=5):
    """Calls whose call and return labels are `size` bytes long."""
    w.objects(nobjects)
    rng = w.rng
    for i in range(ncalls):
        callee = i % nobjects
        w.call(None, callee, biglabel(rng, size), 0)
        w.ret(None, callee, biglabel(rng, size), 0)


# Hashes as a name table without a secret might use them.  In both, the low
# bits of the state after a byte depend only on the low bits before it and
# on the byte, which is what the attack below needs.
def fnv1a(h, byte):  # the table's hash until it took a per-run key
    return ((h ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF


def poly31(h, byte):  # the multiply-and-add shape of most textbook string hashes
    return (h * 31 + byte) & 0xFFFFFFFFFFFFFFFF


def crafted_names(step, start, count, bits=20, blocklen=3):
    """`count` names whose hashes agree in their low `bits` bits, which puts
    them all into one run of slots of a table of up to 2**bits slots that
    takes its slot from those bits.  From the common state, every block of
    `blocklen` letters is tried; four blocks (three when there are no four)
    that lead to one state are kept, and the next step starts from that
    state.  Any choice of one block per step then gives the same low bits."""
    mask = (1 << bits) - 1
    state, steps, made = start & mask, [], 1
    while made < count:
        seen, three = {}, None
        for block in itertools.product(ALNUM, repeat=blocklen):
            h = state
            for c in block:
                h = step(h, ord(c)) & mask
            group = seen.setdefault(h, [])
            group.append("".join(block))
            if len(group) == 3 and three is None:
                three = (h, group)
            if len(group) == 4:
                break
        else:
            h, group = three
        steps.append(group[:4])
        state = h
        made *= len(steps[-1])
    names = []
    for choice in itertools.product(*steps):
        names.append("n" + "".join(choice))
        if len(names) == count:
            break
    return names


def crafted(w, step, start, n):
    """`n` declarations of crafted names, then a call of the first object."""
    # The hash state after the leading "n" of every name.
    w.declare(crafted_names(step, step(start, ord("n")), n))
    w.call(None, 0, "go", 0)
    w.ret(None, 0, "done", 0)


FNV_BASIS = 0xCBF29CE484222325


def small(w):
    w.objects(3)
    grouped_calls(w, 3, 4, 2)


# Every shape, with the half-size sibling that the linearity check compares.
SHAPES = {
    "wide50": lambda w: wide(w, 50, 5000, 10),
    "wide50-half": lambda w: wide(w, 50, 2500, 10),
    "wide100": lambda w: wide(w, 100, 50000, 50),
    "wide100-half": lambda w: wide(w, 100, 25000, 50),
    "deep": lambda w: deep(w, 2, 2000),
    "deep-half": lambda w: deep(w, 1, 2000),
    "long": lambda w: long_list(w, 9900),
    "long-half": lambda w: long_list(w, 4950),
    "ids200k": lambda w: identifiers(w, 200000, 0),
    "ids200k-half": lambda w: identifiers(w, 100000, 0),
    "ids200k-few": lambda w: identifiers(w, 200000, 4),
    "ids200k-few-half": lambda w: identifiers(w, 100000, 4),
    "labels": lambda w: labels(w, 200),
    "labels-half": lambda w: labels(w, 100),
    "names-fnv": lambda w: crafted(w, fnv1a, FNV_BASIS, 300000),
    "names-fnv-half": lambda w: crafted(w, fnv1a, FNV_BASIS, 150000),
    "names-poly": lambda w: crafted(w, poly31, 0, 300000),
    "names-poly-half": lambda w: crafted(w, poly31, 0, 150000),
    "small": small,
}


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--seed")]
    seed = 6
    for a in argv[1:]:
        if a.startswith("--seed="):
            seed = int(a.split("=", 1)[1])
    if len(args) not in (2, 3) or args[0] not in SHAPES:
        sys.exit("usage: gen.py SHAPE OUT.txt [OUT.msc] [--seed=N]\nshapes: " + " ".join(SHAPES))
    shape, txt = args[0], args[1]
    msc = args[2] if len(args) == 3 else None
    # One stream per shape and seed: a shape's bytes do not depend on the
    # others.
    w = Writer(random.Random(f"{shape}:{seed}"), msc is not None)
    SHAPES[shape](w)
    w.finish()
    with open(txt, "w") as f:
        f.write(f"# mervik benchmark input: shape {shape}, seed {seed}\n")
        f.writelines(w.txt)
    if msc:
        with open(msc, "w") as f:
            f.writelines(w.msc)


if __name__ == "__main__":
    main(sys.argv)
