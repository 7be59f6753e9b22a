"""Reader for the ASN.1 module texts in asn1/modules.

Covers the notation those modules use: type, value, class and object-set
assignments; tagging; SEQUENCE, SET, CHOICE and their OF forms; named numbers
and bits; size, range and single-value constraints; ANY DEFINED BY; class
fields with table constraints; one-parameter parameterized types.
"""

import re
from dataclasses import dataclass, field
from typing import Optional

TOKEN = re.compile(r"""
    (?P<ws>\s+)
  | (?P<assign>::=)
  | (?P<ellipsis>\.\.\.)
  | (?P<range>\.\.)
  | (?P<hstring>'[0-9A-Fa-f\s]*'H)
  | (?P<bstring>'[01\s]*'B)
  | (?P<cstring>"[^"]*")
  | (?P<number>-?\d+)
  | (?P<ident>&?[A-Za-z][A-Za-z0-9]*(?:-[A-Za-z0-9]+)*)
  | (?P<punct>[{}()\[\],|@.:;<>!^])
""", re.VERBOSE)


def strip_comments(text):
    """Drops '--' comments, which end at the next '--' or at the line end."""
    out = []
    for line in text.splitlines():
        parts = line.split("--")
        out.append(" ".join(parts[0::2]))
    return "\n".join(out)


def tokenize(text):
    text = strip_comments(text)
    tokens, pos = [], 0
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            raise SyntaxError(f"unexpected text near {text[pos:pos + 30]!r}")
        pos = m.end()
        if m.lastgroup != "ws":
            tokens.append(m.group())
    return tokens


@dataclass
class Tag:
    cls: int          # 0 UNIVERSAL, 1 APPLICATION, 2 CONTEXT, 3 PRIVATE
    number: int
    mode: str         # "IMPLICIT" or "EXPLICIT" (module default applied)


@dataclass
class Constraint:
    size: Optional[tuple] = None         # (low, high) with None for MAX
    range: Optional[tuple] = None        # (low, high) with None for MIN/MAX
    values: list = field(default_factory=list)   # single values (names or numbers)
    table_set: Optional[str] = None      # {ObjectSet}
    relation: Optional[str] = None       # {@component}
    extensible: bool = False             # "(root, ...)"


@dataclass
class Type:
    form: str                  # builtin name, "ref", "SEQUENCE", "CHOICE", "SEQUENCE OF", ...
    ref: Optional[str] = None  # referenced type name, class name for class fields
    args: list = field(default_factory=list)       # actual parameters of a parameterized reference
    tag: Optional[Tag] = None
    constraint: Constraint = field(default_factory=Constraint)
    components: list = field(default_factory=list)  # Component list
    element: Optional["Type"] = None                # OF element
    named: list = field(default_factory=list)       # named numbers, bits or enumerators
    field_name: Optional[str] = None                # class field (&id, &Type)
    module: Optional[str] = None
    extensible: bool = False                        # "..." among the components


@dataclass
class Component:
    name: str
    type: Type
    optional: bool = False
    default: object = None
    unique: bool = False


@dataclass
class Assignment:
    kind: str                  # "type", "value", "class", "objectset"
    name: str
    module: str
    order: int
    type: Optional[Type] = None
    params: list = field(default_factory=list)
    value: object = None       # value notation (tokens parsed to python data)
    value_type: Optional[Type] = None
    class_name: Optional[str] = None
    objects: list = field(default_factory=list)  # object set entries


BUILTIN_STRINGS = {
    "UTF8String", "NumericString", "PrintableString", "TeletexString", "T61String",
    "IA5String", "VisibleString", "UniversalString", "BMPString",
}
BUILTIN_SIMPLE = BUILTIN_STRINGS | {"BOOLEAN", "NULL", "UTCTime", "GeneralizedTime"}


class ModuleParser:
    def __init__(self, text, order_base=0):
        self.toks = tokenize(text)
        self.i = 0
        self.order = order_base

    # token helpers -------------------------------------------------------
    def peek(self, k=0):
        j = self.i + k
        return self.toks[j] if j < len(self.toks) else None

    def take(self, expected=None):
        tok = self.peek()
        if tok is None or (expected is not None and tok != expected):
            raise SyntaxError(f"expected {expected!r}, found {tok!r} at token {self.i}")
        self.i += 1
        return tok

    def accept(self, tok):
        if self.peek() == tok:
            self.i += 1
            return True
        return False

    def skip_braces(self):
        """Skips a balanced { ... } group and returns its tokens."""
        depth, out = 0, []
        while True:
            tok = self.take()
            if tok == "{":
                depth += 1
                if depth == 1:
                    continue
            elif tok == "}":
                depth -= 1
                if depth == 0:
                    return out
            out.append(tok)

    # module ----------------------------------------------------------------
    def parse_module(self):
        self.name = self.take()
        if self.peek() == "{":
            self.skip_braces()
        self.take("DEFINITIONS")
        self.default_tagging = "EXPLICIT"
        if self.peek() in ("EXPLICIT", "IMPLICIT", "AUTOMATIC"):
            self.default_tagging = self.take()
            self.take("TAGS")
        self.take("::=")
        self.take("BEGIN")
        if self.accept("EXPORTS"):
            while self.take() != ";":
                pass
        self.imports = {}
        if self.accept("IMPORTS"):
            names = []
            while self.peek() != ";":
                tok = self.take()
                if tok == "FROM":
                    source = self.take()
                    if self.peek() == "{":
                        self.skip_braces()
                    for n in names:
                        self.imports[n] = source
                    names = []
                elif tok not in (",", "{", "}"):
                    names.append(tok)
            self.take(";")
        assignments = []
        while self.peek() != "END":
            assignments.append(self.parse_assignment())
        return self.name, assignments

    def parse_assignment(self):
        name = self.take()
        self.order += 1
        a = Assignment(kind="", name=name, module=self.name, order=self.order)
        if self.peek() == "{":                       # parameterized type
            params = self.skip_braces()
            a.params = [p.split(":")[-1] for p in " ".join(params).replace(" : ", ":").split(",")]
            a.params = [p.strip() for p in a.params]
            self.take("::=")
            a.kind, a.type = "type", self.parse_type()
            return a
        if self.peek() == "::=":
            self.take()
            if self.peek() == "CLASS":
                self.take()
                a.kind = "class"
                a.type = self.parse_class_body()
                return a
            a.kind, a.type = "type", self.parse_type()
            return a
        if name[0].islower():                        # value assignment
            a.kind = "value"
            a.value_type = self.parse_type()
            self.take("::=")
            a.value = self.parse_value()
            return a
        a.kind = "objectset"                         # Name CLASS ::= { ... }
        a.class_name = self.take()
        self.take("::=")
        a.objects = self.parse_object_set()
        return a

    def parse_class_body(self):
        self.take("{")
        comps = []
        while True:
            fname = self.take()
            ftype = None
            if self.peek() not in (",", "}", "UNIQUE", "OPTIONAL"):
                ftype = self.parse_type()
            comp = Component(name=fname, type=ftype or Type(form="OPEN"))
            while self.peek() in ("UNIQUE", "OPTIONAL"):
                if self.take() == "UNIQUE":
                    comp.unique = True
                else:
                    comp.optional = True
            comps.append(comp)
            if not self.accept(","):
                break
        self.take("}")
        if self.accept("WITH"):
            self.take("SYNTAX")
            syntax = self.skip_braces()
        else:
            syntax = []
        return Type(form="CLASS", components=comps, named=syntax, module=self.name)

    def parse_object_set(self):
        """Object set: '|'-joined objects (in braces) or references to other sets."""
        self.take("{")
        entries = []
        while self.peek() != "}":
            tok = self.peek()
            if tok == "{":
                entries.append(("object", self.skip_braces()))
            elif tok in ("|", ","):
                self.take()
            elif tok == "...":
                self.take()
            else:
                entries.append(("set", self.take()))
        self.take("}")
        return entries

    # types -------------------------------------------------------------------
    def parse_tag(self):
        self.take("[")
        cls = 2
        if self.peek() in ("UNIVERSAL", "APPLICATION", "PRIVATE"):
            cls = {"UNIVERSAL": 0, "APPLICATION": 1, "PRIVATE": 3}[self.take()]
        number = int(self.take())
        self.take("]")
        mode = self.default_tagging if self.default_tagging != "AUTOMATIC" else "IMPLICIT"
        if self.peek() in ("IMPLICIT", "EXPLICIT"):
            mode = self.take()
        return Tag(cls, number, mode)

    def parse_type(self):
        tag = self.parse_tag() if self.peek() == "[" else None
        t = self.parse_plain_type()
        t.tag = tag
        while self.peek() == "(":
            self.parse_constraint(t)
        return t

    def parse_plain_type(self):
        tok = self.take()
        m = self.name
        if tok == "INTEGER":
            t = Type(form="INTEGER", module=m)
            if self.peek() == "{":
                t.named = self.parse_named_numbers()
            return t
        if tok == "ENUMERATED":
            return Type(form="ENUMERATED", named=self.parse_named_numbers(), module=m)
        if tok == "BIT":
            self.take("STRING")
            t = Type(form="BIT STRING", module=m)
            if self.peek() == "{":
                t.named = self.parse_named_numbers()
            return t
        if tok == "OCTET":
            self.take("STRING")
            return Type(form="OCTET STRING", module=m)
        if tok == "OBJECT":
            self.take("IDENTIFIER")
            return Type(form="OBJECT IDENTIFIER", module=m)
        if tok == "ANY":
            t = Type(form="ANY", module=m)
            if self.accept("DEFINED"):
                self.take("BY")
                t.ref = self.take()
            return t
        if tok in BUILTIN_SIMPLE:
            return Type(form="TeletexString" if tok == "T61String" else tok, module=m)
        if tok in ("SEQUENCE", "SET"):
            if self.peek() == "{":
                t = Type(form=tok, module=m)
                t.components = self.parse_components(t)
                return t
            t = Type(form=tok + " OF", module=m)
            if self.peek() == "SIZE":
                self.take()
                self.parse_size_into(t.constraint)
            elif self.peek() == "(":
                self.parse_constraint(t)
            self.take("OF")
            t.element = self.parse_type()
            return t
        if tok == "CHOICE":
            t = Type(form="CHOICE", module=m)
            t.components = self.parse_components(t)
            return t
        # class field reference CLASS.&field, or a (parameterized) type reference
        if self.peek() == "." and (self.peek(1) or "").startswith("&"):
            self.take(".")
            return Type(form="CLASS FIELD", ref=tok, field_name=self.take(), module=m)
        t = Type(form="ref", ref=tok, module=m)
        if self.peek() == "{":
            inner = self.skip_braces()
            t.args = [x for x in inner if x not in ("{", "}")]
        return t

    def parse_named_numbers(self):
        items = self.skip_braces()
        out, k = [], 0
        while k < len(items):
            if items[k] in (",", "..."):
                k += 1
                continue
            name = items[k]
            value = None
            if k + 1 < len(items) and items[k + 1] == "(":
                value = items[k + 2]
                k += 4
            else:
                k += 1
            out.append((name, value))
        return out

    def parse_components(self, owner=None):
        self.take("{")
        comps = []
        while self.peek() != "}":
            if self.accept("..."):
                if owner is not None:
                    owner.extensible = True
                self.accept(",")
                continue
            name = self.take()
            ctype = self.parse_type()
            comp = Component(name=name, type=ctype)
            if self.accept("OPTIONAL"):
                comp.optional = True
            elif self.accept("DEFAULT"):
                comp.default = self.parse_value()
            comps.append(comp)
            self.accept(",")
        self.take("}")
        return comps

    def parse_bound(self):
        tok = self.take()
        if tok in ("MAX", "MIN"):
            return None
        return tok if not re.fullmatch(r"-?\d+", tok) else int(tok)

    def parse_size_into(self, c):
        self.take("(")
        low = self.parse_bound()
        high = low
        if self.accept(".."):
            high = self.parse_bound()
        self.take(")")
        c.size = (low, high)

    def parse_constraint(self, t):
        self.take("(")
        c = t.constraint
        tok = self.peek()
        if tok == "SIZE":
            self.take()
            self.parse_size_into(c)
        elif tok == "CONSTRAINED":
            self.take()
            self.take("BY")
            self.skip_braces()
        elif tok == "{":                               # table constraint {Set}{@comp}
            c.table_set = self.skip_braces()[0]
            if self.peek() == "{":
                at = self.skip_braces()
                c.relation = [x for x in at if x not in ("@", ".")][0]
        else:
            low = self.parse_bound()
            if self.accept(".."):
                c.range = (low, self.parse_bound())
            else:
                c.values.append(low)
                while self.accept("|"):
                    c.values.append(self.parse_bound())
        if self.accept(","):                            # extensible: "(root, ...)"
            c.extensible = True
            while self.peek() != ")":
                self.take()
        self.take(")")

    # values --------------------------------------------------------------------
    def parse_value(self):
        tok = self.peek()
        if tok == "{":
            items = self.skip_braces()
            return ("braced", items)
        self.take()
        if tok in ("TRUE", "FALSE"):
            return tok == "TRUE"
        if re.fullmatch(r"-?\d+", tok):
            return int(tok)
        if tok.endswith("'H"):
            return ("hex", tok[1:-2].replace(" ", ""))
        if self.peek() == ":":          # Type : value (open-type value)
            self.take()
            return ("typed", tok, self.parse_value())
        return ("name", tok)


def parse_module_text(text, order_base=0, imports=None):
    """(module name, assignments); imports, when given, receives {name: module}."""
    parser = ModuleParser(text, order_base)
    result = parser.parse_module()
    if imports is not None:
        imports.update(parser.imports)
    return result
