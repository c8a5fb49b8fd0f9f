#!/usr/bin/env python3
"""Puts the code of every test source after its includes into a namespace of
its own, QE_TEST_FILE_SCOPE, inside an unnamed one (internal linkage, as
before). The test programs build as unity builds (several
sources to one translation unit); CMake defines that name uniquely for each
source there, so two files' helpers of the same name never meet. Files that
already have the scope are left as they are, and so are sources without a
test of their own (fixtures and support beside a header: they define what
other files declare).

Fuzz targets (a QE_FUZZ_TARGET line) and benchmarks (a BENCHMARK line) get
the same scope: they build as unity programs too.

    tools/scripts/scope_test_files.py [tests, fuzz or bench folder]
"""
import pathlib
import re
import sys

OPEN = "namespace { namespace QE_TEST_FILE_SCOPE {"
CLOSE = "} }  // namespace QE_TEST_FILE_SCOPE"
SKIP = ("support/", "fuzz/")
# A program that counts allocations replaces the global operator new, which
# cannot sit in a namespace: such a file builds on its own (its CMake file
# keeps it out of the unity build).
OWN_HEAP = re.compile(r"^void\* operator new\b", re.M)
TEST = re.compile(r"^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|QE_FUZZ_TARGET|BENCHMARK)\(", re.M)


def scope(text):
    if OPEN in text:
        return None
    lines = text.split("\n")
    last_include = max((i for i, line in enumerate(lines) if line.startswith("#include")), default=-1)
    start = last_include + 1
    while start < len(lines) and lines[start].strip() == "":
        start += 1
    if start >= len(lines):
        return None
    body = "\n".join(lines[start:]).rstrip("\n")
    head = "\n".join(lines[:start])
    return f"{head}\n{OPEN}\n\n{body}\n\n{CLOSE}\n" if head else f"{OPEN}\n\n{body}\n\n{CLOSE}\n"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "tests")
    changed = 0
    for path in sorted(root.rglob("*.cpp")):
        rel = path.relative_to(root).as_posix()
        text = path.read_text()
        if rel.startswith(SKIP) or path.with_suffix(".h").exists() or not TEST.search(text) or OWN_HEAP.search(text):
            continue
        result = scope(text)
        if result is not None:
            path.write_text(result)
            changed += 1
    print(f"{changed} files scoped")


if __name__ == "__main__":
    main()
