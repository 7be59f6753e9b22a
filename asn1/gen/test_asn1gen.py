"""The generator: its reading of the module texts and the table it makes."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import asn1gen  # noqa: E402
from asn1parse import parse_module_text  # noqa: E402


class Reader(unittest.TestCase):
    def test_tags_constraints_and_defaults(self):
        text = """M DEFINITIONS IMPLICIT TAGS ::= BEGIN
            T ::= SEQUENCE {
                a [0] EXPLICIT INTEGER { one(1) } DEFAULT one,  -- a comment --
                b OCTET STRING (SIZE (1..8)) OPTIONAL,
                c SET SIZE (1..MAX) OF PrintableString,
                ... }
            v OBJECT IDENTIFIER ::= { iso(1) member-body(2) 840 }
            END"""
        name, items = parse_module_text(text)
        self.assertEqual(name, "M")
        t = items[0].type
        self.assertEqual([c.name for c in t.components], ["a", "b", "c"])
        self.assertEqual(t.components[0].type.tag.mode, "EXPLICIT")
        self.assertEqual(t.components[0].default, ("name", "one"))
        self.assertEqual(t.components[1].type.constraint.size, (1, 8))
        self.assertTrue(t.components[1].optional)
        self.assertEqual(t.components[2].type.constraint.size, (1, None))
        self.assertEqual(items[1].kind, "value")

    def test_oid_bytes_and_der_lengths(self):
        self.assertEqual(asn1gen.oid_bytes([1, 2, 840, 113549]).hex(), "2a864886f70d")
        self.assertEqual(asn1gen.oid_bytes([2, 999]).hex(), "8837")
        self.assertEqual(asn1gen.der_length(200).hex(), "81c8")
        self.assertEqual(asn1gen.der_integer(128).hex(), "0080")


class Table(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.compiler, cls.header, cls.table = asn1gen.generate()
        cls.dump = cls.compiler.dump(cls.compiler.pool_words)

    def test_pinned_pdus(self):
        by_pdu = {d.pdu: d for d in self.compiler.ordered if d.pdu is not None}
        for number, name in [(122, "AttributeType"), (134, "Name"), (135, "RDNSequence"),
                             (136, "Certificate"), (137, "TBSCertificate"), (146, "CertificateList"),
                             (147, "TBSCertList"), (148, "AlgorithmIdentifier"),
                             (149, "RSAPrivateKey"), (150, "RSAPublicKey")]:
            self.assertEqual(by_pdu[number].name, name)
            self.assertEqual(by_pdu[number].index, number)

    def test_dump_shows_the_tbs_certificate_lookup_lists(self):
        self.assertIn("component 1 version: {([UNIVERSAL 2], 2), ([0], 1)}", self.dump)
        self.assertIn("component 8 issuerUniqueID: {([1], 8), ([2], 9), ([3], 10)}", self.dump)

    def test_object_sets_are_the_pkcs1_sets(self):
        sizes = [len(objects) for _, _, objects in self.compiler.object_sets]
        self.assertEqual(sizes, [4, 1, 1, 10])
        self.assertIn("object set 3 PKCS1Algorithms: 10 objects", self.dump)

    def test_totals_against_the_fixed_counts(self):
        # (count, fixed figure, how far this table's modules leave it today):
        # the descriptor count is met exactly; the other gaps are known and
        # may only shrink.
        fixed = [("descriptors", 1039, 0), ("components", 860, 5), ("values", 744, 25),
                 ("tag words", 3480, 162), ("constraint entries", 499, 28)]
        for name, figure, gap in fixed:
            with self.subTest(name):
                self.assertLessEqual(abs(self.compiler.totals[name] - figure), gap)
        self.assertEqual(sum(1 for d in self.compiler.ordered if d.pdu is not None), 262)

    def test_repeated_constraints_run_the_referenced_list(self):
        # Every descriptor that repeats the constraint of the type it refers
        # to holds one reference entry to that type's own list.
        refs = [d for d in self.compiler.ordered if getattr(d, "constraint_source", d) is not d
                and d.constraints and d.constraints == d.constraint_source.constraints
                and not hasattr(d, "table_set")]
        self.assertTrue(refs)
        entries = set(self.table.splitlines())
        for d in refs:
            self.assertNotEqual(d.constraint_index, d.constraint_source.constraint_index)
            line = "    {0, 11, 0, {.index = %d}},  // %s" % (d.constraint_source.constraint_index,
                                                            d.name or d.ctype)
            self.assertTrue(line in entries, line)

    def test_recursive_types_reach_themselves_through_lists(self):
        by_name = {d.name: d for d in self.compiler.ordered if d.name}
        message, messages = by_name["PKIMessage"], by_name["PKIMessages"]
        self.assertIs(messages.element, message)
        self.assertEqual(messages.first, message.index)
        self.assertLess(self.header.index("struct PKIMessage {"),
                        self.header.index("struct PKIMessages_node {"))

    def test_identifier_texts_are_shared_within_a_module(self):
        slots = {}
        for d in self.compiler.ordered:
            for c in d.components:
                if c.default is None:
                    slots.setdefault((c.module, c.name), set()).add(c.name_index)
        self.assertTrue(all(len(found) == 1 for found in slots.values()))
        owners = {}
        for (module, _), found in slots.items():
            owners.setdefault(found.pop(), set()).add(module)
        self.assertTrue(all(len(modules) == 1 for modules in owners.values()))
        # a DEFAULT component keeps its own pair: identifier, then the default
        for d in self.compiler.ordered:
            for c in d.components:
                if c.default is not None:
                    self.assertEqual(self.compiler.value_entries[c.name_index + 1],
                                     "{.pointer = &%s}" % c.default_ref)

    def test_generation_is_deterministic(self):
        _, header, table = asn1gen.generate()
        self.assertEqual(header, self.header)
        self.assertEqual(table, self.table)


if __name__ == "__main__":
    unittest.main()
