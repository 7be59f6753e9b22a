"""Checks ProxyPlugin.class as the browsers' Java 1.1 runtime and the plug-in's glue see it:
class file version 45.3, the class ProxyPlugin deriving from netscape/plugin/Plugin, and
exactly its constructor and the two natives the plug-in binds, with their signatures.

usage: check_class_file.py CLASS_FILE..."""
import struct
import sys

ACC_PUBLIC, ACC_STATIC, ACC_NATIVE, ACC_ABSTRACT = 0x0001, 0x0008, 0x0100, 0x0400
EXPECTED_METHODS = {
    ("<init>", "()V"): ACC_PUBLIC,
    ("SetHostName", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;"): ACC_PUBLIC | ACC_NATIVE,
    ("UnloadPelorin", "()V"): ACC_PUBLIC | ACC_NATIVE,
}
# Constant pool tags and the sizes of their entries after the tag.
FIXED = {3: 4, 4: 4, 7: 2, 8: 2, 9: 4, 10: 4, 11: 4, 12: 4}
WIDE = {5, 6}  # long and double take two slots


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, fmt):
        values = struct.unpack_from(">" + fmt, self.data, self.at)
        self.at += struct.calcsize(">" + fmt)
        return values if len(values) > 1 else values[0]

    def skip(self, count):
        self.at += count


def parse(data):
    r = Reader(data)
    magic, minor, major = r.take("IHH")
    pool = [None] * r.take("H")
    i = 1
    while i < len(pool):
        tag = r.take("B")
        if tag == 1:
            length = r.take("H")
            pool[i] = data[r.at:r.at + length].decode("utf-8")
            r.skip(length)
        elif tag == 7:
            pool[i] = ("class", r.take("H"))
        elif tag in FIXED or tag in WIDE:
            r.skip(8 if tag in WIDE else FIXED[tag])
        else:
            raise ValueError(f"constant pool tag {tag} is not one of Java 1.1")
        i += 2 if tag in WIDE else 1

    def class_name(index):
        return pool[pool[index][1]]

    flags, this, super_ = r.take("HHH")
    r.skip(2 * r.take("H"))  # interfaces

    def members():
        found = {}
        for _ in range(r.take("H")):
            access, name, descriptor = r.take("HHH")
            for _ in range(r.take("H")):
                r.skip(2)
                r.skip(r.take("I"))
            found[(pool[name], pool[descriptor])] = access
        return found

    fields = members()
    methods = members()
    return {"magic": magic, "version": (major, minor), "flags": flags, "name": class_name(this),
            "super": class_name(super_), "fields": fields, "methods": methods}


def check(path):
    with open(path, "rb") as f:
        found = parse(f.read())
    problems = []
    if found["magic"] != 0xCAFEBABE:
        problems.append(f"magic {found['magic']:#x}")
    if found["version"] != (45, 3):
        problems.append("class file version %d.%d, not 45.3" % found["version"])
    if found["name"] != "ProxyPlugin" or found["super"] != "netscape/plugin/Plugin":
        problems.append(f"class {found['name']} extends {found['super']}")
    if not found["flags"] & ACC_PUBLIC or found["flags"] & ACC_ABSTRACT:
        problems.append(f"class access flags {found['flags']:#x}")
    if found["fields"]:
        problems.append(f"fields {sorted(found['fields'])}")
    methods = {key: access & (ACC_PUBLIC | ACC_STATIC | ACC_NATIVE) for key, access in found["methods"].items()}
    if methods != EXPECTED_METHODS:
        problems.append(f"methods {methods}, expected {EXPECTED_METHODS}")
    return problems


def main(paths):
    failed = False
    for path in paths:
        try:
            problems = check(path)
        except (OSError, ValueError, struct.error, IndexError, TypeError) as e:
            problems = [str(e)]
        for problem in problems:
            print(f"{path}: {problem}")
        if problems:
            failed = True
        else:
            print(f"{path}: version 45.3, ProxyPlugin with its constructor and two natives")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
