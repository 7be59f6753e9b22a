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
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from asn1parse import Type, Constraint, parse_module_text  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MODULE_DIR = os.path.join(ROOT, "modules")
OUT_DIR = os.path.join(ROOT, "generated")

UNIVERSAL = {
    "BOOLEAN": 1, "INTEGER": 2, "BIT STRING": 3, "OCTET STRING": 4, "NULL": 5,
    "OBJECT IDENTIFIER": 6, "ENUMERATED": 10, "UTF8String": 12, "SEQUENCE": 16,
    "SEQUENCE OF": 16, "SET": 17, "SET OF": 17, "NumericString": 18,
    "PrintableString": 19, "TeletexString": 20, "IA5String": 22, "UTCTime": 23,
    "GeneralizedTime": 24, "VisibleString": 26, "UniversalString": 28, "BMPString": 30,
}
CONSTRUCTED_KINDS = {11, 12, 15, 18, 49}
CPP_KEYWORDS = {"default", "union", "signed", "unsigned", "class", "template", "new",
                "delete", "private", "public", "register", "int", "char", "namespace"}
TAG_CLASS_NAMES = ["UNIVERSAL ", "APPLICATION ", "", "PRIVATE "]
WELL_KNOWN_ARCS = {"iso": 1, "joint-iso-ccitt": 2, "joint-iso-itu-t": 2, "itu-t": 0, "ccitt": 0}


def cname(text):
    name = re.sub(r"[^A-Za-z0-9]", "_", text.lstrip("&"))
    return name + "_" if name in CPP_KEYWORDS else name


def tag_code(cls, number):
    return cls << 14 | number


def tag_text(code):
    return "[%s%d]" % (TAG_CLASS_NAMES[code >> 14], code & 0x3FFF)


def oid_bytes(arcs):
    first = arcs[0] * 40 + arcs[1]
    out = bytearray()
    for value in [first] + arcs[2:]:
        groups = [value & 0x7F]
        value >>= 7
        while value:
            groups.append(0x80 | (value & 0x7F))
            value >>= 7
        out.extend(reversed(groups))
    return bytes(out)


def der_length(n):
    if n < 0x80:
        return bytes([n])
    body = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(body)]) + body


def der_integer(value):
    length = max(1, (value.bit_length() + 8) // 8)
    return value.to_bytes(length, "big", signed=True)


class Desc:
    """One type descriptor in the making."""

    def __init__(self, name, kind, ctype):
        self.name = name            # type name text, None for unnamed types
        self.module = None          # module whose text defines the type
        self.kind = kind
        self.ctype = ctype          # C++ type of the value's field
        self.struct = None          # C++ struct this descriptor defines, if any
        self.size = f"sizeof({ctype})"
        self.length_width = "0"
        self.data_offset = "0"
        self.bound = -1
        self.count = "0"
        self.flags = 0x0008
        self.tags = []
        self.components = []        # Comp list (SEQUENCE, SET, CHOICE, CLASS)
        self.owner = self           # descriptor whose components this one shares
        self.element = None         # element descriptor of list kinds
        self.string_tag = 0
        self.constraints = []       # (link, op, argument text) entries
        self.enumerators = None
        self.named_bits = None
        self.pdu = None
        self.index = None
        self.relation = False
        self.presence_type = None
        self.named_numbers = {}
        self.first = None
        self.lookup_index = 0


class Comp:
    def __init__(self, name, desc, optional=False, default=None, field_name=None):
        self.name = name
        self.field = cname(field_name or name)
        self.desc = desc
        self.optional = optional
        self.default = default      # value notation of a DEFAULT
        self.presence_bit = -1
        self.flags = 0x02
        self.index = None


class Compiler:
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

    # loading -------------------------------------------------------------------
    def load(self):
        order_base = 0
        for file in sorted(os.listdir(MODULE_DIR)):
            if not file.endswith(".asn"):
                continue
            imports = {}
            with open(os.path.join(MODULE_DIR, file), encoding="utf-8") as f:
                module, items = parse_module_text(f.read(), order_base, imports)
            self.imports[module] = imports
            order_base += len(items)
            for a in items:
                self.assignments[(module, a.name)] = a
        self.read_pdu_list()

    def read_pdu_list(self):
        self.pins, self.excluded, self.pdu_count = {}, set(), 0
        with open(os.path.join(MODULE_DIR, "pdus.txt"), encoding="utf-8") as f:
            for line in f:
                words = line.split("#")[0].split()
                if not words:
                    continue
                if words[0] == "count":
                    self.pdu_count = int(words[1])
                elif words[0] == "order":
                    self.module_order = words[1:]
                elif words[0] == "exclude":
                    self.excluded.add(tuple(words[1].split(".", 1)))
                else:
                    self.pins[tuple(words[1].split(".", 1))] = int(words[0])

    def find(self, module, name):
        """The assignment a name means inside a module (its own, else the only other)."""
        if (module, name) in self.assignments:
            return self.assignments[(module, name)]
        source = self.imports.get(module, {}).get(name)
        if source and (source, name) in self.assignments:
            return self.assignments[(source, name)]
        found = [a for (m, n), a in self.assignments.items() if n == name]
        if len(found) != 1:
            raise KeyError(f"{module}: cannot resolve {name} ({len(found)} candidates)")
        return found[0]

    def struct_name(self, module, name):
        # A name several modules define keeps its plain form in the module
        # that comes first in the PDU order; the others get their module's.
        owners = [m for (m, n) in self.assignments if n == name]
        rank = {m: i for i, m in enumerate(self.module_order)}
        first = min(owners, key=lambda m: rank.get(m, len(rank)))
        base = cname(name)
        if module != first:
            base = cname(module) + "_" + base
        while base in self.cnames and self.cnames[base] != (module, name):
            base += "_"
        self.cnames[base] = (module, name)
        return base

    # values --------------------------------------------------------------------
    def oid_value(self, module, value):
        if isinstance(value, tuple) and value[0] == "name":
            a = self.find(module, value[1])
            return self.oid_value(a.module, a.value)
        items, arcs, k = value[1], [], 0
        while k < len(items):
            tok = items[k]
            if k + 1 < len(items) and items[k + 1] == "(":
                arcs.append(int(items[k + 2]))
                k += 4
                continue
            if re.fullmatch(r"\d+", tok):
                arcs.append(int(tok))
            elif tok in WELL_KNOWN_ARCS and k == 0:
                arcs.append(WELL_KNOWN_ARCS[tok])
            else:
                a = self.find(module, tok)
                arcs.extend(self.oid_value(a.module, a.value))
            k += 1
        return arcs

    def value_of(self, module, value):
        """Follows value references to the value notation itself."""
        while isinstance(value, tuple) and value[0] == "name":
            try:
                a = self.find(module, value[1])
            except KeyError:
                return value
            if a.kind != "value":
                return value
            module, value = a.module, a.value
        return module, value

    def encode_value(self, desc, module, value):
        """DER encoding of a value of desc (the kinds default values use)."""
        module, value = self.value_of(module, value)
        kind = desc.kind
        if kind == 5:
            body = b""
        elif kind == 63:
            body = oid_bytes(self.oid_value(module, value))
        elif kind == 20:
            body = bytes.fromhex(value[1])
        elif kind in (0, 55, 62):
            body = der_integer(value)
        elif kind == 12:
            body = b""
            fields = self.sequence_value_fields(value)
            for comp in desc.owner.components:
                if comp.name in fields:
                    body += self.encode_value(comp.desc, module, fields[comp.name])
        elif kind in (10, 51):
            _, type_name, inner = value
            target = self.named_desc(self.find(module, type_name))
            return self.encode_value(target, module, inner)
        else:
            raise ValueError(f"cannot encode a value of kind {kind}")
        out = body
        for i, code in enumerate(reversed(desc.tags)):
            constructed = 0x20 if (i > 0 or kind in CONSTRUCTED_KINDS) else 0
            cls, number = code >> 14, code & 0x3FFF
            out = bytes([cls << 6 | constructed | number]) + der_length(len(out)) + out
        return out

    @staticmethod
    def sequence_value_fields(value):
        items, fields, k = value[1], {}, 0
        while k < len(items):
            name = items[k]
            end = k + 1
            while end < len(items) and items[end] != ",":
                end += 1
            part = items[k + 1:end]
            if len(part) == 3 and part[1] == ":":
                fields[name] = ("typed", part[0], ("name", part[2]))
            else:
                fields[name] = ("name", part[0])
            k = end + 1
        return fields

    # data declarations ------------------------------------------------------------
    def byte_array(self, data):
        name = f"kBytes{len(self.data_decls)}"
        body = ", ".join(f"0x{b:02X}" for b in data) or "0"
        self.data_decls.append(f"const unsigned char {name}[] = {{{body}}};")
        return f"const_cast<unsigned char *>({name})"

    def oid_constant(self, arcs):
        data = oid_bytes(arcs)
        return f"{{{len(data)}, {self.byte_array(data)}}}"

    def declare(self, ctype, init, prefix):
        name = f"k{prefix}{len(self.data_decls)}"
        self.data_decls.append(f"const {ctype} {name} = {init};")
        return name

    # descriptors -------------------------------------------------------------------
    def new_desc(self, name, kind, ctype):
        d = Desc(name, kind, ctype)
        self.descs.append(d)
        return d

    def named_desc(self, a):
        key = (a.module, a.name)
        if key in self.named:
            return self.named[key]
        if key in self.building:
            raise ValueError(f"recursive type {a.name} needs a pointer form")
        self.building.add(key)
        d = self.build(a.type, a.module, self.struct_name(a.module, a.name), a.name)
        self.building.discard(key)
        self.named[key] = d
        for waiting in self.waiting_elements.pop(key, []):
            waiting.element = d
        return d

    def instance_desc(self, t, struct, name):
        template = self.find(t.module, t.ref)
        key = (template.module, template.name, tuple(t.args))
        if key in self.instances:
            return self.alias(self.instances[key], name)
        saved = self.param_env
        self.param_env = dict(zip(template.params, t.args))
        d = self.build(template.type, template.module, struct, name)
        self.param_env = saved
        self.instances[key] = d
        return d

    def alias(self, base, name, tag=None, module=None):
        d = self.new_desc(name, base.kind, base.ctype)
        for attr in ("size", "length_width", "data_offset", "bound", "count", "flags",
                     "owner", "element", "string_tag", "enumerators", "named_bits",
                     "relation", "presence_type", "named_numbers"):
            setattr(d, attr, getattr(base, attr))
        d.tags = list(base.tags)
        d.constraints = list(base.constraints)
        d.constraint_source = getattr(base, "constraint_source", base)
        d.struct = None
        if name is None:
            d.flags |= 0x20
        else:
            d.flags &= ~0x20
        return d

    def apply_tag(self, d, tag):
        if tag is None:
            return
        code = tag_code(tag.cls, tag.number)
        untagged_open = d.kind in (10, 51) or (d.kind == 13 and not d.tags)
        if tag.mode == "IMPLICIT" and d.tags and not untagged_open:
            d.tags = [code] + d.tags[1:]
        else:
            d.tags = [code] + d.tags

    def build(self, t, module, struct, name):
        """Descriptor of a type; struct is the C++ name a record type would get."""
        if t.form == "ref" and not t.args:
            if t.ref in self.param_env:
                raise ValueError("a parameter used as a type")
            base = self.named_desc(self.find(module, t.ref))
            if t.tag is None and not self.has_constraint(t.constraint) and name is None:
                return base
            d = self.alias(base, name)
        elif t.form == "ref":
            base = self.instance_desc(t, struct, name)
            if t.tag is None and not self.has_constraint(t.constraint):
                return base
            d = self.alias(base, name) if base.name != name or t.tag else base
        else:
            d = self.build_builtin(t, module, struct, name)
        if d.module is None:
            d.module = module
        self.apply_tag(d, t.tag)
        self.apply_constraint(d, t.constraint, module)
        if name is None:
            d.flags |= 0x20
        return d

    @staticmethod
    def has_constraint(c):
        return bool(c.size or c.range or c.values or c.table_set)

    def build_builtin(self, t, module, struct, name):
        form = t.form
        if form == "INTEGER":
            return self.integer_desc(t, name)
        if form == "BOOLEAN":
            d = self.new_desc(name, 8, "uint8_t")
        elif form == "NULL":
            d = self.new_desc(name, 5, "uint8_t")
        elif form == "OCTET STRING":
            d = self.counted(name, 20, "AsnOctets", "length", "data")
        elif form == "BIT STRING":
            if t.named:
                bits = max(int(v) for _, v in t.named) + 1
                ctype = "uint8_t" if bits <= 8 else "uint16_t" if bits <= 16 else "uint32_t"
                d = self.new_desc(name, 1, ctype)
                d.length_width = f"sizeof({ctype})"
                d.bound = bits
                d.flags |= 0x80
                d.named_bits = t.named
            else:
                d = self.counted(name, 3, "AsnBits", "bitCount", "bits")
        elif form == "OBJECT IDENTIFIER":
            d = self.counted(name, 63, "AsnOid", "length", "bytes")
            d.count = "2"
        elif form == "ENUMERATED":
            d = self.new_desc(name, 58, "uint32_t")
            d.length_width = "sizeof(uint32_t)"
            d.enumerators = [(n, int(v)) for n, v in t.named]
            d.bound = len(d.enumerators)
        elif form in ("UTCTime", "GeneralizedTime"):
            d = self.new_desc(name, 29 if form == "UTCTime" else 30, "AsnTime")
            d.string_tag = UNIVERSAL[form]
        elif form == "TeletexString":
            d = self.counted(name, 25, "AsnCountedString", "count", "chars")
            d.string_tag = 20
        elif form == "BMPString":
            d = self.counted(name, 53, "AsnBmpString", "count", "units")
            d.string_tag = 30
        elif form == "UniversalString":
            d = self.counted(name, 54, "AsnUniversalString", "count", "units")
            d.string_tag = 28
        elif form in ("UTF8String", "NumericString", "PrintableString", "IA5String",
                      "VisibleString"):
            d = self.new_desc(name, 24, "char *")
            d.flags |= 0x01
            d.string_tag = UNIVERSAL[form]
        elif form == "ANY":
            d = self.counted(name, 10, "AsnOpen", "length", "encoding")
        elif form in ("SEQUENCE", "SET", "CLASS"):
            d = self.record_desc(t, module, struct, name)
        elif form == "CHOICE":
            d = self.choice_desc(t, module, struct, name)
        elif form in ("SEQUENCE OF", "SET OF"):
            d = self.list_desc(t, module, struct, name)
        elif form == "CLASS FIELD":
            d = self.class_field_desc(t, module, name)
        elif form == "OPEN":
            d = self.new_desc(name, 50, "int32_t")
            d.length_width = "sizeof(int32_t)"
        else:
            raise ValueError(f"unsupported type {form}")
        if form in UNIVERSAL:
            d.tags = [tag_code(0, UNIVERSAL[form])]
        return d

    def counted(self, name, kind, ctype, count_field, data_field):
        d = self.new_desc(name, kind, ctype)
        d.length_width = f"sizeof({ctype}::{count_field})"
        d.data_offset = f"offsetof({ctype}, {data_field})"
        return d

    def integer_desc(self, t, name):
        c = t.constraint
        if c.range:
            low, high = (self.number(t.module, b) for b in c.range)
            if low is not None and low >= 0:
                ctype = "uint32_t" if high is not None and high <= 0xFFFFFFFF else "uint64_t"
                d = self.new_desc(name, 55, ctype)
            else:
                d = self.new_desc(name, 0, "int32_t")
        elif t.named:
            d = self.new_desc(name, 0, "int32_t")
        else:
            d = self.counted(name, 62, "AsnHugeInteger", "length", "bytes")
        if d.kind != 62:
            d.length_width = f"sizeof({d.ctype})"
        d.named_numbers = {n: int(v) for n, v in t.named}
        d.tags = [tag_code(0, 2)]
        return d

    def number(self, module, bound):
        if bound is None or isinstance(bound, int):
            return bound
        a = self.find(module, bound)
        return a.value

    def presence_type(self, count):
        if count == 0:
            return None
        return "uint8_t" if count <= 8 else "uint16_t" if count <= 16 else "uint32_t"

    def record_desc(self, t, module, struct, name):
        kind = {"SEQUENCE": 12, "SET": 11, "CLASS": 49}[t.form]
        d = self.new_desc(name, kind, struct)
        d.struct = struct
        optional = 0
        for comp in t.components:
            field = comp.name
            ctype_hint = f"{struct}_{cname(field)}"
            if comp.type is None:
                continue
            cd = self.build(comp.type, module, ctype_hint, None)
            c = Comp(comp.name, cd, comp.optional, comp.default)
            if comp.optional or comp.default is not None:
                c.presence_bit = optional
                optional += 1
                c.flags |= 0x01
            if comp.default is not None:
                c.flags |= 0x04
            if comp.unique:
                c.flags |= 0x40
            c.module = module
            d.components.append(c)
        if kind == 49:                  # class: no presence field, fields by name
            for c in d.components:
                c.presence_bit = -1
                c.flags &= ~0x01
            optional = 0
        for c in d.components:          # at-notation targets of table constraints
            for other in d.components:
                rel = other.desc.relation_target if hasattr(other.desc, "relation_target") else None
                if rel == c.name:
                    c.flags |= 0x10
                    d.flags |= 0x0500
        d.presence_type = self.presence_type(optional)
        if d.presence_type:
            d.length_width = f"sizeof({d.presence_type})"
        d.count = str(len(d.components))
        if t.extensible:
            d.flags |= 0x04
        return d

    def choice_desc(self, t, module, struct, name):
        d = self.new_desc(name, 13, struct)
        d.struct = struct
        for comp in t.components:
            cd = self.build(comp.type, module, f"{struct}_{cname(comp.name)}", None)
            c = Comp(comp.name, cd)
            c.module = module
            d.components.append(c)
        d.length_width = "sizeof(uint16_t)"
        d.data_offset = f"offsetof({struct}, u)"
        d.count = str(len(d.components))
        if t.extensible:
            d.flags |= 0x04
        return d

    def list_desc(self, t, module, struct, name):
        kind = 18 if t.form == "SEQUENCE OF" else 15
        node = struct + "_node"
        d = self.new_desc(name, kind, node + " *")
        d.struct = node
        d.data_offset = f"offsetof({node}, value)"
        e = t.element
        if e.form == "ref" and not e.args and e.tag is None and not self.has_constraint(e.constraint):
            a = self.find(module, e.ref)
            if (a.module, a.name) in self.building:
                # A list of an enclosing type (a recursive type): its nodes are
                # reached through pointers, so the element is filled in when
                # the enclosing type is complete.
                self.waiting_elements.setdefault((a.module, a.name), []).append(d)
                d.count = f"sizeof({self.struct_name(a.module, a.name)})"
                return d
        d.element = self.build(e, module, struct + "_elem", None)
        d.count = f"sizeof({d.element.ctype})"
        return d

    def class_field_desc(self, t, module, name):
        cls = self.find(module, t.ref)
        field = next(c for c in cls.type.components if c.name == t.field_name)
        c = t.constraint
        set_name = self.param_env.get(c.table_set, c.table_set)
        if field.type is not None and field.type.form != "OPEN":   # value field: &id
            d = self.build(field.type, module, None, name)
            d.table = (self.find(module, t.ref), set_name)
            return d
        d = self.counted(name, 51, "AsnOpenType", "pdu", "length")
        d.table = (cls, set_name)
        d.relation_target = c.relation
        return d

    def apply_constraint(self, d, c, module):
        if c.size and d.kind in (3, 20, 24, 25, 53, 54, 15, 18):
            low = self.number(module, c.size[0]) or 0
            high = self.number(module, c.size[1])
            d.bound = high if high is not None else -1
            if high is not None:
                d.flags |= 0x10
            pair = f"{{{low}u, {high if high is not None else 0xFFFFFFFF}u}}"
            data = self.declare("uint32_t", "", "Size")
            self.data_decls[-1] = f"const uint32_t {data}[2] = {pair};"
            d.constraints = [(5, 14, f"&{data}"), (0, 6, "+2"), (0, 3, f"&{data}")]
        elif c.range and d.kind in (0, 55):
            low, high = (self.number(module, b) for b in c.range)
            semi = high is None
            if high is None:
                high = 0xFFFFFFFF if d.ctype == "uint32_t" else (
                    0xFFFFFFFFFFFFFFFF if d.ctype == "uint64_t" else 0x7FFFFFFF)
            low = low if low is not None else -0x80000000
            suffix = "u" if d.kind == 55 else ""
            name = f"kRange{len(self.data_decls)}"
            self.data_decls.append(f"const {d.ctype} {name}[2] = {{{low}{suffix}, {high}{suffix}}};")
            # A semi-constrained whole number carries its lower bound as a note.
            d.constraints = ([(5, 15, f"&{name}")] if semi else []) + [(0, 3, f"&{name}")]
        elif c.values and d.kind in (0, 55):
            entries = []
            for i, v in enumerate(c.values):
                number = d.named_numbers[v] if isinstance(v, str) else v
                const = self.declare(d.ctype, str(number), "Value")
                entries.append((2 if i + 1 < len(c.values) else 0, 1, f"&{const}"))
            d.constraints = entries
        elif c.values and d.kind == 63:
            entries = []
            for i, v in enumerate(c.values):
                init = self.oid_constant(self.oid_value(module, ("name", v)))
                const = self.declare("AsnOid", init, "Value")
                entries.append((2 if i + 1 < len(c.values) else 0, 1, f"&{const}"))
            d.constraints = entries
        if c.extensible and d.constraints:
            # "(root, ...)": the extensible entry, then the root list after it
            d.constraints = [(0, 20, "+1")] + [(link, op, self.shift(arg, 1)) for link, op, arg in d.constraints]
            d.flags |= 0x04
        if hasattr(d, "table"):
            d.pending_table = True
        if d.constraints:
            d.flags |= 0x40

    @staticmethod
    def shift(arg, by):
        """A list-relative argument moved by `by` entries."""
        if arg.startswith("+"):
            return f"+{int(arg[1:]) + by}"
        return arg

    # object sets ---------------------------------------------------------------------
    def object_set_number(self, cls, set_name, module):
        key = set_name
        if key in self.set_numbers:
            return self.set_numbers[key]
        a = self.find(module, set_name)
        objects = self.collect_objects(a)
        self.set_numbers[key] = len(self.object_sets)
        self.object_sets.append((key, cls, objects))
        return self.set_numbers[key]

    def collect_objects(self, a):
        cls = self.find(a.module, a.class_name)
        syntax = cls.type.named
        out = []
        for entry_kind, body in a.objects:
            if entry_kind == "set":
                out.extend(self.collect_objects(self.find(a.module, body)))
                continue
            fields, k = {}, 0
            while k < len(body):
                word = body[k]
                if word in syntax:
                    field = syntax[syntax.index(word) + 1]
                    fields[field] = body[k + 1]
                    k += 2
                else:
                    k += 1
            out.append((a.module, fields))
        return out

    # the whole table ------------------------------------------------------------------
    def compile(self):
        self.load()
        pdus = {}
        for (module, name), number in self.pins.items():
            pdus[number] = self.assignments[(module, name)]
        pinned = set(self.pins)
        free = (n for n in range(1, self.pdu_count + 1) if n not in pdus)
        for module in self.module_order:
            items = sorted((a for (m, _), a in self.assignments.items() if m == module),
                           key=lambda a: a.order)
            for a in items:
                key = (a.module, a.name)
                if a.kind != "type" or a.params or key in pinned or key in self.excluded:
                    continue
                number = next(free, None)
                if number is None:
                    break
                pdus[number] = a
        # Build in declaration order so the object sets are numbered in that order too.
        for a in sorted(pdus.values(), key=lambda a: a.order):
            self.named_desc(a)
        for number, a in pdus.items():
            d = self.named[(a.module, a.name)]
            if d.pdu is not None:
                raise ValueError(f"{a.name} is PDU {d.pdu} and {number}")
            d.pdu = number
        self.resolve_tables()
        self.resolve_defaults()
        self.build_remaining()
        self.resolve_tables()
        self.resolve_defaults()
        self.assign_indexes(free)

    def build_remaining(self):
        """The table holds every type of its modules: the types that got no
        PDU number follow the PDUs, module by module in declaration order."""
        for module in self.module_order:
            items = sorted((a for (m, _), a in self.assignments.items() if m == module),
                           key=lambda a: a.order)
            for a in items:
                if a.kind == "type" and not a.params and (a.module, a.name) not in self.excluded:
                    self.named_desc(a)

    def resolve_tables(self):
        pending = [d for d in self.descs if getattr(d, "pending_table", False)
                   and not hasattr(d, "table_class")]
        for d in pending:
            cls, set_name = d.table
            number = self.object_set_number(cls, set_name, cls.module)
            class_desc = self.named_desc(cls)
            d.table_class = class_desc
            if d.kind == 51:
                d.table_set = number
            else:
                d.table_set = number
        # The types the objects name must be decodable by PDU number.
        for _, cls, objects in self.object_sets:
            for module, fields in objects:
                type_name = fields.get("&Type")
                if type_name:
                    self.content_desc(module, type_name)

    def content_desc(self, module, type_name):
        """Descriptor of an object's open-type contents. A bare NULL is the
        module's own NULL type when it declares one (PKCS #1's SHA1Parameters):
        the same encoding, and already a PDU."""
        if type_name == "NULL":
            key = ("", "NULL")
            if key not in self.named:
                own = [a for (m, _), a in self.assignments.items()
                       if m == module and a.kind == "type" and not a.params and a.type.form == "NULL"
                       and a.type.tag is None]
                self.named[key] = (self.named_desc(min(own, key=lambda a: a.order)) if own else
                                   self.build(Type(form="NULL", module=module), module, None, "NULL"))
            return self.named[key]
        return self.named_desc(self.find(module, type_name))

    def resolve_defaults(self):
        for d in list(self.descs):
            for c in d.components:
                if c.default is not None and not hasattr(c, "default_ref"):
                    c.default_ref = self.default_constant(c.desc, c.module, c.default)

    def default_constant(self, desc, module, value):
        kind = desc.kind
        if kind in (0, 55):
            if isinstance(value, tuple):
                number = getattr(desc, "named_numbers", {})[value[1]]
            else:
                number = value
            return self.declare(desc.ctype, str(number), "Default")
        if kind == 8:
            return self.declare("uint8_t", "1" if value else "0", "Default")
        if kind == 1:                   # named bits: bit 0 is the top bit of the field
            names = dict(desc.named_bits)
            width = {"uint8_t": 8, "uint16_t": 16, "uint32_t": 32}[desc.ctype]
            mask = 0
            for name in value[1]:
                if name != ",":
                    mask |= 1 << (width - 1 - int(names[name]))
            return self.declare(desc.ctype, f"{mask:#x}", "Default")
        if kind == 62:
            data = der_integer(value)
            return self.declare("AsnHugeInteger", f"{{{len(data)}, {self.byte_array(data)}}}",
                                "Default")
        if kind == 12:
            module, value = self.value_of(module, value)
            fields = self.sequence_value_fields(value)
            inits, presence = [], 0
            for comp in desc.owner.components:
                if comp.name not in fields:
                    inits.append(f".{comp.field} = {{}}")
                    continue
                if comp.presence_bit >= 0:
                    presence |= 1 << (8 - 1 - comp.presence_bit)
                inits.append(f".{comp.field} = {self.field_init(comp.desc, module, fields[comp.name])}")
            if desc.presence_type:
                inits.insert(0, f".present = {presence:#x}")
            return self.declare(desc.ctype, "{" + ", ".join(inits) + "}", "Default")
        raise ValueError(f"no default constant for kind {kind}")

    def field_init(self, desc, module, value):
        if desc.kind == 63:
            module, value = self.value_of(module, value)
            return self.oid_constant(self.oid_value(module, value))
        if desc.kind == 51:
            _, type_name, inner = value
            target = self.named_desc(self.find(module, type_name))
            data = self.encode_value(target, module, inner)
            self.open_defaults = getattr(self, "open_defaults", [])
            self.open_defaults.append(target)
            return f"{{PDU_OF({id(target)}), {len(data)}, {self.byte_array(data)}, nullptr}}"
        raise ValueError(f"no field initialiser for kind {desc.kind}")

    def assign_indexes(self, free_numbers):
        # Types named only as open-type contents become PDUs in the free numbers.
        wanted = [self.content_desc(m, f["&Type"]) for _, _, objs in self.object_sets
                  for m, f in objs if f.get("&Type")]
        wanted += getattr(self, "open_defaults", [])
        for d in wanted:
            if d.pdu is None:
                d.pdu = next(free_numbers, None)
                if d.pdu is None:
                    raise ValueError(f"no PDU number left for the open-type contents {d.name}")
        unique, seen = [], set()
        for d in self.descs:
            if id(d) not in seen:
                seen.add(id(d))
                unique.append(d)
        by_pdu = {d.pdu: d for d in unique if d.pdu is not None}
        others = [d for d in unique if d.pdu is None]
        slots = [None] * max(len(unique), self.pdu_count + 1)
        for number, d in by_pdu.items():
            slots[number] = d
        it = iter(others)
        for i in range(len(slots)):
            if slots[i] is None:
                slots[i] = next(it, None)
        while slots and slots[-1] is None:
            slots.pop()
        if None in slots:
            raise ValueError("too few inner types to fill the PDU numbers left free")
        for i, d in enumerate(slots):
            d.index = i
        self.ordered = slots

    # emission ------------------------------------------------------------------------
    def emit(self):
        return self.emit_types_header(), self.emit_table()

    def emit_types_header(self):
        out = [
            "// Generated by asn1/gen/asn1gen.py from the module texts in asn1/modules.",
            "// Do not edit: change the modules or the generator and regenerate.",
            "// The records of decoded values, one per constructed type of the table.",
            "#ifndef KORVAN_ASN_PDU_TYPES_H",
            "#define KORVAN_ASN_PDU_TYPES_H",
            "",
            "#include <cstdint>",
            "",
            '#include "asn_values.h"',
            "",
            "namespace asnpdu {",
            "",
        ]
        structs = [d for d in self.ordered if d.struct]
        for d in structs:
            out.append(f"struct {d.struct};")
        out.append("")
        done = set()

        def emit_struct(d):
            if d.struct in done:
                return
            done.add(d.struct)
            for dep in self.inline_deps(d):
                emit_struct(dep)
            out.extend(self.struct_text(d))
            out.append("")

        for d in sorted(structs, key=lambda d: d.index):
            emit_struct(d)
        out += ["}  // namespace asnpdu", "", "#endif", ""]
        return "\n".join(out)

    def struct_of(self, desc):
        """The descriptor that defines the record type a field of desc holds inline."""
        for d in self.descs:
            if d.struct and d.struct == desc.ctype:
                return d
        return None

    def inline_deps(self, d):
        fields = [c.desc for c in d.owner.components] if d.kind != 18 and d.kind != 15 else [d.element]
        deps = []
        for f in fields:
            if f.kind in (15, 18):
                continue
            owner = self.struct_of(f)
            if owner is not None and owner is not d:
                deps.append(owner)
        return deps

    def struct_text(self, d):
        if d.kind in (15, 18):
            return [f"struct {d.struct} {{", f"    {d.struct} *next;",
                    f"    {d.element.ctype} value;", "};"]
        lines = [f"struct {d.struct} {{"]
        if d.kind == 13:
            lines.append("    uint16_t choice;   // alternative number from 1, 0 none")
            lines.append("    union {")
            for c in d.components:
                lines.append(f"        {c.desc.ctype} {c.field};")
            lines.append("    } u;")
        else:
            if d.presence_type:
                lines.append(f"    {d.presence_type} present;   // presence bits, first component in the top bit")
            for c in d.components:
                lines.append(f"    {c.desc.ctype} {c.field};")
        lines.append("};")
        return lines

    def emit_table(self):
        pool = TagPool()
        components, values = [], []

        name_slots = {}             # (module, identifier, default) -> value index

        def add_value(entry):
            values.append(entry)
            return len(values) - 1

        def name_entry(c):
            # A module's components share one entry per identifier text (with
            # the default value after it for a DEFAULT component).
            key = (c.module, c.name, getattr(c, "default_ref", None))
            if key not in name_slots:
                name_slots[key] = add_value(f'{{.pointer = "{c.name}"}}')
                if c.default is not None:
                    add_value(f"{{.pointer = &{c.default_ref}}}")
            return name_slots[key]

        for d in self.ordered:
            if d.owner is not d:
                continue
            if d.components:
                d.first = len(components)
                for c in d.components:
                    c.index = len(components)
                    c.name_index = name_entry(c)
                    components.append((d, c))
            elif d.enumerators:
                values_name = f"kEnum{d.index}"
                self.data_decls.append(f"const int32_t {values_name}[] = {{"
                                       + ", ".join(str(v) for _, v in d.enumerators) + "};")
                d.first = add_value(f"{{.number = {len(d.enumerators)}}}")
                add_value(f"{{.pointer = {values_name}}}")
            elif d.named_bits:
                names = f"kBitNames{d.index}"
                self.data_decls.append(f"const char *const {names}[] = {{"
                                       + ", ".join(f'"{n}"' for n, _ in d.named_bits) + "};")
                d.first = add_value(f"{{.number = {len(d.named_bits)}}}")
                add_value(f"{{.pointer = {names}}}")
            elif d.element is not None:
                d.first = d.element.index
            else:
                d.first = 0
        for d in self.ordered:
            if d.owner is not d:
                d.first = d.owner.first
            d.tags_index = pool.tag_list(d.tags, d.module)
        for d in self.ordered:
            if d.owner is not d:
                continue
            if d.kind in (11, 12) and d.components:
                lists = []
                for k in range(len(d.components)):
                    pairs = []
                    for j in range(k, len(d.components)):
                        c = d.components[j]
                        pairs += [(tag, j + 1) for tag in self.first_tags(c.desc)]
                        if not (c.flags & 0x05):
                            break
                    lists.append(pool.lookup_list(pairs, d.module))
                d.lookup_index = pool.array(lists)
            elif d.kind == 13:
                pairs = []
                for number, c in enumerate(d.components, 1):
                    pairs += [(tag, number) for tag in self.first_tags(c.desc)]
                d.lookup_index = pool.lookup_list(pairs, d.module)
        for d in self.ordered:
            if d.owner is not d:
                d.lookup_index = d.owner.lookup_index
        self.pool_words = pool.words
        constraints = self.constraint_table()
        self.value_entries = values
        self.totals = {"descriptors": len(self.ordered), "components": len(components),
                       "values": len(values), "tag words": len(pool.words),
                       "constraint entries": len(constraints)}
        return self.table_text(pool, components, values, constraints)

    def constraint_table(self):
        """Every descriptor's constraint list, with relative references made absolute.

        Entry arguments are written as ("+k") entry k of the same list, ("=a|b")
        two such entries packed low half first, ("&x") the address of data x, or
        a plain number.
        """
        table = []
        refs = []
        for d in self.ordered:
            source = getattr(d, "constraint_source", d)
            if source is not d and d.constraints and d.constraints == source.constraints \
                    and not hasattr(d, "table_set"):
                # A type that repeats the constraint of the type it refers to
                # runs that type's list.
                d.constraint_index = len(table)
                refs.append((len(table), source))
                table.append((0, 11, None, d))
                continue
            entries = list(d.constraints)
            if hasattr(d, "table_set"):
                column = next(c.index for c in d.table_class.components
                              if (d.kind == 51) == (c.desc.kind == 50))
                if d.kind == 51:
                    base = len(entries)
                    entries.append((0, 17, f"={base + 1}|{base + 2}"))
                    entries.append((0, 19, str(self.relation_component_number(d))))
                entries.append((0, 16, f"{column} | {d.table_set} << 16"))
                d.flags |= 0x40
            d.constraint_index = len(table) if entries else 0
            base = len(table)
            for link, op, arg in entries:
                if arg.startswith("+"):
                    arg = f".index = {base + int(arg[1:])}"
                elif arg.startswith("="):
                    low, high = arg[1:].split("|")
                    arg = f".index = {base + int(low)} | {base + int(high)} << 16"
                elif arg.startswith("&"):
                    arg = f".data = {arg}"
                else:
                    arg = f".index = {arg}"
                table.append((link, op, arg, d))
        for at, source in refs:
            link, op, _, d = table[at]
            table[at] = (link, op, f".index = {source.constraint_index}", d)
        return table

    def relation_component_number(self, d):
        """Number (from 1) of the component an open type's at-notation names."""
        for parent in self.ordered:
            if any(c.desc is d for c in parent.components):
                return next(n for n, c in enumerate(parent.components, 1)
                            if c.name == d.relation_target)
        return 0

    def first_tags(self, d):
        if d.tags:
            return [d.tags[0]]
        if d.kind == 13:
            return [t for c in d.owner.components for t in self.first_tags(c.desc)]
        return [0]

    def pdu_of(self, text):
        for d in self.descs:
            text = text.replace(f"PDU_OF({id(d)})", str(d.pdu))
        return text

    def object_set_text(self):
        records, lines, set_lines = {}, [], []
        for number, (key, cls, objects) in enumerate(self.object_sets):
            class_desc = self.named_desc(cls)
            node_names = []
            for module, fields in objects:
                oid = self.oid_value(module, ("name", fields["&id"]))
                rkey = (tuple(oid), fields.get("&Type"))
                if rkey not in records:
                    type_name = fields.get("&Type")
                    type_pdu = self.content_desc(module, type_name).pdu if type_name else 0
                    name = f"kObject{len(records)}"
                    lines.append(f"const {class_desc.struct} {name} = "
                                 f"{{{self.oid_constant(oid)}, {type_pdu}}};  // {fields['&id']}")
                    records[rkey] = name
                node_names.append(records[rkey])
            nodes = f"kSet{number}Nodes"
            count = len(node_names)
            lines.append(f"extern const AsnObjectNode {nodes}[{count}];")
            lines.append(f"const AsnObjectNode {nodes}[{count}] = {{")
            for i, rec in enumerate(node_names):
                nxt = f"&{nodes}[{i + 1}]" if i + 1 < count else "nullptr"
                prev = f"&{nodes}[{i - 1}]" if i > 0 else "nullptr"
                lines.append(f"    {{{nxt}, &{rec}, {prev}, 0}},")
            lines.append("};")
            set_lines.append(f"    {{{nodes}, {class_desc.index}, 0, nullptr, 0, 0, 0, -1, -1}},  // {key}")
        return lines, set_lines

    def table_text(self, pool, components, values, constraints):
        out = [
            "// Generated by asn1/gen/asn1gen.py from the module texts in asn1/modules.",
            "// Do not edit: change the modules or the generator and regenerate.",
            "#include <cstddef>",
            "",
            '#include "asn_context.h"',
            '#include "asn_pdu_types.h"',
            '#include "asn_table.h"',
            "",
            "using namespace asnpdu;",
            "",
            "namespace {",
            "",
        ]
        object_lines, set_lines = self.object_set_text()
        out += [self.pdu_of(decl) for decl in self.data_decls]
        out.append("")
        out += object_lines
        out.append("")
        out.append(f"const uint16_t kPduMap[{self.pdu_count}] = {{")
        line = []
        for n in range(1, self.pdu_count + 1):
            d = self.ordered[n] if n < len(self.ordered) else None
            line.append(str(n) if d is not None and d.pdu == n else "0xFFFF")
            if len(line) == 16:
                out.append("    " + ", ".join(line) + ",")
                line = []
        if line:
            out.append("    " + ", ".join(line) + ",")
        out.append("};")
        out.append("")
        out.append(f"const AsnTypeDesc kTypes[{len(self.ordered)}] = {{")
        for d in self.ordered:
            name = f'"{d.name}"' if d.name else "nullptr"
            word2 = d.string_tag if d.string_tag else getattr(d, "lookup_index", 0)
            size = f"sizeof({d.ctype})"
            pdu = f" PDU {d.pdu}" if d.pdu is not None else ""
            out.append(f"    /* {d.index}{pdu} */ {{{d.bound}, {d.tags_index}, {word2}, {name}, {size}, "
                       f"{d.count}, {d.length_width}, {d.data_offset}, 0x{d.flags:04X}, {d.first}, "
                       f"{d.kind}, {d.constraint_index}, 0}},")
        out.append("};")
        out.append("")
        out.append(f"const AsnComponent kComponents[{len(components)}] = {{")
        for parent, c in components:
            offset = f"offsetof({parent.struct}, u)" if parent.kind == 13 else \
                f"offsetof({parent.struct}, {c.field})"
            out.append(f"    {{{offset}, {c.desc.index}, {c.presence_bit}, {c.name_index}, "
                       f"0x{c.flags:02X}}},  // {parent.name or parent.struct}.{c.name}")
        out.append("};")
        out.append("")
        out.append(f"const AsnValueEntry kValues[{len(values)}] = {{")
        for v in values:
            out.append(f"    {v},")
        out.append("};")
        out.append("")
        words = pool.words
        out.append(f"const uint16_t kTagPool[{len(words)}] = {{")
        for i in range(0, len(words), 12):
            out.append("    " + ", ".join(f"0x{w:04X}" for w in words[i:i + 12]) + ",")
        out.append("};")
        out.append("")
        out.append(f"const ConstraintEntry kConstraints[{max(1, len(constraints))}] = {{")
        for link, op, arg, d in constraints:
            out.append(f"    {{{link}, {op}, 0, {{{arg}}}}},  // {d.name or d.ctype}")
        if not constraints:
            out.append("    {0, 0, 0, {.index = 0}},")
        out.append("};")
        out.append("")
        out.append(f"const AsnObjectSetDesc kObjectSets[{max(1, len(set_lines))}] = {{")
        out += set_lines
        out.append("};")
        out.append("")
        out.append("}  // namespace")
        out.append("")
        out.append("extern \"C\" const AsnSpecHeader korvan_schema_table = {")
        out.append("    asn_link_module, -1, ASN_TABLE_FORMAT,")
        out.append("    TABLE_ENUM_EXTENSION_LAYOUT | TABLE_NO_PER | TABLE_CHECK_ON_ENCODE | TABLE_NO_ALPHABET_INDEX,")
        out.append(f"    {self.pdu_count}, {len(self.ordered)}, kPduMap, kTypes, kComponents, kValues, kTagPool,")
        out.append(f"    kConstraints, nullptr, 0, 0, kObjectSets, {len(self.object_sets)}, 0,")
        out.append("};")
        out.append("")
        return "\n".join(out)

    # dump ------------------------------------------------------------------------------
    def dump(self, pool_words):
        lines = []
        for d in self.ordered:
            pdu = f"PDU {d.pdu} " if d.pdu is not None else ""
            tags = " ".join(tag_text(t) for t in d.tags) or "untagged"
            lines.append(f"{d.index:4} {pdu}{d.name or '-'}: kind {d.kind}, tags {tags}, "
                         f"record {d.ctype}, bound {d.bound}, flags 0x{d.flags:04X}")
            if d.owner is d and d.kind in (11, 12) and d.components:
                base = d.lookup_index
                for k, c in enumerate(d.components):
                    lst = pool_words[base + k]
                    count = pool_words[lst]
                    pairs = [(pool_words[lst + 1 + 2 * i], pool_words[lst + 2 + 2 * i]) for i in range(count)]
                    text = ", ".join(f"({tag_text(t) if t else 'any'}, {n})" for t, n in pairs)
                    lines.append(f"       component {k + 1} {c.name}: {{{text}}}")
            elif d.owner is d and d.kind == 13:
                lst = d.lookup_index
                count = pool_words[lst]
                pairs = [(pool_words[lst + 1 + 2 * i], pool_words[lst + 2 + 2 * i]) for i in range(count)]
                text = ", ".join(f"({tag_text(t) if t else 'any'}, {n})" for t, n in pairs)
                lines.append(f"       alternatives: {{{text}}}")
        counts = {}
        for d in self.ordered:
            counts[d.kind] = counts.get(d.kind, 0) + 1
        lines.append("descriptors by kind: " + ", ".join(f"{k}: {v}" for k, v in sorted(counts.items())))
        lines.append("totals: " + ", ".join(f"{v} {k}" for k, v in self.totals.items()))
        for number, (key, _, objects) in enumerate(self.object_sets):
            lines.append(f"object set {number} {key}: {len(objects)} objects")
        return "\n".join(lines) + "\n"


class TagPool:
    """u16 words: tag lists, lookup lists and per-component lookup arrays.

    Like the identifier texts of the value table, tag and lookup lists are
    pooled per module: the types of one module share equal lists."""

    def __init__(self):
        self.words = [0]          # index 0: the empty tag list
        self.seen = {}

    def intern(self, words, module):
        key = (module,) + tuple(words)
        if key not in self.seen:
            self.seen[key] = len(self.words)
            self.words.extend(words)
        return self.seen[key]

    def tag_list(self, tags, module):
        return self.intern([len(tags)] + list(tags), module) if tags else 0

    def lookup_list(self, pairs, module):
        pairs = sorted(pairs, key=lambda p: p[0])
        flat = [len(pairs)]
        for tag, number in pairs:
            flat += [tag, number]
        return self.intern(flat, module)

    def array(self, indexes):
        self.words.extend(indexes)
        return len(self.words) - len(indexes)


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
