#!/usr/bin/env python3
"""Compiles the Public Suffix List into the agent's rule tables.

    public_suffix_rules.py <public_suffix_list.dat> <out.cpp>

Both parts of the list are taken, the ICANN domains and the private ones. Each rule goes to
one of three sets: plain names ("co.uk"), the names under which every one-label name is a
suffix ("ck" of "*.ck") and the exceptions to those ("www.ck" of "!www.ck"). A set is
written sorted in byte order as one text and the start of each name in it, the form
public_suffix_rules.h declares.

Names are written in lower-case ASCII. A rule with letters beyond ASCII ("公司.cn") is
written in its "xn--" form only: browsers send host names in that form, and a domain
attribute written in other letters can never match such a host, so it never needs the rule.
The conversion is Python's IDNA codec; a name it would change on the way (a letter that the
codec maps to another, where today's IDNA keeps it) stops the build rather than be written
in a form no host name has.
"""

import sys

SECTIONS = ("// ===BEGIN ICANN DOMAINS===", "// ===BEGIN PRIVATE DOMAINS===")
ASCII_NAME = set("abcdefghijklmnopqrstuvwxyz0123456789-.")


class ListError(Exception):
    pass


def ascii_form(name, line_number):
    name = name.lower()
    if not name.isascii():
        try:
            encoded = name.encode("idna").decode("ascii")
        except UnicodeError as error:
            raise ListError(f"line {line_number}: {name}: {error}")
        if encoded.encode("ascii").decode("idna") != name:
            raise ListError(f"line {line_number}: {name} would not keep its letters as {encoded}")
        name = encoded
    if not set(name) <= ASCII_NAME or "" in name.split("."):
        raise ListError(f"line {line_number}: {name} is no domain name")
    return name


def read_rules(path):
    plain, wildcard, exception = set(), set(), set()
    sections_seen = set()
    with open(path, encoding="utf-8") as list_file:
        for line_number, line in enumerate(list_file, 1):
            line = line.strip()
            if line in SECTIONS:
                sections_seen.add(line)
            if not line or line.startswith("//"):
                continue
            rule = line.split()[0]  # a rule ends at the first white space
            if rule.startswith("!"):
                exception.add(ascii_form(rule[1:], line_number))
            elif rule.startswith("*."):
                wildcard.add(ascii_form(rule[2:], line_number))
            elif "*" in rule or "!" in rule:
                raise ListError(f"line {line_number}: {rule}: a wildcard or an exception mark out of its place")
            else:
                plain.add(ascii_form(rule, line_number))
    missing = [section for section in SECTIONS if section not in sections_seen]
    if missing:
        raise ListError(f"not a whole list: {', '.join(missing)} is missing")
    return plain, wildcard, exception


def wrapped(pieces, width=96):
    """The pieces joined by blanks, several to a line."""
    lines, line = [], ""
    for piece in pieces:
        if line and len(line) + 1 + len(piece) > width:
            lines.append(line)
            line = ""
        line = f"{line} {piece}" if line else piece
    lines.append(line)
    return lines


def table(variable, names):
    names = sorted(names)
    starts = [0]
    for name in names:
        starts.append(starts[-1] + len(name))
    out = [f"constexpr char {variable}Text[] ="]
    out += [f"    {line}" for line in wrapped(f'"{name}"' for name in names)]
    out[-1] += ";"
    out.append(f"constexpr uint32_t {variable}Starts[] = {{")
    out += [f"    {line}" for line in wrapped(f"{start}," for start in starts)]
    out.append("};")
    return out


def write_source(out_path, list_path, plain, wildcard, exception):
    sets = (("kSuffix", "kSuffixRules", plain), ("kWildcard", "kWildcardRules", wildcard),
            ("kException", "kExceptionRules", exception))
    out = [f"// Written by public_suffix_rules.py from {list_path}: "
           f"{len(plain)} names, {len(wildcard)} wildcard rules, {len(exception)} exceptions.",
           "#include \"public_suffix_rules.h\"", "", "namespace {", ""]
    for variable, _, names in sets:
        out += table(variable, names)
        out.append("")
    out += ["}  // namespace", ""]
    for variable, exported, _ in sets:
        out.append(f"constexpr SuffixRuleNames {exported}{{{{{variable}Text, sizeof {variable}Text - 1}}, "
                   f"{variable}Starts}};")
    with open(out_path, "w", encoding="ascii") as out_file:
        out_file.write("\n".join(out) + "\n")


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    list_path, out_path = argv[1], argv[2]
    try:
        plain, wildcard, exception = read_rules(list_path)
    except OSError as error:
        sys.exit(f"public_suffix_rules.py: {error.strerror}: {list_path} (Debian's publicsuffix package has it)")
    except ListError as error:
        sys.exit(f"public_suffix_rules.py: {list_path}: {error}")
    write_source(out_path, list_path, plain, wildcard, exception)


if __name__ == "__main__":
    main(sys.argv)
