"""Reading the module texts and the PDU list, and resolving names across modules."""

import os

from asn1parse import parse_module_text

from .common import MODULE_DIR, cname


class Loading:
    """The assignments of every module, the imports between them and the PDU pins."""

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
