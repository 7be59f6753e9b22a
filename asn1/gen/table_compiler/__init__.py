"""The parts of the schema-table compiler that asn1gen.py assembles."""
