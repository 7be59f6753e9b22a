"""Value notation: OBJECT IDENTIFIER arcs, DER encodings of values, and the C++
constant data that defaults and object records point at."""

import re

from .common import CONSTRUCTED_KINDS, WELL_KNOWN_ARCS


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


class Values:
    """Values of the modules as arcs, encodings and constant declarations."""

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
