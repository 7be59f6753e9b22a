"""Type descriptors in the making: one per type of the modules, with its
record form, tags and components."""

from .common import UNIVERSAL, cname, tag_code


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


class Descriptors:
    """Builds the descriptor of every type from its notation."""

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
