"""Paths, the UNIVERSAL tag numbers and the naming helpers every part of the
generator shares."""

import os
import re

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOT = os.path.dirname(HERE)
MODULE_DIR = os.path.join(ROOT, "modules")
OUT_DIR = os.path.join(ROOT, "generated")

UNIVERSAL = {
    "BOOLEAN": 1, "INTEGER": 2, "BIT STRING": 3, "OCTET STRING": 4, "NULL": 5,
    "OBJECT IDENTIFIER": 6, "ENUMERATED": 10, "UTF8String": 12, "SEQUENCE": 16,
    "SEQUENCE OF": 16, "SET": 17, "SET OF": 17, "NumericString": 18,
    "PrintableString": 19, "TeletexString": 20, "IA5String": 22, "UTCTime": 23,
    "GeneralizedTime": 24, "VisibleString": 26, "UniversalString": 28, "BMPString": 30,
}
CONSTRUCTED_KINDS = {11, 12, 15, 18, 49}
CPP_KEYWORDS = {"default", "union", "signed", "unsigned", "class", "template", "new",
                "delete", "private", "public", "register", "int", "char", "namespace"}
TAG_CLASS_NAMES = ["UNIVERSAL ", "APPLICATION ", "", "PRIVATE "]
WELL_KNOWN_ARCS = {"iso": 1, "joint-iso-ccitt": 2, "joint-iso-itu-t": 2, "itu-t": 0, "ccitt": 0}


def cname(text):
    name = re.sub(r"[^A-Za-z0-9]", "_", text.lstrip("&"))
    return name + "_" if name in CPP_KEYWORDS else name


def tag_code(cls, number):
    return cls << 14 | number


def tag_text(code):
    return "[%s%d]" % (TAG_CLASS_NAMES[code >> 14], code & 0x3FFF)
