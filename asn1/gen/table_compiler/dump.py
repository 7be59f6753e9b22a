"""The readable listing of the table (schema_table.txt)."""

from .common import tag_text


class Dump:
    """A line per descriptor, its lookup lists, and the totals."""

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
