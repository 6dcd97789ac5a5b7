#!/usr/bin/env python3
"""The key check: every text key the product can hand the page has an English text.

Collects the keys (STR_*, ATTR_*, OPERATION_*, GUI_*) of product code (everything outside sim/,
bench/ and tests/ folders: the C++ sources and the page's own files in htmlroot/KVT1):
  - every key inside a string literal ("STR_PORT_NAME|" gives STR_PORT_NAME);
  - every key a stringizing macro declares (KVT_SCHEMA_KEY(ATTR_NAME_TYPE));
  - every key a catalogue or table builds at run time from a prefix or a suffix and a table of
    values (BUILDERS below, each reading its values from the source, so a new table row counts).
A prefix literal ("ATTR_VALUE_SOMETHING_") or a suffix literal ("_SHORT", "_BOOT|") in C++ that no
entry of BUILDERS accounts for fails the check too: a new builder must say what it builds.
ICON_* keys name images, not texts, and are left out.

Then reports every key without a text in the English table (htmlroot/strings/HStrings.json) as
"KEY  (file:line)", and every text that places fewer parameters ({1}, {2} ...) than a literal of
the key gives it ("STR_PORT_NAME|" + name needs a {1}).

The command-line engine prints its texts from its own catalogue, htmlroot/strings/CLIStrings.json
(the same line form, placeholders "<" digit name ">"): a key declared through KVT_CLI_KEY, and
every ATTR_VALUE_STATUS_*, ATTR_VALUE_UNAVAILABLE_REASON_*, ATTR_VALUE_UNAVAILABLE_OPERATION_REASON_*
and ATTR_VALUE_OPERATION_FAILURE_REASON_* key of product code (the engine prints an operation's
status and reasons), needs a text there;
any other key of projects/LIBKVTSCL needs a text in either table. A key listed twice in the
catalogue, or a "<" and digit that do not open a "<digit name>" placeholder, fails.

Exit status 0 when all is well, 1 otherwise, 2 on a usage error.

    python3 scripts/check-keys.py [--root DIR] [--list] [--params]

--list prints every key found with where it comes from instead; --params adds, for each key, the
largest number of "|" parameters a literal gives it (display texts are "KEY|p1|p2").
"""

import argparse
import bisect
import json
import os
import re
import sys

NOT_PRODUCT = ("sim", "bench")
CPP_SUFFIXES = (".h", ".hpp", ".inl", ".cpp", ".cc")
PAGE_SUFFIXES = (".js", ".htm", ".html")
PAGE_FOLDER = "htmlroot/KVT1"
TABLE = "htmlroot/strings/HStrings.json"
CLI_TABLE = "htmlroot/strings/CLIStrings.json"
# The command-line engine's folder, its key macro and the key families it prints from its catalogue.
CLI_FOLDER = "projects/LIBKVTSCL"
CLI_MACRO = "KVT_CLI_KEY"
CLI_FAMILIES = (
    "ATTR_VALUE_STATUS_",
    "ATTR_VALUE_UNAVAILABLE_REASON_",
    "ATTR_VALUE_UNAVAILABLE_OPERATION_REASON_",
    "ATTR_VALUE_OPERATION_FAILURE_REASON_",
)
# "<" and a digit open a placeholder, which is the digit, a name and ">".
CLI_PLACEHOLDER_START = re.compile(r"<[0-9]")
CLI_PLACEHOLDER = re.compile(r"<[0-9][A-Za-z0-9_]*>")

KEY_PREFIXES = ("STR", "ATTR", "OPERATION", "GUI")
KEY = re.compile(r"(?<![A-Za-z0-9_])((?:STR|ATTR|OPERATION|GUI|ICON)_[A-Za-z0-9_]*)")
FULL_KEY = re.compile(r"^(?:STR|ATTR|OPERATION|GUI)_[A-Z0-9_]*[A-Z0-9]$")
PREFIX_LITERAL = re.compile(r"^(?:STR|ATTR|OPERATION|GUI|ICON)_[A-Z0-9_]*_$")
SUFFIX_LITERAL = re.compile(r"^(_[A-Z][A-Z0-9_]*)(?:\|.*)?$")
# The table format's end marker, never a text.
NOT_TEXTS = {"STR_LAST_STRING_SENTINEL"}
STRINGIZE_MACRO = re.compile(r"#\s*define\s+(\w+)\s*\(\s*(\w+)\s*\)[^\n]*#\s*\2\b")


def is_product(rel):
    parts = rel.split("/")
    return parts[0] not in NOT_PRODUCT and "tests" not in parts and not parts[0].startswith("build")


def product_files(root):
    for top, dirs, files in os.walk(root):
        rel_top = os.path.relpath(top, root).replace(os.sep, "/")
        dirs[:] = sorted(
            d
            for d in dirs
            if not d.startswith(".") and d != "node_modules" and is_product(
                d if rel_top == "." else rel_top + "/" + d)
        )
        for name in sorted(files):
            rel = name if rel_top == "." else rel_top + "/" + name
            if name.endswith(CPP_SUFFIXES) or (
                rel.startswith(PAGE_FOLDER + "/") and name.endswith(PAGE_SUFFIXES)
            ):
                yield rel


# Comments, then string literals (their text in a group); C++ character literals are skipped,
# pages also quote with ' and `.
COMMENT = r"//[^\n]*|/\*.*?(?:\*/|\Z)"
DOUBLE = r'"((?:[^"\\\n]|\\.)*)"'
SINGLE = r"'((?:[^'\\\n]|\\.)*)'"
CHARACTER = r"'(?:[^'\\\n]|\\.)*'"
CPP_TOKENS = re.compile("|".join((COMMENT, DOUBLE, CHARACTER)), re.S)
PAGE_TOKENS = re.compile("|".join((COMMENT, DOUBLE, SINGLE, r"`((?:[^`\\]|\\.)*)`")), re.S)


class Lines:
    """Line numbers of offsets in a text."""

    def __init__(self, text):
        self.starts = [m.end() for m in re.finditer("\n", text)]

    def of(self, offset):
        return bisect.bisect_right(self.starts, offset) + 1


def literals(text, page, lines=None):
    """(line, text, offset after it) of every string literal, comments skipped. Pages also quote
    with ' and `; a C++ character literal is skipped."""
    lines = lines or Lines(text)
    out = []
    for m in (PAGE_TOKENS if page else CPP_TOKENS).finditer(text):
        for group in range(1, (m.re.groups or 0) + 1):
            if m.group(group) is not None:
                out.append((lines.of(m.start()), m.group(group), m.end()))
                break
    return out


def braced(text, m):
    """The text inside the brace that match m ends with, up to its closing brace."""
    depth, i = 0, m.end() - 1
    while True:
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return text[m.end() : i]
        i += 1


def string_array(text, name):
    """The string literals of the initializer `name[...] = {...}` (or `name = {...}`)."""
    m = re.search(r"\b" + re.escape(name) + r"\s*(?:\[[^\]]*\])?\s*=\s*\{", text)
    if not m:
        raise LookupError(f"no table {name}")
    return [s for _, s, _ in literals(braced(text, m), False)]


def function_body(text, name):
    m = re.search(r"\b" + re.escape(name) + r"\s*\([^)]*\)\s*(?:const\s*)?\{", text)
    if not m:
        raise LookupError(f"no function {name}")
    return braced(text, m)


# --- Builders: keys made at run time. Each gets the file's text and the keys found so far and
# --- yields keys; it names the prefix and suffix literals it accounts for.


def link_rates(text, _keys):
    names = {s for _, s, _ in literals(function_body(text, "LinkRateName"), False)}
    for prefix in ("MAXIMUM_LINK_RATE_", "NEGOTIATED_LINK_RATE_", "NEGOTIATED_PHYSICAL_LINK_RATE_"):
        for n in names:
            yield "ATTR_VALUE_" + prefix + n
    for n in string_array(text, "kFailureReasons") + ["UNKNOWN"]:
        if n:
            yield "ATTR_VALUE_LAST_FAILURE_REASON_" + n


def from_tables(text, _keys):
    call = re.compile(r'FromTable\(\s*"(\w+)"\s*,\s*(\w+)\s*,[^;]*?"(\w+)"\s*\)', re.S)
    for prefix, table, fallback in call.findall(text):
        for n in string_array(text, table) + [fallback]:
            if n:
                yield prefix + n
    # DriveTypeKey: interface, medium, then the optional parts in this order.
    for interface in ("NVME", "SAS", "SATA", ""):
        for medium in ("_SSD", "_HDD"):
            for sed in ("", "_OPAL_SED", "_ENTERPRISE_SED"):
                for smr in ("", "_SMR_DM"):
                    for block in ("", "_4K"):
                        yield "ATTR_VALUE_ARRAY_DRIVE_" + interface + medium + sed + smr + block


def array_drive_keys(_text, _keys):
    # BuildArrayDriveTypeKeys: the same parts in the same order.
    for interface in ("NVME", "SAS", "SATA"):
        for medium in ("_SSD", "_HDD"):
            for sed in ("", "_OPAL_SED", "_ENTERPRISE_SED"):
                for smr in ("", "_SMR_DM"):
                    for block in ("", "_4K"):
                        yield "ATTR_VALUE_ARRAY_DRIVE_" + interface + medium + sed + smr + block


def capability_mask(text, _keys):
    for name in string_array(text, "g_switches"):
        if name.startswith("ATTR_NAME_"):
            stem = name[len("ATTR_NAME_") :]
            yield "ATTR_VALUE_" + stem + "_ENABLE"
            yield "ATTR_VALUE_" + stem + "_DISABLE"


def cache_ratios(_text, _keys):
    for write in range(0, 101, 5):
        for prefix in ("ATTR_VALUE_CACHE_RATIO_", "ATTR_VALUE_CACHE_RATIO_OVERRIDDEN_"):
            yield f"{prefix}{100 - write}_{write}"


def sanitize_locks(text, _keys):
    for n in string_array(text, "kSanitizeLocks"):
        yield "ATTR_VALUE_SANITIZE_LOCK_" + n
        yield "ATTR_VALUE_PENDING_SANITIZE_LOCK_" + n


def operation_hints(text, _keys):
    # Rows {"OPERATION_X", ""}: the hint is STR_OP_HINT_X.
    for op in re.findall(r'\{\s*"OPERATION_(\w+)"\s*,\s*""\s*\}', text):
        yield "STR_OP_HINT_" + op


def validate_results(_text, _keys):
    # One finding per failure reason the activation check can list (fourteen flags, and room).
    for n in range(16):
        yield f"STR_CONTROLLER_OFA_VALIDATE_RESULT_{n}"


def suffixed(suffix, base):
    pattern = re.compile(base)

    def build(text, keys):
        for k in list(keys):
            if pattern.fullmatch(k):
                yield k + suffix

    return build


def ownership_lists(text, _keys):
    # "STR_SED_OWNERSHIP_LIST" + the number of owners, then the owners as parameters.
    m = re.search(r"kOwnership\b[^=]*=\s*\{(.*?)\};", text, re.S)
    if not m:
        raise LookupError("no table kOwnership")
    rows = len(re.findall(r"\{[^{}]*\}", m.group(1)))
    for n in range(1, rows + 1):
        yield f"STR_SED_OWNERSHIP_LIST{n}"


def suffix_rule(suffix, base):
    """A builder entry for a file that appends `suffix` to the keys matching `base`."""
    return suffixed(suffix, base), set(), {suffix}


def chain(*builders):
    def build(text, keys):
        for b in builders:
            yield from b(text, keys)

    return build


def nothing(_text, _keys):
    return iter(())


def spdm_slots(_text, _keys):
    # SlotAttribute and QuerySPDMSlotStatus: per slot 0-7 two names and their true/false values.
    for n in range(8):
        for kind in ("VALID", "AVAILABLE"):
            yield f"ATTR_NAME_SPDM_SLOT_{n}_{kind}"
            for value in ("TRUE", "FALSE"):
                yield f"ATTR_VALUE_SPDM_SLOT_{n}_{kind}_{value}"


def sep_sub_components(_text, _keys):
    # The SEP information read: each sub-component's records, its prefix plus one of ten suffixes.
    for prefix in ("ATTR_NAME_BACKPLANE_1", "ATTR_NAME_IO_MODULE"):
        for suffix in SEP_SUB_COMPONENT_SUFFIXES:
            yield prefix + suffix


SEP_SUB_COMPONENT_SUFFIXES = {
    "_BOARD_SERIAL_NUMBER",
    "_LOG_DIAGNOSTIC_FAILURE_CODE",
    "_LOG_DIAGNOSTIC_FAILURE_DESCRIPTION",
    "_LOG_POST_INFORMATION",
    "_LOG_RUNTIME_INFORMATION",
    "_LOG_SERVICE_INFORMATION",
    "_PART_NUMBER",
    "_SERIAL_NUMBER",
    "_SPARE_PART_NUMBER",
    "_SYSTEM_SKU",
}


def whole_keys(*names):
    """A builder for keys that end in "_" yet are whole keys, not prefixes."""

    def build(_text, _keys):
        yield from names

    return build, set(names), set()


# file -> (builder, prefix literals it accounts for, suffix literals it accounts for)
BUILDERS = {
    "projects/STORAGEMOD/schema/src/drive/PhysicalDrive.cpp": (
        link_rates,
        {
            "ATTR_VALUE_MAXIMUM_LINK_RATE_",
            "ATTR_VALUE_NEGOTIATED_LINK_RATE_",
            "ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_",
            "ATTR_VALUE_LAST_FAILURE_REASON_",
        },
        set(),
    ),
    "projects/STORAGEMOD/schema/src/controller/ControllerValueTexts.cpp": (
        from_tables,
        {
            "ATTR_VALUE_DEVICE_PATH_SELECTION_METHOD_",
            "ATTR_VALUE_FORCED_TRANSFER_MODE_",
            "ATTR_VALUE_FORCED_TRANSFER_WIDTH_",
            "ATTR_VALUE_QBX_SUPPORT_",
            "ATTR_VALUE_REDUNDANCY_STATE_FAIL_",
            "ATTR_VALUE_DRIVE_TYPE_MIXING_",
            "ATTR_VALUE_ARRAY_DRIVE_",
        },
        {"_SSD", "_HDD", "_OPAL_SED", "_ENTERPRISE_SED", "_SMR_DM"},
    ),
    "projects/CONFIGMOD/operations/src/create/ArrayDriveSelection.cpp": (
        array_drive_keys,
        {"ATTR_VALUE_ARRAY_DRIVE_"},
        set(),
    ),
    # The command line's word tables: a word for each drive-type key, in both directions.
    "projects/LIBKVTSCL/src/perform/AttributeKeyWords.cpp": (
        array_drive_keys,
        {"ATTR_VALUE_ARRAY_DRIVE_"},
        set(),
    ),
    "projects/LIBKVTSCL/src/perform/AttributeValueWords.cpp": (
        array_drive_keys,
        {"ATTR_VALUE_ARRAY_DRIVE_"},
        set(),
    ),
    # The command line's drive-type keys of typed words, and the SED tests on them.
    "projects/LIBKVTSCL/src/perform/DriveTypes.cpp": (
        array_drive_keys,
        {"ATTR_VALUE_ARRAY_DRIVE_"},
        {"_SED", "_SSD"},
    ),
    # The shares of a cache-ratio value, read behind its prefix.
    "projects/LIBKVTSCL/src/perform/OptionTexts.cpp": (
        cache_ratios,
        {"ATTR_VALUE_CACHE_RATIO_"},
        set(),
    ),
    "projects/STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.cpp": (
        capability_mask,
        {"ATTR_VALUE_", "ATTR_NAME_"},
        {"_ENABLE", "_DISABLE"},
    ),
    "projects/STORAGEMOD/operations/src/reads/controller/PublishCacheRatio.cpp": (
        cache_ratios,
        {"ATTR_VALUE_CACHE_RATIO_", "ATTR_VALUE_CACHE_RATIO_OVERRIDDEN_"},
        set(),
    ),
    "projects/CONFIGMOD/operations/src/create/ControllerDefaults.cpp": (
        cache_ratios,
        {"ATTR_VALUE_CACHE_RATIO_"},
        set(),
    ),
    "projects/CONFIGMOD/operations/src/settings/CacheConfiguration.cpp": (
        cache_ratios,
        {"ATTR_VALUE_CACHE_RATIO_"},
        set(),
    ),
    "projects/STORAGEMOD/operations/src/reads/controller/PublishControllerParameters.cpp": (
        sanitize_locks,
        {"ATTR_VALUE_SANITIZE_LOCK_", "ATTR_VALUE_PENDING_SANITIZE_LOCK_"},
        set(),
    ),
    # The yes/no rows: see yes_no_rows.
    "projects/STORAGEMOD/operations/src/reads/controller/ControllerRows.cpp": (
        nothing,
        {"ATTR_VALUE_", "ATTR_NAME_"},
        set(),
    ),
    "browser/src/operations/OperationCatalogue.cpp": (
        operation_hints,
        {"OPERATION_", "STR_OP_HINT_"},
        set(),
    ),
    "browser/src/operations/OFAValidateHandler.h": (
        validate_results,
        {"STR_CONTROLLER_OFA_VALIDATE_RESULT_"},
        set(),
    ),
    "projects/LIBKVTCOMMON/src/services/CapacityTexts.cpp": suffix_rule("_PERCENT", r"STR_[MGT]IB"),
    # Suffix tests on capability names and the "<policy>_WITH_<level>" choice values.
    "browser/src/handlers/HandlerControls.cpp": (nothing, set(), {"_INCREMENT", "_WITH_"}),
    "browser/src/handlers/CreateValueChecks.cpp": (nothing, {"ATTR_NAME_"}, {"_WITH_"}),
    # Control names: the prefix and a port's id; the page shows the control's label.
    "browser/src/handlers/SetAllPortsHandlers.cpp": (
        nothing,
        {"STR_SEL_PORT_MODE_FOR_PORT_", "STR_SEL_PORT_PHY_RATE_FOR_PORT_"},
        set(),
    ),
    "browser/src/views/DisplayNames.cpp": suffix_rule("_SHORT", r"STR_\w*ARRAY_NAME(_WITH_SPARE)?"),
    "browser/src/views/ListedDeviceDetails.cpp": suffix_rule(
        "_SHORT", r"ATTR_VALUE_(PENDING_)?PORT_MODE_(?!CHANGED_)\w+"
    ),
    "projects/LIBKVTCOMMON/src/services/DriveLabels.cpp": suffix_rule(
        "_WITH_LOCATION", r"STR_PDRIVE_LABEL_WITH_SANITIZE_TIME_\w+"
    ),
    "browser/src/views/Activities.cpp": suffix_rule(
        "_WITH_PROGRESS", r"STR_MSG_DEVICE_(INITIALIZING|ERASING|REBUILDING)"
    ),
    "browser/src/views/PhysicalDriveDetails.cpp": (
        chain(
            ownership_lists,
            suffixed("_STATUS", r"STR_(BOX_BAY|PORT_BOX_NOBAY|PORT_BOX_BAY)"),
        ),
        set(),
        {"_STATUS"},
    ),
    "browser/src/views/SmallDetails.cpp": (
        chain(
            suffixed("_BOOT", r"STR_STORAGE_ENCLOSURE_PORT(_BOX)?"),
            suffixed("_STATUS", r"STR_(STORAGE_ENCLOSURE_BOX|PORT_BOX_NOBAY)"),
        ),
        set(),
        {"_BOOT", "_STATUS"},
    ),
    "projects/CONFIGMOD/operations/src/spdm/SpdmOperations.cpp": (
        spdm_slots,
        {"ATTR_NAME_SPDM_SLOT_", "ATTR_VALUE_SPDM_SLOT_"},
        {"_VALID", "_AVAILABLE", "_VALID_", "_AVAILABLE_"},
    ),
    # The command line reads the slot flags the SPDM slot read publishes; it builds no key.
    "projects/LIBKVTSCL/src/encryption/SpdmSlotCommand.cpp": (
        nothing,
        {"ATTR_NAME_SPDM_SLOT_"},
        {"_VALID", "_AVAILABLE"},
    ),
    # The performance sample's last size buckets: "over 2048" ends in "_".
    "projects/STORAGEMOD/operations/src/diagnostics/PerformanceMonitoring.cpp": whole_keys(
        "ATTR_NAME_READ_REQUEST_COUNT_BY_SIZE_2048_", "ATTR_NAME_WRITE_REQUEST_COUNT_BY_SIZE_2048_"
    ),
    # Compare names and values (know value keys by their prefix, and key names past the common
    # one); build no key.
    "projects/VELDMOD/core/src/AttributeSource.cpp": (
        nothing,
        {"ATTR_VALUE_", "ATTR_NAME_"},
        {"_TRUE", "_FALSE"},
    ),
    "projects/VELDMOD/core/src/AttributeSource.h": (nothing, {"ATTR_NAME_"}, {"_TRUE", "_FALSE"}),
    "projects/LIBKVTCOMMON/src/services/DisplayNames.cpp": (nothing, set(), {"_DM", "_HM", "_HA"}),
    "projects/STORAGEMOD/operations/src/reads/controller/DriveWriteCachePolicy.cpp": (
        nothing,
        set(),
        {"_CONFIGURED"},
    ),
    # The encryption manager's refused operations listed are the encryption writes, told by their
    # prefixes; builds no key.
    "browser/src/operations/OfferedOperations.cpp": (
        nothing,
        {"OPERATION_MANAGED_SED_", "OPERATION_WRITE_SET_ENCRYPTION_"},
        set(),
    ),
    # The writes, told by their prefixes; builds no key.
    "projects/LIBKVTCOMMON/src/services/OperationPerformer.cpp": (
        nothing,
        {"OPERATION_WRITE_", "OPERATION_MANAGED_SED_"},
        set(),
    ),
    # The SSD wear view says a drive's status word (the part of its ATTR_VALUE_STATUS_ value the
    # report keeps) by that value's text; the values are the library's, each checked where it is
    # set. Builds no key.
    "htmlroot/KVT1/reportview.js": (nothing, {"ATTR_VALUE_STATUS_"}, set()),
    # The page's fallback for a key without a text drops these prefixes; builds no key.
    "htmlroot/KVT1/kvttext.js": (
        nothing,
        {
            "STR_OP_HINT_",
            "ATTR_VALUE_",
            "ATTR_NAME_",
            "GUI_VALUE_",
            "GUI_NAME_",
            "GUI_ATTR_",
            "OPERATION_WRITE_",
            "OPERATION_READ_",
            "ICON_OVERLAY_",
        },
        set(),
    ),
    "projects/STORAGEMOD/operations/src/diagnostics/ReadSEPInfo.cpp": (
        sep_sub_components,
        set(),
        SEP_SUB_COMPONENT_SUFFIXES,
    ),
    "projects/STORAGEMOD/operations/src/diagnostics/MaintenanceReadKeys.h": (
        sep_sub_components,
        set(),
        SEP_SUB_COMPONENT_SUFFIXES,
    ),
    # Strip names and values for report texts; build no key.
    "projects/LIBKVTSDL/src/ReportTexts.cpp": (nothing, {"ATTR_NAME_", "ATTR_VALUE_"}, set()),
    "projects/STORAGEMOD/operations/src/diagnostics/collectors/DriveCollectors.cpp": (
        nothing,
        {"ATTR_VALUE_INTERFACE_"},
        set(),
    ),
    # Tests operation names for "_SED" (the encryption refusals' reasons); builds no key.
    "projects/LIBKVTSCL/src/base/Printer.cpp": (nothing, set(), {"_SED"}),
    # Strip names for a readable label; build no key.
    "projects/VELDMOD/core/src/TreeText.cpp": (
        nothing,
        {"ATTR_NAME_", "ATTR_VALUE_", "OPERATION_"},
        set(),
    ),
}

YES_NO = re.compile(r"\b(?:Rows::)?(SetYesNo|YesNo|SetEnabled|Enabled)\s*\(([^;]*)")
NAME_IDENT = re.compile(r"\bATTR_NAME_[A-Z0-9_]*[A-Z0-9]\b")
FAMILY = {
    "SetYesNo": ("TRUE", "FALSE"),
    "YesNo": ("TRUE", "FALSE"),
    "SetEnabled": ("ENABLED", "DISABLED"),
    "Enabled": ("ENABLED", "DISABLED"),
}


def yes_no_rows(text):
    """ATTR_NAME_<X> written as ATTR_VALUE_<X>_TRUE / _FALSE (or _ENABLED / _DISABLED) by the
    controller and logical-drive reads. A call naming its attribute gives that attribute's two
    values; a call through a variable (a loop over a local table) gives them for every attribute
    its function names before the call; SetFlags gives them for the attributes of its rows."""
    if "Rows::" not in text and "SetFlags(" not in text:
        return
    for m in YES_NO.finditer(text):
        family = FAMILY[m.group(1)]
        first = re.match(r"\s*(?:[\w*.&>-]+\s*,\s*)?(ATTR_NAME_\w+)", m.group(2))
        if first:
            names = [first.group(1)]
        else:
            start = text.rfind("\n}", 0, m.start())
            names = NAME_IDENT.findall(text[max(start, 0) : m.start()])
        for name in names:
            for v in family:
                yield "ATTR_VALUE_" + name[len("ATTR_NAME_") :] + "_" + v
    for m in re.finditer(r"\bSetFlags\s*\(", text):
        depth, i = 1, m.end()
        while depth and i < len(text):
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        for name in NAME_IDENT.findall(text[m.end() : i]):
            for v in FAMILY["YesNo"]:
                yield "ATTR_VALUE_" + name[len("ATTR_NAME_") :] + "_" + v


def appended_bars(text, at):
    """The bars of the literals concatenated to the expression from `at` on, up to the end of
    its argument (a "," or ")" at its own level, or ";")."""
    depth, bars, i, n = 0, 0, at, len(text)
    while i < n:
        c = text[i]
        if c == '"':
            j = i + 1
            while j < n and text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            piece = text[i + 1 : j]
            bars += len(re.findall(r"(?<!\|)\|(?!\|)", piece))
            i = j + 1
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                break
            depth -= 1
        elif (c == "," and depth == 0) or c == ";":
            break
        elif c == "?" or c == ":" and depth == 0:
            break
        i += 1
    return bars


def scan_file(rel, text, declared):
    """What product file `rel` holding `text` gives, in order: ("add", key, origin, kind or None),
    ("params", key, parameters a literal gives it, origin) and ("error", problem). `declared` is
    the pattern of the stringizing macros' uses. Depends on nothing else: the tests run the check
    many times over one tree and keep the answers of the files they do not change."""
    events = []
    page = rel.startswith(PAGE_FOLDER + "/")
    builder = BUILDERS.get(rel)
    lines = Lines(text)
    for line, literal, after in literals(text, page, lines):
        origin = f"{rel}:{line}"
        if PREFIX_LITERAL.match(literal):
            if builder is None or literal not in builder[1]:
                events.append(("error", f"{origin}: a key prefix no builder accounts for: {literal}"))
            continue
        suffix = None if page else SUFFIX_LITERAL.match(literal)
        if suffix:
            if builder is None or suffix.group(1) not in builder[2]:
                events.append(("error", f"{origin}: a key suffix no builder accounts for: {literal}"))
            continue
        for m in KEY.finditer(literal):
            key = m.group(1)
            if not FULL_KEY.match(key):
                continue
            events.append(("add", key, origin, None))
            # Display texts: KEY|p1|p2 ... up to the end of the literal or its closing "]".
            rest = literal[m.end() :]
            end = rest.find("]")
            rest = rest if end < 0 else rest[:end]
            count = len(re.findall(r"\|(?!\|)", rest)) if rest.startswith("|") else 0
            if (rest == "" or rest.startswith("|")) and end < 0 and m.end() + len(rest) == len(
                literal
            ):
                count += appended_bars(text, after)
            events.append(("params", key, count, origin))
    if not page:
        for m in re.finditer(declared, text) if declared else ():
            if FULL_KEY.match(m.group(2)):
                kind = "cli" if m.group(1) == CLI_MACRO else None
                events.append(("add", m.group(2), f"{rel}:{lines.of(m.start())}", kind))
        for key in yes_no_rows(text):
            events.append(("add", key, rel + " (yes/no row)", None))
    return tuple(events)


def collect(root, kinds=None):
    """(keys: key -> first origin, params: key -> (most parameters a literal gives it, where),
    errors). kinds, when given, receives key -> {kind: first origin of that kind}, the kinds saying
    which tables it needs: "page" (found outside the command-line engine), "engine" (in it) or
    "cli" (declared through KVT_CLI_KEY)."""
    keys, params, errors = {}, {}, []
    kinds = {} if kinds is None else kinds
    texts = {}
    macros = set()
    for rel in product_files(root):
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as stream:
            texts[rel] = stream.read()
        macros.update(m.group(1) for m in STRINGIZE_MACRO.finditer(texts[rel]))

    def add(key, origin, kind=None):
        if key.startswith("ICON_") or key in NOT_TEXTS:
            return
        keys.setdefault(key, origin)
        if kind is None:
            kind = "engine" if origin.startswith(CLI_FOLDER + "/") else "page"
        kinds.setdefault(key, {}).setdefault(kind, origin)

    declared = (
        r"\b(" + "|".join(sorted(macros)) + r")\s*\(\s*([A-Z][A-Z0-9_]*)\s*\)" if macros else None
    )
    for rel, text in texts.items():
        for event in scan_file(rel, text, declared):
            if event[0] == "add":
                add(*event[1:])
            elif event[0] == "params":
                _, key, count, origin = event
                if count > params.get(key, (0, ""))[0]:
                    params[key] = (count, origin)
            else:
                errors.append(event[1])
    for rel, (build, _, _) in BUILDERS.items():
        if rel not in texts:
            errors.append(f"{rel}: the builder's file is gone; update BUILDERS in check-keys.py")
            continue
        try:
            for key in build(texts[rel], keys):
                add(key, rel + " (built)")
        except LookupError as error:
            errors.append(f"{rel}: {error}; update BUILDERS in check-keys.py")
    return keys, params, errors


def read_table(path):
    table = {}
    with open(path, encoding="utf-8-sig") as stream:
        for line in stream:
            line = line.strip()
            if len(line) <= 2 or ":" not in line:
                continue
            key, value = line.split(":", 1)
            first, last = value.find('"'), value.rfind('"')
            table[key.strip().strip('"')] = value[first + 1 : last] if first < last else value
    return table


def table_entries(path, name, problems):
    """The (key, value) entries of a table file in file order; a key listed twice is a problem:
    the reader keeps the last text, which a merge may have put there unseen."""
    with open(path, encoding="utf-8") as f:
        pairs = json.load(f, object_pairs_hook=lambda p: p)
    seen = set()
    for key, _ in pairs:
        if key in seen:
            problems.append(f"{key}: listed twice in {name}")
        seen.add(key)
    return pairs


def cli_table_problems(path):
    """Keys listed twice and malformed placeholders of the command-line catalogue."""
    problems = []
    for key, value in table_entries(path, CLI_TABLE, problems):
        text = value[-1] if isinstance(value, list) and value else value
        if not isinstance(text, str):
            problems.append(f"{key}: its entry in {CLI_TABLE} is no text")
            continue
        for m in CLI_PLACEHOLDER_START.finditer(text):
            if not CLI_PLACEHOLDER.match(text, m.start()):
                problems.append(
                    f"{key}: a placeholder in {CLI_TABLE} is not <digit name>: {text[m.start():][:16]}"
                )
    return problems


def missing_texts(keys, kinds, table, cli_table):
    """(key, where it is used, the table it lacks a text in) for every key without the text it
    needs."""
    missing = []
    for key in sorted(keys):
        needs = kinds.get(key) or {"page": keys[key]}
        cli = "cli" in needs or key.startswith(CLI_FAMILIES)
        if cli and key not in cli_table:
            origin = needs.get("cli") or keys[key]
            missing.append((key, origin, CLI_TABLE))
        if "page" in needs and key not in table:
            missing.append((key, needs["page"], TABLE))
        elif not cli and "page" not in needs and key not in table and key not in cli_table:
            missing.append((key, needs["engine"], f"{TABLE} or {os.path.basename(CLI_TABLE)}"))
    return missing


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--root", default=os.path.dirname(here))
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--params", action="store_true")
    args = parser.parse_args(argv)
    if not os.path.isdir(args.root):
        print(f"check-keys: no folder {args.root}", file=sys.stderr)
        return 2
    kinds = {}
    keys, params, errors = collect(args.root, kinds)
    if args.list:
        for key in sorted(keys):
            extra = f"\t{params.get(key, (0, ''))[0]}" if args.params else ""
            print(f"{key}\t{keys[key]}{extra}")
        return 0
    table_path = os.path.join(args.root, TABLE)
    cli_path = os.path.join(args.root, CLI_TABLE)
    try:
        table = read_table(table_path)
        cli_table = read_table(cli_path)
        errors.extend(cli_table_problems(cli_path))
    except (OSError, ValueError) as error:
        print(f"check-keys: {error}", file=sys.stderr)
        return 2
    missing = missing_texts(keys, kinds, table, cli_table)
    table_entries(table_path, TABLE, errors)
    # A text that drops a parameter its call site gives ("Port" for STR_PORT_NAME|1I).
    for key, (count, origin) in sorted(params.items()):
        text = table.get(key)
        if text is None:
            continue
        unplaced = [f"{{{n}}}" for n in range(1, count + 1) if f"{{{n}}}" not in text]
        if unplaced:
            errors.append(
                f"{key}  ({origin} gives {count} parameter(s)): its text places no "
                + ", ".join(unplaced)
            )
    for e in errors:
        print(e)
    for k, origin, where in missing:
        print(f"{k}  ({origin}): no text in {where}")
    if missing or errors:
        print(f"check-keys: {len(missing)} key(s) without a text, {len(errors)} other problem(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
