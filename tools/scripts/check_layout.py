#!/usr/bin/env python3
"""Checks the library table of docs/layout.md against the libraries CMake
declares (the record qe_write_library_record writes into the build folder).

usage: check_layout.py RECORD LAYOUT_MD SOURCE_ROOT

Each library of the record needs a row whose "folders" column names, in
backticks and relative to the checkout, folders that hold all of its sources
(a folder covers its subfolders) and nothing but existing folders, and whose
"links" column names exactly what it links. A row for a library CMake does
not declare fails too. Prints every difference; exits 1 when there is one.
"""
import os
import re
import sys


def read_record(path):
    libraries = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            name, folders, deps = line.split("|")
            libraries[name] = ([x for x in folders.split(",") if x], {x for x in deps.split(",") if x})
    return libraries


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def read_table(path):
    """The rows of the first table with the columns library, folders and links."""
    rows, columns = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.startswith("|"):
                if columns is not None and rows:
                    break
                continue
            row = cells(line)
            if columns is None:
                if {"library", "folders", "links"} <= set(row):
                    columns = row
                continue
            if set("".join(row)) <= set("-: "):
                continue
            named = dict(zip(columns, row))
            names = re.findall(r"`([^`]+)`", named.get("library", ""))
            if len(names) != 1:
                rows.setdefault("?", []).append(line.strip())
                continue
            rows[names[0]] = (re.findall(r"`([^`]+)`", named["folders"]),
                              set(re.findall(r"`([^`]+)`", named["links"])))
    if columns is None:
        sys.exit(f"{path}: no table with the columns library, folders and links")
    return rows


def covered(folder, listed):
    return any(folder == top or folder.startswith(top.rstrip("/") + "/") for top in listed)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    record, layout, root = sys.argv[1:]
    declared = read_record(record)
    table = read_table(layout)
    faults = []
    for line in table.pop("?", []):
        faults.append(f"a row without one library name in backticks: {line}")
    for name in sorted(set(declared) - set(table)):
        faults.append(f"{name}: declared in CMake, no row in {layout}")
    for name in sorted(set(table) - set(declared)):
        faults.append(f"{name}: a row in {layout}, not a library CMake declares")
    for name in sorted(set(declared) & set(table)):
        sources, deps = declared[name]
        listed, links = table[name]
        for folder in sources:
            if not covered(folder, listed):
                faults.append(f"{name}: sources in {folder}, which the row's folders do not name")
        for folder in listed:
            if not os.path.isdir(os.path.join(root, folder)):
                faults.append(f"{name}: the row names {folder}, which is not a folder")
        if deps != links:
            missing = ", ".join(sorted(deps - links)) or "-"
            extra = ", ".join(sorted(links - deps)) or "-"
            faults.append(f"{name}: links differ from CMake's (not in the row: {missing}; not in CMake: {extra})")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
