#!/usr/bin/env python3
"""Checks that README.md stays a newcomer's page and the docs' links hold.

usage: check_readme.py SOURCE_ROOT PINBALL_PROGRAM

- README.md has at most 250 lines;
- every relative link in README.md and docs/*.md names a file or folder;
- every option the program's --help lists is in a README table row;
- every key the scripted keys accept, every key the keyboard reads and every
  pad button the input reads is in the README's keys table (the table whose
  header names "keyboard").
Prints every fault; exits 1 when there is one.
"""
import glob
import os
import re
import subprocess
import sys

MAX_LINES = 250

# SDL key codes by the names a player reads on the key; any other code is
# looked for by its own name (SDLK_v: "V", SDLK_F1: "F1").
KEY_NAMES = {
    "RETURN": "Enter", "KP_ENTER": "keypad Enter", "ESCAPE": "Escape", "SPACE": "Space",
    "LSHIFT": "Shift", "RSHIFT": "Shift",
    "LCTRL": "Ctrl", "RCTRL": "Ctrl", "UP": "up", "DOWN": "down", "LEFT": "left", "RIGHT": "right",
}
PAD_NAMES = {
    "DPAD_UP": "d-pad", "DPAD_DOWN": "d-pad", "DPAD_LEFT": "d-pad", "DPAD_RIGHT": "d-pad",
    "LEFTSHOULDER": "shoulder", "RIGHTSHOULDER": "shoulder", "BACK": "Back", "START": "Start",
}


def has_word(text, word):
    return re.search(r"(?<![\w-])" + re.escape(word) + r"(?![\w-])", text, re.IGNORECASE) is not None


def tables(lines):
    """Each table of the page as (header row, its lines)."""
    found, current = [], None
    for line in lines:
        if line.startswith("|"):
            if current is None:
                current = (line, [])
                found.append(current)
            current[1].append(line)
        else:
            current = None
    return found


def link_faults(root):
    faults = []
    pages = [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    for page in pages:
        with open(page, encoding="utf-8") as f:
            text = f.read()
        for target in re.findall(r"\]\(([^)\s]+)\)", text):
            if re.match(r"[a-z]+:", target) or target.startswith("#"):
                continue
            path = os.path.normpath(os.path.join(os.path.dirname(page), target.split("#")[0]))
            if not os.path.exists(path):
                faults.append(f"{os.path.relpath(page, root)}: the link {target} names no file")
    return faults


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8") as f:
        return f.read()


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    root, program = sys.argv[1:]
    lines = read(root, "README.md").splitlines()
    faults = []
    if len(lines) > MAX_LINES:
        faults.append(f"README.md: {len(lines)} lines, more than {MAX_LINES}")
    faults += link_faults(root)

    all_rows = "\n".join(line for _, rows in tables(lines) for line in rows)
    keys = "\n".join("\n".join(rows) for header, rows in tables(lines) if "keyboard" in header)
    if not keys:
        faults.append("README.md: no keys table (a table whose header names \"keyboard\")")

    help_text = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=60).stdout
    options = sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", help_text)))
    if not options:
        faults.append(f"{program} --help lists no option")
    for option in options:
        if not has_word(all_rows, option):
            faults.append(f"README.md: the option {option} is in no table")

    scripted = re.findall(r'\{"([a-z0-9]+)", ScriptedKey::', read(root, "wob/src/shell/ScriptedKeys.cpp"))
    if not scripted:
        faults.append("wob/src/shell/ScriptedKeys.cpp: no key names found")
    # Digits are read as a range, not by name.
    if re.search(r"'0'.*'9'", read(root, "wob/src/shell/ScriptedKeys.cpp")):
        scripted.append("0 to 9")
    for name in scripted:
        if not has_word(all_rows, name):
            faults.append(f"README.md: the scripted key {name} is in no table")

    stand_in = read(root, "wob/src/shell/_linux/InputStandIn.cpp")
    keyboard = set(re.findall(r"case SDLK_(\w+):", stand_in))
    if re.search(r"SDLK_0\b.*SDLK_9\b", stand_in):
        keyboard.add("0 to 9")
    pad = set(re.findall(r"case SDL_CONTROLLER_BUTTON_(\w+):", stand_in))
    if not keyboard or not pad:
        faults.append("wob/src/shell/_linux/InputStandIn.cpp: no keys or pad buttons found")
    for kind, codes, names in (("key SDLK_", keyboard, KEY_NAMES), ("pad button ", pad, PAD_NAMES)):
        for code in sorted(codes):
            word = names.get(code, code)
            if not has_word(keys, word):
                faults.append(f"README.md: the {kind}{code} (\"{word}\") is not in the keys table")

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
