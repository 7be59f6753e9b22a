"""Information object sets: their objects, the classes and types they name,
and their records in the table."""

from asn1parse import Type


class ObjectSets:
    """The object sets that table constraints refer to."""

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
