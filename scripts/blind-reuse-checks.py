#!/usr/bin/env python3
"""Blinds the verify mode's check of each kind of reuse and sees the kinds' table test
(ReuseKindsOverHttp) fail: a check that a blinding leaves passing proves nothing.

By field (--fields): each field of each kind's list in turn, as its one-line mutants would leave it
(Common::Reuse::Blind): dropped from the list (neither planted, compared nor shown), its comparison
finding no difference, its rendering showing nothing. No rebuild: the test program takes the
blindings from KVT_REUSE_BLIND, one field of each kind per run (the rows are independent), and a
blinding is caught when the run fails at that very field ("[field kind/field]"). The fields are
those the table's rows name, read from a run without blindings (which must pass).

Whole (--whole): each kind's check blinded in its source, one line at a time (the kept value judged
against itself, the kept value taken for the fresh one, the judgment never made, an excuse shared
with other devices); each rebuilds the console's tests in the asan build (about a minute).

    python3 scripts/blind-reuse-checks.py [--fields] [--whole] [--share] [-j N] [NAME ...]

Neither --fields nor --whole: both. --share: the blindings by field CI runs (CTest
kvt_libkvtscl_reuse_blindings): three runs, one field of each kind blinded each way. NAME: a whole blinding's first word, or a kind
for the blindings by field. -j N: runs side by side (by field) or build jobs (whole), default 2.
Prints each blinding caught or NOT CAUGHT, then the figures; exits 1 when any is not caught."""

import os
import re
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAM = os.path.join(ROOT, "build/asan/bin/kvt_libkvtscl_tests")
TABLE = "ReuseKindsOverHttp.AStaleValuePlantedBehindEachKindIsCounted"
HOWS = ["dropped", "never-differs", "rendered-alike"]

# (name, file, the line as it is, the line blinded)
BLINDINGS = [
    # the judgment of every kind: its fields compared with themselves, or never rendered
    ("fields-itself", "projects/COMMON/src/ReuseFields.h",
     "            field.same(kept, fresh))", "            field.same(kept, kept))"),
    ("field-texts-itself", "projects/COMMON/src/ReuseFields.h",
     "        all = use.JudgeField(fields[f].name, kept[f], fresh[f]) && all;",
     "        all = use.JudgeField(fields[f].name, kept[f], kept[f]) && all, (void)fresh;"),
    ("plants-uncounted", "projects/COMMON/src/ReuseFields.h",
     "            use.Took(field.name, at);", "            (void)at;"),
    # a field left out of a comparison or a rendering, as issue 211 found them, and like ones
    ("answer-without-sense", "projects/COMMANDMOD/core/src/cache/CommandCache.cpp",
     "         return kept.answer.sense == fresh.answer.sense;",
     "         return (void)kept, (void)fresh, true;"),
    ("answer-without-command-status", "projects/COMMANDMOD/core/src/cache/CommandCache.cpp",
     "         return StatusAsHanded(kept.answer, kept.length) ==",
     "         return true || StatusAsHanded(kept.answer, kept.length) =="),
    ("attributes-gained-or-lost-equal", "projects/VELDMOD/core/src/SubtreeText.cpp",
     "    return x == xEnd && y == yEnd;", "    return true;"),
    ("attribute-values-unread", "projects/VELDMOD/core/src/SubtreeText.cpp",
     "        if (Counts(x->first) && !x->second.Equals(y->second)) return false;",
     "        (void)y;"),
    ("decoding-without-spares", "projects/STORAGEMOD/operations/src/discovery/DiscoverArray.cpp",
     "    DriveMapField<DecodedLogicalDrive, &DecodedLogicalDrive::spares>(\"spare drives\"),", ""),
    ("drive-maps-unshown", "projects/STORAGEMOD/schema/src/array/DriveMapFields.h",
     "                AppendDriveMapBits(Common::Reuse::FieldOf<Get>(value), text);",
     "                (void)value;"),
    ("share-without-encrypted",
     "projects/STORAGEMOD/operations/src/reads/controller/PublishConfigurationSummary.cpp",
     "    Common::Reuse::FlagField<SummaryShare, &SummaryShare::encrypted>(\"encrypted\"),", ""),
    ("registered-children-only", "browser/src/views/StatusMessages.cpp",
     "        AppendBelow(below, **it, text, append);", "        (void)text;"),
    ("subtree-children-only", "projects/VELDMOD/core/src/SubtreeText.cpp",
     "        children.push_back(FieldTextsAt(view, **it, indent + \"  \", at));",
     "        children.push_back(indent.empty() ? FieldTextsAt(view, **it, indent + \"  \", at)"
     " : Common::Reuse::FieldTexts<5>{});"),
    ("subtree-without-associations", "projects/VELDMOD/core/src/SubtreeText.cpp",
     "            lines.push_back(line + \"\\n\");", "            (void)line;"),
    ("subtree-without-devices", "projects/VELDMOD/core/src/SubtreeText.cpp",
     "    texts[kDevicesText] = head;", ""),
    ("phys-names-unshown", "projects/STORAGEMOD/operations/src/discovery/DiscoverPhy.cpp",
     "                 out += it->first + \"\\n\";", "                 (void)out;"),
    ("missing-file-without-error", "projects/LIBKVTCOMMON/src/FilesBeneath.cpp",
     "    Common::Reuse::NumberField<BeneathFile, &BeneathFile::error>(\"error\"),", ""),
    ("visited-masters-unshown", "browser/src/DeviceManager.cpp",
     "                 (master != entries.masterIds->end() ? master->second : \"none\") + \"\\n\";",
     "                 ((void)master, std::string(\"none\\n\"));"),
    # command answer and held answer (one comparison serves both)
    ("answer-itself", "projects/COMMANDMOD/core/src/cache/CommandCache.cpp",
     "    Common::Reuse::Judge(*use, kAnswerFields, kept, fresh);",
     "    Common::Reuse::Judge(*use, kAnswerFields, kept, kept);"),
    ("answer-fresh", "projects/COMMANDMOD/core/src/cache/CommandCache.cpp",
     "    const HandedAnswer fresh{Capture(request, suppliedLength, suppliedSense, expected),",
     "    const HandedAnswer fresh{((void)request, (void)suppliedSense, (void)expected, kept.answer),"),
    ("answer-constant", "projects/COMMANDMOD/core/src/cache/CommandCache.cpp",
     "    Common::Reuse::Judge(*use, kAnswerFields, kept, fresh);",
     "    use->EndFresh(), (void)kept, (void)fresh;"),
    # drive read
    ("drive-read-itself", "projects/STORAGEMOD/operations/src/reads/ReadPhysicalDriveInfo.cpp",
     "                             static_cast<const Core::AttributeSource&>(device));",
     "                             last->after);"),
    ("drive-read-constant", "projects/STORAGEMOD/operations/src/reads/ReadPhysicalDriveInfo.cpp",
     "        Common::Reuse::Judge(*use, Core::kAttributeFields, last->after,",
     "        use->EndFresh(), (void)Core::kAttributeFields, (void)last->after, (void)("),
    # PHYs
    ("phys-itself", "projects/STORAGEMOD/operations/src/discovery/DiscoverPhy.cpp",
     "        Common::Reuse::Judge(*use, kPhysFields, keptTexts, Common::Reuse::Texts(kPhysFields, of));",
     "        Common::Reuse::Judge(*use, kPhysFields, keptTexts, keptTexts);"),
    # drive merge
    ("drive-merge-itself", "projects/STORAGEMOD/operations/src/discovery/DiscoverPhysicalDrive.cpp",
     "                             static_cast<const Core::AttributeSource&>(*drive));",
     "                             verified->merged);"),
    # logical-drive decoding
    ("decoding-itself", "projects/STORAGEMOD/operations/src/discovery/DiscoverArray.cpp",
     "        if (use) Common::Reuse::Judge(*use, kDecodingFields, *last, *now);",
     "        if (use) Common::Reuse::Judge(*use, kDecodingFields, *last, *last);"),
    ("decoding-constant", "projects/STORAGEMOD/operations/src/discovery/DiscoverArray.cpp",
     "        if (use) Common::Reuse::Judge(*use, kDecodingFields, *last, *now);",
     "        if (use) use->EndFresh();"),
    # held array: the type of an array held, the attributes of one found again
    ("held-type-itself", "projects/STORAGEMOD/operations/src/discovery/DiscoverArray.cpp",
     "    Common::Reuse::Judge(use, kHeldTypeFields, arrayType, fresh);",
     "    Common::Reuse::Judge(use, kHeldTypeFields, arrayType, arrayType), (void)fresh;"),
    ("held-type-fresh", "projects/STORAGEMOD/operations/src/discovery/DiscoverArray.cpp",
     "    const bool fresh = array.AttributeEquals(ATTR_NAME_TYPE, TypeKey(), ATTR_VALUE_TYPE_ARRAY);",
     "    const bool fresh = arrayType;"),
    ("held-attributes-itself", "projects/STORAGEMOD/operations/src/discovery/DiscoverArray.cpp",
     "        Common::Reuse::Judge(*use, kHeldAttributesFields, kept, holds);",
     "        Common::Reuse::Judge(*use, kHeldAttributesFields, kept, kept);"),
    # summary share
    ("summary-fresh",
     "projects/STORAGEMOD/operations/src/reads/controller/PublishConfigurationSummary.cpp",
     "[&] { return device.GetAttributeString(ATTR_NAME_UNIQUE_ID); }, share, read,",
     "[&] { return device.GetAttributeString(ATTR_NAME_UNIQUE_ID); }, share, [&] { return share; },"),
    # the comparison every Reused makes (summary share, task walk, association index)
    ("reused-itself", "projects/COMMON/src/ReuseFields.h",
     "    Judge(use, fields, kept, now);", "    Judge(use, fields, kept, kept);"),
    # pass memo
    ("pass-memo-itself", "projects/VELDMOD/core/src/TypeSnapshot.h",
     "                Common::Reuse::Judge(*use_, fields, *kept_, *made);",
     "                Common::Reuse::Judge(*use_, fields, *kept_, *kept_);"),
    ("pass-memo-constant", "projects/VELDMOD/core/src/TypeSnapshot.h",
     "                Common::Reuse::Judge(*use_, fields, *kept_, *made);",
     "                use_->EndFresh();"),
    # type walk
    ("type-walk-itself", "projects/VELDMOD/core/src/DeviceFinder.cpp",
     "    if (Common::Reuse::Judge(use, kTypeWalkFields, keptWalk, walked)) return kept;",
     "    if (Common::Reuse::Judge(use, kTypeWalkFields, keptWalk, keptWalk)) return kept;"),
    ("type-walk-fresh", "projects/VELDMOD/core/src/DeviceFinder.cpp",
     "    const WalkOf walked{FindTypeList(start, type), start.Get()};",
     "    const WalkOf walked = keptWalk;"),
    # controller read alone and console write note
    ("read-alone-itself", "projects/LIBKVTCOMMON/src/services/ControllerRereads.cpp",
     "        use, Core::kSubtreeFields, alone,",
     "        use, Core::kSubtreeFields, alone, alone); (void)("),
    ("read-alone-fresh", "projects/LIBKVTCOMMON/src/services/ControllerRereads.cpp",
     "    readInFull();", "    (void)readInFull;"),
    # controller reread
    ("reread-itself", "projects/LIBKVTCOMMON/src/services/ControllerRereads.cpp",
     "            use, Core::kSubtreeFields, keptTexts,",
     "            use, Core::kSubtreeFields, keptTexts, keptTexts); (void)("),
    # controller shown alone
    ("shown-alone-itself", "projects/LIBKVTSCL/src/dispatch/ShowDispatch.cpp",
     "                             Common::Reuse::FieldTexts<1>{full.GetString()});",
     "                             Common::Reuse::FieldTexts<1>{kept.GetString()});"),
    ("shown-alone-fresh", "projects/LIBKVTSCL/src/dispatch/ShowDispatch.cpp",
     "        KVTSCL_PRIVATE::RefreshTargetDevice(controller);", "        (void)controller;"),
    # page reply
    ("page-reply-itself", "projects/LIBKVTCLIENT/src/BrowserCommandDispatcher.cpp",
     "        Common::Reuse::Judge(use, kCachedReplyFields, *lookup.reply, fresh);",
     "        Common::Reuse::Judge(use, kCachedReplyFields, *lookup.reply, *lookup.reply);"),
    ("page-reply-fresh", "projects/LIBKVTCLIENT/src/BrowserCommandDispatcher.cpp",
     "        std::string fresh = build();",
     "        std::string fresh = *lookup.reply;"),
    # manufacturing record
    ("manufacturing-fresh", "browser/src/views/ControllerDetails.cpp",
     "        const Core::OperationReturn result = controller->PerformOperation(operation);",
     "        const Core::OperationReturn result = known->result;"),
    # visited device
    ("visited-itself", "browser/src/DeviceManager.cpp",
     "        Common::Reuse::Judge(*use, kVisitedEntriesFields, kept,",
     "        Common::Reuse::Judge(*use, kVisitedEntriesFields, kept, kept); (void)("),
    # registered subtree
    ("registered-itself", "browser/src/views/StatusMessages.cpp",
     "        Common::Reuse::Judge(*use, kRegisteredFields, entries,",
     "        Common::Reuse::Judge(*use, kRegisteredFields, entries, entries), (void)("),
        # drive text
    ("drive-text-itself", "projects/LIBKVTSCL/src/perform/KeptDriveTexts.cpp",
     "    Common::Reuse::Judge(use, kDriveTextFields, kept, out.substr(start));",
     "    Common::Reuse::Judge(use, kDriveTextFields, kept, kept);"),
    # association index
    ("association-fresh", "projects/LIBKVTSDL/src/DeviceDisplayNames.cpp",
     "[&] { return idOf(found); }, found, search,",
     "[&] { return idOf(found); }, found, [&] { return found; },"),
    # report device count
    ("count-itself", "projects/LIBKVTSDL/src/ReportRun.cpp",
     "    if (use) Common::Reuse::Judge(*use, kReportCountFields, kept, count);",
     "    if (use) Common::Reuse::Judge(*use, kReportCountFields, kept, kept);"),
    # task walk
    ("task-walk-fresh", "projects/LIBKVTCOMMON/src/services/RereadAfterWrite.cpp",
     "                    return walk.task;", "                    return kept->task;"),
    # missing file
    ("missing-file-fresh", "projects/LIBKVTCOMMON/src/FilesBeneath.cpp",
     "        BeneathFile fresh = ReadBeneath(folder, relativePath);",
     "        BeneathFile fresh = missing;"),
    # page tree interval and operation reach: the page's tree against a copy read afresh
    ("copy-itself", "browser/src/DeviceManager.cpp",
     "    Common::Reuse::Judge(use, Core::kSubtreeFields, kept, read->fresh);",
     "    Common::Reuse::Judge(use, Core::kSubtreeFields, kept, kept);"),
    ("copy-fresh", "browser/src/DeviceManager.cpp", "    if (copy) copy->Reenumerate(predicate);",
     "    (void)predicate;"),
    # excuses: a top-level device's fault, a controller's changes by itself, each its own device's
    ("top-level-fault-shared", "browser/src/DeviceManager.cpp",
     "made.byNode[node] = making.DoneOwn();", "made.byNode[node] = making.Done();"),
    ("by-itself-shared", "projects/COMMON/src/ReuseCheck.cpp",
     "Device& FindDevice(std::string_view path) {",
     "Device& FindDevice(std::string_view) { const std::string_view path;"),
    ("shown-alone-unkeyed", "projects/LIBKVTSCL/src/dispatch/ShowDispatch.cpp",
     "[&] { return KVTCOMMON::ControllerNodePath(*entry.first); });",
     "[&] { return std::string(); });"),
]


def run(command, **kwargs):
    return subprocess.run(command, cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, **kwargs)


def table_run(program, blindings=()):
    """The table test's output and exit code, with the blindings (kind, field, how) asked for."""
    env = dict(os.environ, KVT_TEST_DIR=os.path.join(ROOT, "projects/LIBKVTSCL/tests"))
    env.pop("KVT_VERIFY_REUSE", None)
    if blindings:
        env["KVT_REUSE_BLIND"] = ";".join("/".join(b) for b in blindings)
    ran = run([program, "--gtest_filter=" + TABLE], env=env)
    return ran.stdout, ran.returncode


def field_runs(fields, share):
    """The runs of blindings by field: each a list of (kind, field, how), a field of each kind."""
    widest = max(len(names) for names in fields.values())
    if share:
        # CI's share, a run for each way of blinding: each kind's first field dropped, its middle
        # one compared alike, its last one rendered alike.
        picks = {"dropped": lambda n: 0, "never-differs": lambda n: n // 2,
                 "rendered-alike": lambda n: n - 1}
        return [[(kind, names[picks[how](len(names))], how) for kind, names in fields.items()]
                for how in HOWS]
    return [[(kind, names[i], how) for kind, names in fields.items() if i < len(names)]
            for how in HOWS for i in range(widest)]


def blind_fields(program, names, share, jobs):
    """Runs the blindings by field; the blindings not caught."""
    if not os.access(program, os.X_OK):
        print(f"no test program at {program} (bash scripts/build.sh asan --target "
              "kvt_libkvtscl_tests)")
        return ["(no program)"], 0
    output, code = table_run(program)
    fields = {}
    for kind, listed in re.findall(r"^\[fields ([^:\]]+): ([^\]]*)\]$", output, re.M):
        fields[kind] = listed.split("|")
    if code != 0 or not fields:
        print("the table fails without blindings:\n" + output[-3000:])
        return ["(unblinded run)"], 0
    if names:
        fields = {kind: listed for kind, listed in fields.items() if kind in names}
    runs = field_runs(fields, share)

    def one(blindings):
        out, status = table_run(program, blindings)
        failed = set(re.findall(r"\[field ([^\]]+)\]", out))
        return [(b, status != 0 and f"{b[0]}/{b[1]}" in failed) for b in blindings]

    missed = []
    count = 0
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for results in pool.map(one, runs):
            for (kind, field, how), caught in results:
                count += 1
                print(f"{kind}/{field} {how}: {'caught' if caught else 'NOT CAUGHT'}", flush=True)
                if not caught:
                    missed.append(f"{kind}/{field} {how}")
    return missed, count


def blind_whole(names, jobs):
    """Runs the blindings of whole checks in the source; the blindings not caught."""
    chosen = [b for b in BLINDINGS if not names or b[0] in names]
    env = dict(os.environ, KVT_TEST_DIR=os.path.join(ROOT, "projects/LIBKVTSCL/tests"))
    env.pop("KVT_VERIFY_REUSE", None)
    test = [PROGRAM, "--gtest_filter=ReuseKindsOverHttp.*"]
    missed = []
    for name, path, line, blinded in chosen:
        full = os.path.join(ROOT, path)
        with open(full) as f:
            original = f.read()
        if original.count(line) != 1:
            print(f"{name}: the line is not once in {path}")
            missed.append(name)
            continue
        try:
            with open(full, "w") as f:
                f.write(original.replace(line, blinded))
            built = run(["bash", "scripts/build.sh", "asan", "--target", "kvt_libkvtscl_tests",
                         "-j", str(jobs)])
            if built.returncode != 0:
                print(f"{name}: does not build\n{built.stdout[-2000:]}")
                missed.append(name)
                continue
            ran = run(test, env=env)
            failed = [l for l in ran.stdout.splitlines() if l.startswith("[  FAILED  ] Reuse")]
            caught = ran.returncode != 0
            print(f"{name}: {'caught' if caught else 'NOT CAUGHT'}"
                  + (f" ({failed[0][13:].split(' (')[0]})" if failed else ""), flush=True)
            if not caught:
                missed.append(name)
        finally:
            with open(full, "w") as f:
                f.write(original)
    if chosen:
        run(["bash", "scripts/build.sh", "asan", "--target", "kvt_libkvtscl_tests", "-j",
             str(jobs)])
    return missed, len(chosen)


def main(argv):
    jobs = 2
    names = []
    fields = whole = share = False
    program = PROGRAM
    args = iter(argv)
    for arg in args:
        if arg == "-j":
            jobs = int(next(args))
        elif arg == "--program":
            program = next(args)
        elif arg == "--fields":
            fields = True
        elif arg == "--whole":
            whole = True
        elif arg == "--share":
            fields = share = True
        else:
            names.append(arg)
    if not fields and not whole:
        fields = whole = True
    missed = []
    for label, chosen, blind in (
            ("by field", fields, lambda: blind_fields(program, names, share, jobs)),
            ("whole", whole, lambda: blind_whole(names, jobs))):
        if not chosen:
            continue
        started = time.monotonic()
        lost, count = blind()
        missed += lost
        print(f"{label}: {count - len(lost)} of {count} blindings caught in "
              f"{time.monotonic() - started:.0f} s", flush=True)
    for name in missed:
        print(f"not caught: {name}")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
