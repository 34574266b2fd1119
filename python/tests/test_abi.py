"""The ctypes declarations against include/velmora/reader.h, checked by a C compiler.

One C program is generated from the package's own declarations: it redeclares every function
from the package's prototype text (a conflicting redeclaration does not compile), checks the
callback typedefs, and prints the size, offset and size of every field of every structure, the
value of every constant and the bytes of the two *_INIT macros. The test compares the output
with ctypes.
"""

from __future__ import annotations

import ctypes
import shutil
import subprocess

import pytest

from velmora import _native, _structs

from .support import SOURCE_DIR

pytestmark = pytest.mark.no_library


def _compiler() -> str:
    for name in ("cc", "gcc", "clang"):
        path = shutil.which(name)
        if path:
            return path
    pytest.skip("no C compiler (cc) to compile the layout check")


def _constants() -> dict:
    return {name: value for name, value in vars(_structs).items()
            if name.startswith("VELMORA_") and isinstance(value, int)}


def _program() -> str:
    lines = ["#include <stddef.h>", "#include <stdio.h>", "#include <velmora/reader.h>", ""]
    lines += [line.strip() for line in _native.PROTOTYPES.strip().splitlines()]
    for name, (signature, _) in _structs.CALLBACK_TYPEDEFS.items():
        mine = f"check_{name}"
        lines.append(f"typedef {signature.replace('(*)', f'(*{mine})', 1)};")
        lines.append(f'_Static_assert(__builtin_types_compatible_p({mine}, {name}), "{name}");')
    lines += [
        "static const velmora_inventory_options inventory_init = VELMORA_INVENTORY_OPTIONS_INIT;",
        "static const velmora_watch_options watch_init = VELMORA_WATCH_OPTIONS_INIT;",
        "static void bytes(const char* name, const void* p, size_t n) {",
        "    printf(\"init %s \", name);",
        "    for (size_t i = 0; i < n; i++) printf(\"%02x\", ((const unsigned char*)p)[i]);",
        "    printf(\"\\n\");",
        "}",
        "int main(void) {",
    ]
    for struct in _structs.STRUCTURES:
        name = struct.__name__
        lines.append(f'    printf("size {name} %zu\\n", sizeof({name}));')
        for field, _ in struct._fields_:
            lines.append(f'    printf("offset {name}.{field} %zu\\n", offsetof({name}, {field}));')
            lines.append(f'    printf("fieldsize {name}.{field} %zu\\n", '
                         f'sizeof((({name}*)0)->{field}));')
    for name in _constants():
        lines.append(f'    printf("value {name} %lld\\n", (long long)({name}));')
    lines.append('    bytes("inventory", &inventory_init, sizeof inventory_init);')
    lines.append('    bytes("watch", &watch_init, sizeof watch_init);')
    lines += ["    return 0;", "}"]
    return "\n".join(lines) + "\n"


def _expected() -> list:
    lines = []
    for struct in _structs.STRUCTURES:
        name = struct.__name__
        lines.append(f"size {name} {ctypes.sizeof(struct)}")
        for field, ctype in struct._fields_:
            lines.append(f"offset {name}.{field} {getattr(struct, field).offset}")
            lines.append(f"fieldsize {name}.{field} {ctypes.sizeof(ctype)}")
    lines += [f"value {name} {value}" for name, value in _constants().items()]
    lines.append(f"init inventory {bytes(_structs.inventory_options_init()).hex()}")
    lines.append(f"init watch {bytes(_structs.watch_options_init()).hex()}")
    return lines


@pytest.fixture(scope="module")
def header_output(tmp_path_factory) -> list:
    directory = tmp_path_factory.mktemp("abi")
    source = directory / "layout.c"
    source.write_text(_program())
    binary = directory / "layout"
    build = subprocess.run(
        [_compiler(), "-std=gnu11", "-Wall", "-Werror", "-I", str(SOURCE_DIR / "include"),
         str(source), "-o", str(binary)], capture_output=True, text=True)
    assert build.returncode == 0, "the package's declarations do not match the header:\n" + \
        build.stderr
    return subprocess.run([str(binary)], capture_output=True, text=True,
                          check=True).stdout.splitlines()


def test_structures_constants_and_defaults_match_the_header(header_output):
    expected = _expected()
    mismatches = [(want, got) for want, got in zip(expected, header_output) if want != got]
    assert len(header_output) == len(expected)
    assert not mismatches, "ctypes vs C (ctypes first):\n" + "\n".join(
        f"  {want}\n  {got}" for want, got in mismatches)


def test_every_function_of_the_header_is_declared():
    header = "".join((SOURCE_DIR / "include" / "velmora" / name).read_text()
                     for name in ("reader.h", "epc.h"))
    import re

    in_header = set(re.findall(r"VELMORA_API\s+[^;(]*?\b(velmora_\w+)\s*\(", header))
    declared = {name for name, _, _ in _native.parse_prototypes()}
    assert in_header == declared


@pytest.mark.parametrize("text, restype, argtypes", [
    ("int f(const uint8_t* data, size_t n);", ctypes.c_int, [ctypes.c_char_p, ctypes.c_size_t]),
    ("void f(velmora_reader* r);", None, [ctypes.c_void_p]),
    ("int f(velmora_watch** w, uint64_t* n);", ctypes.c_int,
     [ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_uint64)]),
    ("const char* f(void);", ctypes.c_char_p, []),
    ("int f(const uint8_t uid[8], uint8_t* out, const velmora_mask* m);", ctypes.c_int,
     [ctypes.c_char_p, ctypes.POINTER(ctypes.c_uint8), ctypes.POINTER(_structs.velmora_mask)]),
])
def test_prototype_text_becomes_ctypes_types(text, restype, argtypes):
    ((name, got_restype, got_argtypes),) = _native.parse_prototypes(text)
    assert (name, got_restype, got_argtypes) == ("f", restype, argtypes)


def test_an_unknown_c_type_is_refused():
    with pytest.raises(ValueError, match="unknown C type"):
        _native.parse_prototypes("int f(struct timeval* t);")
