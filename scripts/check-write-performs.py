#!/usr/bin/env python3
"""The write check: every write the application performs runs in the one perform frame.

A write (an OPERATION_WRITE_* operation) reaches a device only through KVTCOMMON::OperationPerformer
(projects/LIBKVTCOMMON/src/services/OperationPerformer.cpp): the frame keeps the controller from
every other run while it works, checks that the write is offered and the device still the one
picked, makes a fresh operation object and reads the controller again after it. This check reads
the application's code (the modules in APPLICATION, outside their tests/ folders; the operations'
own modules beneath them run their steps themselves) and reports each perform of a write outside
the frame:

  - A write name is a string literal "OPERATION_WRITE_...", an identifier OPERATION_WRITE_..., a
    constant or variable of the tree set from one (both names of a conditional count), or a call
    of a function that returns one.
  - A write operation is a variable set from NewOperation or GetOperation of a write name.
  - A perform is a call of PerformOperation (a device's own run, `->` or `.`) or of visit on a
    write operation, or on NewOperation or GetOperation of a write name written inside it; and a
    call, with a write name, of a function that runs PerformOperation on an operation it makes from
    a name it is given.

The settings of this process's own device model (LIBRARY_SETTINGS) are written as operations of
the root and of controllers but reach no device: they are not writes of the machine.

Reports "file:line: performs NAME outside the perform frame"; exit status 0 when clean, 1 on a
finding, 2 on a usage error.

    python3 scripts/check-write-performs.py [--root DIR]
"""

import argparse
import os
import re
import sys

SKIP_DIRS = {"build", "node_modules", ".git", "tests"}
SOURCE_SUFFIXES = (".h", ".cpp")
# Where the tree's names (constants) are read from: all product code.
PRODUCT = ("projects", "browser", "launcher")
NOT_PRODUCT = ("sim", "bench")
# The modules whose performs are checked: the application above the operations.
APPLICATION = ("projects/LIBKVTCOMMON", "projects/LIBKVTSDL", "projects/LIBKVTSCL",
               "projects/LIBKVTCLIENT", "browser", "launcher")
# The frame itself.
FRAME = "projects/LIBKVTCOMMON/src/services/OperationPerformer.cpp"
# Operations that set what this process's device model does (its caches, the drives it reads, the
# buses it rescans, the controllers it discovers) and send nothing to a device.
LIBRARY_SETTINGS = {
    "OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY",
    "OPERATION_WRITE_BUS_RESCAN_TYPE",
    "OPERATION_WRITE_CACHE_SETTINGS",
    "OPERATION_WRITE_SET_CAPABILITY_MASK",
}

LEXEMES = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
WRITE_LITERAL = re.compile(r'"(OPERATION_WRITE_\w+)"')
WRITE_IDENT = re.compile(r"\b(OPERATION_WRITE_\w+)\b")
IDENT = re.compile(r"\b([A-Za-z_]\w*)\b")
# A name set from an expression: "kName[] = ...;", "name = ...;", "const char* name = ...;".
ASSIGNMENT = re.compile(r"\b([A-Za-z_]\w*)\s*(?:\[\s*\])?\s*=(?!=)\s*([^;{}]*);")
# A function definition's head up to its body's brace: its name and its parameters.
FUNCTION_HEAD = re.compile(r"\b([A-Za-z_]\w*)\s*\(([^;{}()]*(?:\([^;{}()]*\)[^;{}()]*)*)\)"
                           r"\s*(?:const\s*)?(?:override\s*)?(?:noexcept\s*)?\{")
MAKE = r"\b(?:NewOperation|GetOperation)\s*\(\s*([^()]*(?:\([^()]*\)[^()]*)*)\)"
MAKE_RE = re.compile(MAKE)
# An operation variable set from a make: "op = ...NewOperation(x)..." or "op(...NewOperation(x))".
OPERATION_SET = re.compile(r"\b([A-Za-z_]\w*)\s*(?:=(?!=)|\()\s*[^;]*?" + MAKE)
# A device's own run of an operation, and an operation's own visit: "op->visit(".
PERFORM = re.compile(r"(?:->|\.)\s*PerformOperation\s*\(")
VISIT = re.compile(r"\b([A-Za-z_]\w*)\s*(?:->|\.)\s*visit\s*\(")
KEYWORDS = {"return", "if", "while", "for", "switch", "sizeof", "const", "auto", "static"}


def strip_comments(text):
    """The text with comments blanked (string literals and line breaks kept)."""
    def blank(m):
        lexeme = m.group(0)
        if lexeme.startswith(("//", "/*")):
            return " " + "\n" * lexeme.count("\n")
        return lexeme
    return LEXEMES.sub(blank, text)


def sources(root, folders):
    """Relative paths of the C++ files below the folders, tests/ folders left out."""
    found = []
    for folder in folders:
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS)
            rel = os.path.relpath(base, root).replace(os.sep, "/")
            if rel.split("/")[0] in NOT_PRODUCT:
                continue
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    found.append(rel + "/" + name)
    return found


def call_argument(text, open_paren):
    """The text between the parenthesis at open_paren and its partner."""
    depth = 0
    for i in range(open_paren, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                return text[open_paren + 1:i]
    return text[open_paren + 1:]


_PARTNERS = {}


def body_at(text, open_brace):
    """(start, end) of the block whose brace is at open_brace."""
    key = id(text)
    if key not in _PARTNERS or _PARTNERS[key][0] is not text:
        partners, stack = {}, []
        for m in re.finditer(r"[{}]", text):
            if m.group(0) == "{":
                stack.append(m.start())
            elif stack:
                partners[stack.pop()] = m.start()
        _PARTNERS[key] = (text, partners)
    return open_brace, _PARTNERS[key][1].get(open_brace, len(text))


_SPANS = {}


def function_spans(text):
    """(start, end) of each function body of text that no other body holds, in order."""
    if id(text) in _SPANS and _SPANS[id(text)][0] is text:
        return _SPANS[id(text)][1]
    spans = []
    for head in FUNCTION_HEAD.finditer(text):
        if head.group(1) in KEYWORDS:
            continue
        start, end = body_at(text, head.end() - 1)
        if not spans or start > spans[-1][1]:
            spans.append((start, end))
    _SPANS[id(text)] = (text, spans)
    return spans


def span_at(spans, offset):
    """The function body holding offset, else None (namespace or class scope)."""
    for start, end in spans:
        if start < offset < end:
            return (start, end)
    return None


class Names:
    """What the tree's code calls write names: the constants of namespace and class scope by
    name, and the functions that return one."""

    def __init__(self, texts):
        self.constants = {}
        self.functions = {}
        named = [t for t in texts.values() if "OPERATION_WRITE_" in t]
        for text in named:
            spans = function_spans(text)
            for m in ASSIGNMENT.finditer(text):
                values = self.literal_values(m.group(2))
                if values and span_at(spans, m.start()) is None:
                    self.constants.setdefault(m.group(1), set()).update(values)
        # Only a file that writes a name down or names a constant may return one.
        for text in texts.values():
            if "return" not in text or ("OPERATION_WRITE_" not in text and
                                        self.constants.keys().isdisjoint(IDENT.findall(text))):
                continue
            for head in FUNCTION_HEAD.finditer(text):
                if head.group(1) in KEYWORDS:
                    continue
                start, end = body_at(text, head.end() - 1)
                returned = set()
                for ret in re.finditer(r"\breturn\b([^;]*);", text[start:end]):
                    returned |= self.values(ret.group(1))
                if returned:
                    self.functions.setdefault(head.group(1), set()).update(returned)

    @staticmethod
    def literal_values(expression):
        return set(WRITE_LITERAL.findall(expression)) | set(WRITE_IDENT.findall(
            WRITE_LITERAL.sub("", expression)))

    def values(self, expression, local=None):
        """The write names an expression may stand for; local: the variables in reach."""
        found = self.literal_values(expression)
        for m in IDENT.finditer(WRITE_LITERAL.sub("", expression)):
            word = m.group(1)
            if local is not None and word in local:
                found |= local[word]
            elif word in self.constants:
                found |= self.constants[word]
            elif word in self.functions and expression[m.end():].lstrip().startswith("("):
                found |= self.functions[word]
        return {v for v in found if v not in LIBRARY_SETTINGS}


class FileNames:
    """The variables of one file set from a write name, each in reach in its own function after
    it is set (one set outside a function: in the whole file)."""

    def __init__(self, text, names):
        self.spans = function_spans(text)
        self.sets = []  # (offset, function span, name, write names)
        for m in ASSIGNMENT.finditer(text):
            values = names.values(m.group(2), self.at(m.start()))
            if values:
                self.sets.append((m.start(), span_at(self.spans, m.start()), m.group(1), values))

    def at(self, offset):
        """{name: write names} of the variables in reach at offset."""
        span = span_at(self.spans, offset)
        reach = {}
        for at, where, name, values in self.sets:
            if at < offset and (where is None or where == span):
                reach.setdefault(name, set()).update(values)
        return reach


def operations_made(text, names, local):
    """(offset, function span, variable, write names) of each operation variable set from a
    make: "op = ...NewOperation(x)...", "op(...NewOperation(x))", also inside a condition."""
    made = []
    for m in MAKE_RE.finditer(text):
        statement = max(text.rfind(c, 0, m.start()) for c in ";{}")
        before = text[statement + 1:m.start()]
        assigned = re.findall(r"\b([A-Za-z_]\w*)\s*=(?!=)", before)
        constructed = re.findall(r"\b([A-Za-z_]\w*)\s*\(", before)
        variable = assigned[-1] if assigned else constructed[-1] if constructed else None
        if variable is None or variable in KEYWORDS or variable in ("PerformOperation", "visit"):
            continue
        made.append((m.start(), span_at(local.spans, m.start()), variable,
                     names.values(m.group(1), local.at(m.start()))))
    return made


def performed(argument, offset, made, names, local):
    """The write names a perform's argument stands for: an inline make, or the operation variable
    of its function as it was last set before offset."""
    found = set()
    for m in MAKE_RE.finditer(argument):
        found |= names.values(m.group(1), local.at(offset))
    word = argument.strip()
    if re.fullmatch(r"[A-Za-z_]\w*", word):
        span = span_at(local.spans, offset)
        last = None
        for at, where, variable, values in made:
            if variable == word and at < offset and where == span:
                last = values
        if last:
            found |= last
    return found


def performing_helpers(texts):
    """{function name: index of its name parameter} of the functions that run PerformOperation on
    an operation they make from a name they are given."""
    helpers = {}
    for text in texts.values():
        if not PERFORM.search(text) and not VISIT.search(text):
            continue
        for head in FUNCTION_HEAD.finditer(text):
            parameters = [p.strip() for p in head.group(2).split(",")]
            words = [re.findall(r"[A-Za-z_]\w*", p)[-1] if re.findall(r"[A-Za-z_]\w*", p)
                     else "" for p in parameters]
            start, end = body_at(text, head.end() - 1)
            body = text[start:end]
            if not PERFORM.search(body) and not VISIT.search(body):
                continue
            for m in OPERATION_SET.finditer(body):
                argument = m.group(2).strip()
                if argument in words and argument:
                    helpers[head.group(1)] = words.index(argument)
    return helpers


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def check(root):
    """Findings "file:line: performs NAME outside the perform frame", in file order."""
    texts = {}
    for path in sources(root, PRODUCT):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as stream:
            texts[path] = strip_comments(stream.read())
    names = Names(texts)
    checked = {p: t for p, t in texts.items() if p.startswith(APPLICATION) and p != FRAME}
    helpers = performing_helpers(checked)
    findings = []
    calls = re.compile(r"\b(?:%s)\s*\(" % "|".join(re.escape(n) for n in sorted(helpers))) \
        if helpers else None
    for path, text in sorted(checked.items()):
        if not PERFORM.search(text) and not VISIT.search(text) and not (
                calls and calls.search(text)):
            continue
        local = FileNames(text, names)
        made = operations_made(text, names, local)
        for m in PERFORM.finditer(text):
            argument = call_argument(text, m.end() - 1)
            for value in sorted(performed(argument, m.start(), made, names, local)):
                findings.append((path, line_of(text, m.start()), value))
        for m in VISIT.finditer(text):
            for value in sorted(performed(m.group(1), m.start(), made, names, local)):
                findings.append((path, line_of(text, m.start()), value))
        for name, index in helpers.items():
            for call in re.finditer(r"(?<![\w:~])" + re.escape(name) + r"\s*\(", text):
                # Its own definition is no call.
                if FUNCTION_HEAD.match(text, call.start()) and text[
                        FUNCTION_HEAD.match(text, call.start()).end() - 1] == "{":
                    continue
                arguments = call_argument(text, call.end() - 1).split(",")
                if index < len(arguments):
                    for value in sorted(names.values(arguments[index], local.at(call.start()))):
                        findings.append((path, line_of(text, call.start()), value))
    return ["%s:%d: performs %s outside the perform frame" % f for f in sorted(set(findings))]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))))
    args = parser.parse_args(argv)
    if not os.path.isdir(args.root):
        print("check-write-performs: no such folder: %s" % args.root, file=sys.stderr)
        return 2
    findings = check(args.root)
    for finding in findings:
        print(finding)
    if findings:
        print("check-write-performs: %d perform(s) of a write outside "
              "KVTCOMMON::OperationPerformer" % len(findings), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
