"""Constraint lists: the entries a descriptor's constraint gives, and the
table of all lists with their references made absolute."""


class Constraints:
    """Each descriptor's constraint entries and the table that holds them."""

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
                    entries.append((0, 19, self.relation_step(d)))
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

    def relation_step(self, d):
        """The at-notation step of an open type's relation: the component it
        names (component-table index) and the class's unique field that must
        equal that component's value, packed low half first."""
        unique = next((c.index for c in d.table_class.components if c.flags & 0x40), 0)
        for parent in self.ordered:
            owner = parent.owner
            if any(c.desc is d for c in owner.components):
                target = next(c for c in owner.components if c.name == d.relation_target)
                return f"{target.index} | {unique} << 16"
        return "0"
