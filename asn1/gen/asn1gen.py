#!/usr/bin/env python3
"""Compiles the ASN.1 modules in asn1/modules into the library's schema
table (asn1/generated/schema_table.cpp) and the C++ records of the values
(asn1/generated/asn_pdu_types.h).

    asn1gen.py            write the generated files
    asn1gen.py --check    exit 1 when the committed files differ from a fresh run
    asn1gen.py --dump     print a readable listing of the table (also kept
                          for review as asn1/generated/schema_table.txt)

Record sizes and field offsets are written as sizeof/offsetof expressions, so
one table serves the 32-bit and the 64-bit builds.

The compiler's parts live in table_compiler/, one concern a file: loading the
modules, values, descriptors, constraints, object sets, numbering, the C++
output and the listing.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from table_compiler.common import OUT_DIR  # noqa: E402
from table_compiler.constraints import Constraints  # noqa: E402
from table_compiler.cpp_output import CppOutput  # noqa: E402
from table_compiler.descriptors import Descriptors  # noqa: E402
from table_compiler.dump import Dump  # noqa: E402
from table_compiler.indexes import Indexes  # noqa: E402
from table_compiler.loading import Loading  # noqa: E402
from table_compiler.object_sets import ObjectSets  # noqa: E402
from table_compiler.values import der_integer, der_length, oid_bytes  # noqa: E402,F401 (the tests use them)
from table_compiler.values import Values  # noqa: E402


class Compiler(Loading, Values, Descriptors, Constraints, ObjectSets, Indexes, CppOutput, Dump):
    """The whole compilation: compile() reads and numbers, emit() writes."""

    def __init__(self):
        self.assignments = {}       # (module, name) -> Assignment
        self.imports = {}           # module -> {name: module it comes from}
        self.module_order = []
        self.descs = []
        self.named = {}             # (module, name) -> Desc
        self.instances = {}         # (module, template, args) -> Desc
        self.object_sets = []       # [(key, name, [object records])]
        self.set_numbers = {}
        self.cnames = {}
        self.data_decls = []        # C++ constant data (defaults, ranges, objects)
        self.param_env = {}
        self.building = set()
        self.waiting_elements = {}  # (module, name) -> list descriptors awaiting that element type


def generate():
    c = Compiler()
    c.compile()
    header, table = c.emit()
    return c, header, table


def main(argv):
    c, header, table = generate()
    dump = c.dump(c.pool_words)
    outputs = {os.path.join(OUT_DIR, "asn_pdu_types.h"): header,
               os.path.join(OUT_DIR, "schema_table.cpp"): table,
               os.path.join(OUT_DIR, "schema_table.txt"): dump}
    if "--dump" in argv:
        sys.stdout.write(dump)
        return 0
    if "--check" in argv:
        stale = []
        for path, text in outputs.items():
            try:
                with open(path, encoding="utf-8") as f:
                    if f.read() != text:
                        stale.append(path)
            except FileNotFoundError:
                stale.append(path)
        for path in stale:
            print(f"{path} differs from a fresh generation", file=sys.stderr)
        return 1 if stale else 0
    os.makedirs(OUT_DIR, exist_ok=True)
    for path, text in outputs.items():
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
