#!/usr/bin/env python3
"""Lists the C++ functions longer than a limit in the given folders; exits 1 when there is one.

usage: long_functions.py [--limit N] [--top K] ROOT FOLDER...

A function's length counts every line from the first line of its signature to its closing brace.
Functions are found by their braces in the text with comments, strings and preprocessor lines left
out: a block that opens at namespace or class level after a parameter list is a function (member
functions defined in their class included); lambdas and blocks inside a function count as part
of it. --top K also prints the K longest functions, whatever their length.
"""

import argparse
import os
import re
import sys

NOT_FUNCTIONS = re.compile(r"\b(class|struct|union|enum|namespace)\b|^\s*extern\s+\"C\"|=\s*$")


def code_only(text):
    """The text with comments, string and character literals and preprocessor lines blanked out,
    newlines kept, so that positions still give line numbers."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        raw = re.match(r'R"([^(\s]*)\(', text[i:i + 20])
        if raw:
            end = text.find(")" + raw.group(1) + '"', i)
            end = n if end < 0 else end + len(raw.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(" " * (min(j, n - 1) - i + 1))
            i = j + 1
            continue
        if not c.isspace():
            line_start = False
        elif c == "\n":
            line_start = True
        out.append(c)
        i += 1
    return "".join(out)


def function_name(header):
    """The name before the parameter list of a function's signature, or None for a block that is
    no function (a class, an enum, a namespace, an initialiser)."""
    header = header.strip()
    if not header or NOT_FUNCTIONS.search(header):
        return None
    # The parameter list is the last top-level pair of parentheses (after it only qualifiers,
    # a trailing return type or a constructor's initialisers can stand).
    depth = 0
    open_at = None
    for k, c in enumerate(header):
        if c == "(":
            if depth == 0:
                open_at = k
            depth += 1
        elif c == ")":
            depth -= 1
        elif c == ":" and depth == 0 and open_at is not None and header[k - 1:k + 1] != "::" \
                and header[k:k + 2] != "::":
            break  # a constructor's initialiser list follows the signature
    if open_at is None:
        return None
    before = header[:open_at].rstrip()
    match = re.search(r"([A-Za-z_~][\w:~<>]*|operator\s*\S+)$", before)
    if not match or match.group(1) in ("if", "for", "while", "switch", "return", "catch", "sizeof"):
        return None
    return match.group(1)


def functions(path):
    """(name, first line, last line) of every function defined in the file."""
    with open(path, encoding="utf-8", errors="replace") as f:
        code = code_only(f.read())
    found = []
    stack = []  # for each open brace: None (a scope that may hold functions) or the function's start
    header_start = 0  # where the text before the next brace at scope level begins
    i = 0
    for i, c in enumerate(code):
        if c == "{":
            inside = any(entry is not None for entry in stack)
            if inside:
                stack.append(False)
                continue
            header = code[header_start:i]
            name = function_name(header)
            if name:
                offset = len(header) - len(header.lstrip())
                stack.append((name, code.count("\n", 0, header_start + offset) + 1))
            else:
                stack.append(None)
            header_start = i + 1
        elif c == "}":
            entry = stack.pop() if stack else None
            if entry and not any(e is not None for e in stack):
                name, first = entry
                found.append((name, first, code.count("\n", 0, i) + 1))
            if not any(e is not None for e in stack):
                header_start = i + 1
        elif c == ";" and not any(e is not None for e in stack):
            header_start = i + 1
        elif c == ":" and not any(e is not None for e in stack):
            # "public:" and the like end a header too.
            if re.search(r"\b(public|private|protected)\s*$", code[header_start:i]):
                header_start = i + 1
    return found


def main():
    parser = argparse.ArgumentParser(description="Lists functions longer than a limit.")
    parser.add_argument("--limit", type=int, default=60)
    parser.add_argument("--top", type=int, default=0)
    parser.add_argument("root")
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()

    every = []
    for folder in args.folders:
        for directory, _, files in os.walk(os.path.join(args.root, folder)):
            for name in sorted(files):
                if name.endswith((".cpp", ".h", ".c")):
                    path = os.path.join(directory, name)
                    for function, first, last in functions(path):
                        every.append((last - first + 1, os.path.relpath(path, args.root), first, function))
    every.sort(key=lambda f: (-f[0], f[1], f[2]))
    if args.top:
        print(f"the {args.top} longest functions:")
        for length, path, first, function in every[:args.top]:
            print(f"  {length:4} lines  {path}:{first}  {function}")
    too_long = [f for f in every if f[0] > args.limit]
    for length, path, first, function in too_long:
        print(f"{path}:{first}: {function} is {length} lines long (more than {args.limit})")
    if too_long:
        print(f"{len(too_long)} functions over {args.limit} lines: split each by what its parts do")
        return 1
    print(f"no function over {args.limit} lines in {' '.join(args.folders)} ({len(every)} functions)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
