"""Numbering: which types become PDUs, and the index of every descriptor."""


class Indexes:
    """PDU numbers and descriptor indexes."""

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
