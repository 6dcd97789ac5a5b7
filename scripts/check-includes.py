#!/usr/bin/env python3
"""The include check: every .cpp of the tree must include what it uses of our own headers.

CI compiles each target in unity batches, where a file also sees what the files before it in its
batch included: a file that forgot a header still compiles there, and fails only in a build of
one file at a time. Compiling every file on its own would cost CI more than the build itself, so
this check reads the tree instead, in seconds:

  - It indexes the names our headers declare at namespace scope (clang-format leaves those at
    the start of the line): classes, structs, unions, enums, aliases, functions, variables and
    macros.
  - For every .cpp it follows its #include lines (quoted includes, resolved as the build does:
    from projects/, from the root, or beside the including file) to the set of our headers it
    reaches.
  - A name of the index that the .cpp uses is reported when no header it reaches declares it and
    none of them even mentions it (a member or a parameter of the same name is not taken for a
    use of the missing one), and the .cpp does not declare it itself.

What it cannot see (a name only a macro declares, a standard-library header taken for granted)
the default build of one file at a time finds. Reports "file:line: uses NAME, declared in HEADER,
which it does not include"; exit status 0 when clean, 1 on a finding, 2 on a usage error.

    python3 scripts/check-includes.py [--root DIR] [FILE.cpp ...]
"""

import argparse
import bisect
import os
import re
import sys

SKIP_DIRS = {"build", "node_modules", ".git"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
IDENT = re.compile(r"\b[A-Za-z_]\w*\b")
KEYWORDS = {
    "return", "else", "case", "throw", "new", "delete", "co_return", "co_yield", "not", "and",
    "or", "sizeof", "typename", "goto", "do", "if", "while", "for", "switch", "using",
}

# Declarations at the start of a line (namespace scope). Each pattern's first group is the name.
DECLARATIONS = [
    # A forward declaration ("class X;") declares nothing a use of X's members can rely on.
    re.compile(r"^(?:template\s*<[^;{]*>\s*)?(?:class|struct|union)\s+(?:\[\[[^\]]*\]\]\s*)?"
               r"(?:alignas\([^)]*\)\s*)?([A-Za-z_]\w*)\b(?!\s*(?:::|;))", re.M),
    re.compile(r"^enum(?:\s+class|\s+struct)?\s+([A-Za-z_]\w*)\b", re.M),
    re.compile(r"^(?:template\s*<[^;{]*>\s*)?using\s+([A-Za-z_]\w*)\s*=", re.M),
    re.compile(r"^typedef\b[^;]*?\b([A-Za-z_]\w*)\s*(?:\[[^\]]*\])?\s*;", re.M),
    re.compile(r"^#\s*define\s+([A-Za-z_]\w*)", re.M),
    # Keys a macro declares, one a line: KVT_SPDM_KEY(ATTR_NAME_SLOT).
    re.compile(r"^[A-Z][A-Z0-9_]*\(\s*([A-Z][A-Z0-9_]+)\s*\)\s*;?\s*$", re.M),
    # Functions: a return type, then the name and its parenthesis.
    re.compile(r"^(?:template\s*<[^;{]*>\s*)?(?:(?:inline|static|constexpr|consteval|extern|"
               r"\[\[nodiscard\]\])[ \t]+)*[A-Za-z_][\w:<>, \t\*&]*?[ \t\*&]([A-Za-z_]\w*)[ \t]*\(",
               re.M),
    # Variables and constants.
    re.compile(r"^(?:inline\s+)?(?:constexpr|const|extern)\b[^;=(]*?\b([A-Za-z_]\w*)\s*"
               r"(?:\[[^\]]*\])?\s*(?:=|;|\{)", re.M),
]
FORWARD = re.compile(r"\b(?:class|struct|union)\s+[A-Za-z_]\w*\s*;")
# Words before a base class: "public X {" uses X.
BASE_WORDS = {"public", "protected", "private", "virtual"}
NOT_NAMES = {"operator", "namespace", "main"}


LEXEMES = re.compile(
    r'//[^\n]*'                                # line comment
    r'|/\*.*?\*/'                              # block comment
    r'|(?<![\w])R"([^(\s"\\]{0,16})\(.*?\)\1"'  # raw string
    r'|"(?:\\.|[^"\\\n])*"'                    # string
    r"|(?<![\w'])'(?:\\.|[^'\\\n])*'",          # character (not a digit separator)
    re.S)


def strip_comments_and_strings(text):
    """The text with comments, string and character literals blanked (line breaks kept)."""
    def blank(m):
        lexeme = m.group(0)
        keep = "\n" * lexeme.count("\n")
        return ('""' if lexeme[0] in "R\"" else "''" if lexeme[0] == "'" else " ") + keep
    return LEXEMES.sub(blank, text)


class Tree:
    def __init__(self, root):
        self.root = root
        self.texts = {}
        self.includes = {}

    def text(self, path):
        if path not in self.texts:
            with open(path, encoding="utf-8", errors="replace") as f:
                raw = f.read()
            self.includes[path] = [self.resolve(path, name) for name in INCLUDE.findall(raw)]
            self.texts[path] = strip_comments_and_strings(raw)
        return self.texts[path]

    def resolve(self, including, name):
        for base in (os.path.join(self.root, "projects"), self.root, os.path.dirname(including)):
            candidate = os.path.normpath(os.path.join(base, name))
            if os.path.isfile(candidate):
                return candidate
        return None

    def closure(self, path):
        """The headers path reaches through its #include lines (path itself excluded)."""
        seen, todo = set(), [path]
        while todo:
            f = todo.pop()
            self.text(f)
            for inc in self.includes[f]:
                if inc is not None and inc not in seen and inc != path:
                    seen.add(inc)
                    todo.append(inc)
        return seen


TOKEN = re.compile(r"[A-Za-z_]\w*|::|->|[{}.;]|\S")
BRACES = re.compile(r"[{}]")
NAMESPACE_OPEN = re.compile(r"\bnamespace\s+([A-Za-z_][\w:]*)?\s*\{")


def namespace_spans(text):
    """(start, end, name) of every namespace block of text; nested names joined with "::"."""
    spans = []
    stack = []  # per open brace: the namespace it opened, or None
    opens = {m.end() - 1: (m.group(1) or "") for m in NAMESPACE_OPEN.finditer(text)}
    for m in BRACES.finditer(text):
        i, c = m.start(), m.group(0)
        if c == "{":
            stack.append((i, opens.get(i)))
        elif c == "}" and stack:
            start, name = stack.pop()
            if name is not None:
                outer = [n for _, n in stack if n is not None and n != ""]
                full = "::".join(outer + [name]) if name else None
                spans.append((start, i, full))
    return spans


def namespace_at(spans, offset):
    """The innermost named namespace around offset ("" for the global one)."""
    best, best_start = "", -1
    for start, end, name in spans:
        if start < offset < end and name is not None and start > best_start:
            best, best_start = name, start
    return best


def declared_names(text):
    """{(namespace, name)} of the declarations at the start of a line of text."""
    spans = namespace_spans(text)
    names = set()
    for pattern in DECLARATIONS:
        for m in pattern.finditer(text):
            name = m.group(1)
            if name in NOT_NAMES or name in KEYWORDS:
                continue
            ns = "" if name.isupper() and pattern.pattern.startswith("^#") else namespace_at(
                spans, m.start())
            names.add((ns, name))
    return names


def declares_locally(text, name):
    """Whether the .cpp itself declares name (a function, type, variable, parameter or lambda)."""
    if any(n == name for _, n in declared_names(text)):
        return True
    escaped = re.escape(name)
    # A local alias, or a macro at the start of a line that declares it (KVT_FIELD(name, ...)).
    if re.search(r"\busing\s+" + escaped + r"\s*=|^[A-Z][A-Z0-9_]*\(\s*" + escaped + r"\b", text,
                 re.M):
        return True
    for m in re.finditer(r"(\b[A-Za-z_]\w*|[>&\*\]])\s*[&\*]*\s*\b" + escaped +
                         r"\b\s*[\(\[=;,{):]", text):
        if m.group(1) not in KEYWORDS and m.group(1) not in BASE_WORDS:
            return True
    return False


def needs_complete_type(text, name, namespaces):
    """Whether the .cpp uses the class name where a forward declaration is not enough: its
    members, a construction (qualified: a call of a member of that name is no construction), a
    value, a base, a size or a dynamic cast."""
    qualifier = r"(?:\b(?:" + "|".join(sorted(namespaces)) + r")\s*::\s*)"
    n = qualifier + "*" + re.escape(name) + r"\b"
    return bool(re.search(
        r"(?<![\w:])" + re.escape(name) + r"\s*::|" + qualifier + "+" + re.escape(name) + r"\s*[({]"
        r"|\bnew\s+" + n + r"|\bdynamic_cast\s*<\s*(?:const\s+)?" + n + r"\s*[*&]"
        r"|\bsizeof\s*\(\s*" + n + r"\s*\)|\bpublic\s+" + n +
        r"|(?<![\w:<,(])" + n + r"\s+[A-Za-z_]\w*\s*[;=({]", text))


def uses(text, wanted):
    """(line, qualifier, name, visible namespaces) of every name in `wanted` the text uses.
    qualifier is the namespace chain written before the name ("" for none, "::" for the global
    one)."""
    spans = namespace_spans(text)
    directives = set(re.findall(r"\busing\s+namespace\s+([A-Za-z_][\w:]*)\s*;", text))
    aliases = dict(re.findall(r"\bnamespace\s+([A-Za-z_]\w*)\s*=\s*([A-Za-z_][\w:]*)\s*;", text))
    tokens = [(m.start(), m.group(0)) for m in TOKEN.finditer(text)]
    line_starts = [0] + [m.end() for m in re.finditer("\n", text)]
    visible_in = {}
    for k, (offset, tok) in enumerate(tokens):
        if tok not in wanted:
            continue
        if k + 1 < len(tokens) and tokens[k + 1][1] == "::":
            continue  # a qualifier itself
        chain = []
        j = k - 1
        while j >= 1 and tokens[j][1] == "::" and re.match(r"[A-Za-z_]", tokens[j - 1][1]):
            chain.insert(0, tokens[j - 1][1])
            j -= 2
        if j >= 0 and tokens[j][1] in (".", "->"):
            continue  # a member
        if j >= 0 and tokens[j][1] == "::" and not chain:
            qualifier = "::"
        elif chain:
            if chain[0] in aliases:
                chain = aliases[chain[0]].split("::") + chain[1:]
            qualifier = "::".join(chain)
        else:
            qualifier = ""
        here = namespace_at(spans, offset)
        visible = visible_in.get(here)
        if visible is None:
            visible = {""}
            parts = here.split("::") if here else []
            for i in range(len(parts)):
                visible.add("::".join(parts[: i + 1]))
            for d in directives:
                for v in list(visible):
                    visible.add(v + "::" + d if v else d)
            visible_in[here] = visible
        line = bisect.bisect_right(line_starts, offset)
        yield line, qualifier, tok, visible


def relevant(entries, qualifier, visible):
    """The headers of the entries (namespace, header) that the use can mean."""
    if qualifier == "::":
        return [h for ns, h in entries if ns == ""]
    if qualifier:
        return [h for ns, h in entries if ns == qualifier or ns.endswith("::" + qualifier)]
    return [h for ns, h in entries if ns in visible]


def source_files(root):
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = sorted(d for d in dirnames if d not in SKIP_DIRS and not d.startswith("."))
        for name in sorted(filenames):
            yield os.path.join(dirpath, name)


def check(root, cpp_files=None):
    tree = Tree(root)
    headers = [p for p in source_files(root) if p.endswith(".h")]
    declared_in = {}
    classes = set()
    namespaces = {"std"}
    for h in headers:
        text = tree.text(h)
        for ns, name in declared_names(text):
            declared_in.setdefault(name, []).append((ns, h))
        classes.update(m.group(1) for m in DECLARATIONS[0].finditer(text))
        for _, _, ns in namespace_spans(text):
            if ns:
                namespaces.update(ns.split("::"))
    if cpp_files is None:
        cpp_files = [p for p in source_files(root) if p.endswith(".cpp")]
    words = {}

    def words_of(path):
        if path not in words:
            words[path] = set(IDENT.findall(FORWARD.sub(" ", tree.text(path))))
        return words[path]

    findings = []
    for cpp in cpp_files:
        text = tree.text(cpp)
        reached = None
        reported = set()
        for line, qualifier, name, visible in uses(text, declared_in):
            entries = declared_in.get(name)
            if not entries or name in reported:
                continue
            homes = relevant(entries, qualifier, visible)
            if not homes or cpp in homes:
                continue
            if reached is None:
                reached = tree.closure(cpp)
            if any(h in reached for h in homes):
                continue
            complete = name in classes and needs_complete_type(text, name, namespaces)
            if (not complete and any(name in words_of(h) for h in reached)) or declares_locally(
                    text, name):
                reported.add(name)  # mentioned or declared: not missing
                continue
            reported.add(name)
            findings.append((cpp, line, name, homes))
    return findings


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("files", nargs="*")
    args = parser.parse_args(argv)
    root = os.path.realpath(args.root)
    if not os.path.isdir(root):
        print("no such folder: " + root, file=sys.stderr)
        return 2
    files = [os.path.realpath(f) for f in args.files] or None
    findings = check(root, files)
    for cpp, line, name, homes in findings:
        where = " or ".join(sorted(os.path.relpath(h, root) for h in homes)[:3])
        print("%s:%d: uses %s, declared in %s, which it does not include"
              % (os.path.relpath(cpp, root), line, name, where))
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
