#!/usr/bin/env python3
"""Makes the chains of the path-search tests in the current folder: a leaf under a CA of
which the verify file holds several versions (one name, one key), and mazes of CAs.

Reads alternates.txt, one chain a line, fields separated by a tab:
  name  versions
versions: the CA's versions in the order of the verify file, separated by blanks:
  "issued" by the installed root; "cross" signed by a root that is not installed;
  "expired", issued by the installed root, its validity over; "excluding", issued by the
  installed root, its name constraints leaving the leaf's host out.
Writes NAME-root.{pem,der}, NAME-chain.pem (the versions) and NAME-leaf.{pem,der}.

Each argument LEVELSxWIDTH makes a maze: LEVELS levels of WIDTH CAs that share a name
and a key, each level issued by the key of the level above, the top one by a root that is
not installed; written as maze-LEVELSxWIDTH-{root,chain,leaf}.
"""
import sys

from cryptography import x509

from make_constrained_chains import (KEYS, ROOT_NAME, certificate, constraints_extension, leaf_names, name,
                                     new_key, plain_root, write)

CA_NAME = name("/C=KR/O=Corp/CN=Corp CA")
ABSENT_ROOT_NAME = name("/CN=Absent Root")
LEAF_NAME = name("/CN=www")
LEAF_NAMES = leaf_names("dns:www.corp.example")
ABSENT_ROOT_KEY = new_key()


def ca_version(kind):
    issuer_name, issuer_key, extensions, days = ROOT_NAME, KEYS["root"], [], (-1, 30)
    if kind == "cross":
        issuer_name, issuer_key = ABSENT_ROOT_NAME, ABSENT_ROOT_KEY
    elif kind == "expired":
        days = (-60, -1)
    elif kind == "excluding":
        extensions = [constraints_extension("exclude:dns:corp.example", True)]
    elif kind != "issued":
        raise ValueError(kind)
    return certificate(CA_NAME, issuer_name, KEYS["ca"], issuer_key, True, extensions, days)


def maze(levels, width):
    keys = [new_key() for _ in range(levels)]
    names = [name("/O=Maze/CN=Level %d CA" % level) for level in range(levels)] + [ABSENT_ROOT_NAME]
    signers = keys[1:] + [ABSENT_ROOT_KEY]
    chain = [certificate(names[level], names[level + 1], keys[level], signers[level], True)
             for level in range(levels) for _ in range(width)]
    leaf = certificate(LEAF_NAME, names[0], KEYS["leaf"], keys[0], False, LEAF_NAMES)
    return chain, leaf


def main():
    root = plain_root()
    for line in open("alternates.txt", encoding="utf-8"):
        if not line.strip():
            continue
        row, versions = line.rstrip("\n").split("\t")
        write(row + "-root", [root])
        write(row + "-chain", [ca_version(kind) for kind in versions.split()])
        write(row + "-leaf", [certificate(LEAF_NAME, CA_NAME, KEYS["leaf"], KEYS["ca"], False, LEAF_NAMES)])
    for shape in sys.argv[1:]:
        levels, width = map(int, shape.split("x"))
        chain, leaf = maze(levels, width)
        write("maze-%s-root" % shape, [root])
        write("maze-%s-chain" % shape, chain)
        write("maze-%s-leaf" % shape, [leaf])


if __name__ == "__main__":
    main()
