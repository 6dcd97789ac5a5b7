#!/usr/bin/env python3
"""Blinds the verify mode's check of each kind of reuse, one line at a time, and sees the kinds'
table test fail: for each blinding (the kept value judged against itself, the kept value taken for
the fresh one, the comparison made constant) it edits the line in the working tree, builds the
console's tests in the asan build, runs ReuseKindsOverHttp and puts the line back. A blinding the
test does not catch is a check that proves nothing; the script says which and exits 1.

    python3 scripts/blind-reuse-checks.py [-j N] [NAME ...]   (names: a blinding's first word)

Not run by CI: each blinding rebuilds the test program (about a minute)."""

import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# (name, file, the line as it is, the line blinded)
BLINDINGS = [
    # command answer and held answer (one comparison serves both)
    ("answer-itself", "projects/COMMANDMOD/core/src/cache/CommandCache.cpp",
     "SameAnswer(kept, fresh, suppliedLength), [&] { return AnswerText(kept, suppliedLength); },",
     "SameAnswer(kept, kept, suppliedLength), [&] { return AnswerText(kept, suppliedLength); },"),
    ("answer-fresh", "projects/COMMANDMOD/core/src/cache/CommandCache.cpp",
     "const Answer fresh = Capture(request, suppliedLength, suppliedSense, expected);",
     "const Answer fresh = kept; (void)request, (void)suppliedSense, (void)expected;"),
    ("answer-constant", "projects/COMMANDMOD/core/src/cache/CommandCache.cpp",
     "SameAnswer(kept, fresh, suppliedLength), [&] { return AnswerText(kept, suppliedLength); },",
     "((void)SameAnswer(kept, fresh, suppliedLength), true),"
     " [&] { return AnswerText(kept, suppliedLength); },"),
    # drive read
    ("drive-read-itself", "projects/STORAGEMOD/operations/src/reads/ReadPhysicalDriveInfo.cpp",
     "SameAttributes(last->after, device), [&] { return AttributesText(last->after); },",
     "SameAttributes(last->after, last->after), [&] { return AttributesText(last->after); },"),
    ("drive-read-fresh", "projects/STORAGEMOD/operations/src/reads/ReadPhysicalDriveInfo.cpp",
     "[&] { return AttributesText(device); });",
     "[&] { return AttributesText(last->after); });"),
    ("drive-read-constant", "projects/STORAGEMOD/operations/src/reads/ReadPhysicalDriveInfo.cpp",
     "SameAttributes(last->after, device), [&] { return AttributesText(last->after); },",
     "true, [&] { return AttributesText(last->after); },"),
    # PHYs
    ("phys-itself", "projects/STORAGEMOD/operations/src/discovery/DiscoverPhy.cpp",
     "if (use) use->Judge(keptText, PhysText(device, last->phys));",
     "if (use) use->Judge(keptText, keptText);"),
    ("phys-constant", "projects/STORAGEMOD/operations/src/discovery/DiscoverPhy.cpp",
     "if (use) use->Judge(keptText, PhysText(device, last->phys));",
     "if (use) use->Judge(\"\", \"\");"),
    # drive merge
    ("drive-merge-itself", "projects/STORAGEMOD/operations/src/discovery/DiscoverPhysicalDrive.cpp",
     "SameAttributes(verified->merged, *drive),",
     "SameAttributes(verified->merged, verified->merged),"),
    ("drive-merge-fresh", "projects/STORAGEMOD/operations/src/discovery/DiscoverPhysicalDrive.cpp",
     "[&] { return AttributesText(*drive); });",
     "[&] { return AttributesText(verified->merged); });"),
    ("drive-merge-constant",
     "projects/STORAGEMOD/operations/src/discovery/DiscoverPhysicalDrive.cpp",
     "SameAttributes(verified->merged, *drive),", "true,"),
    # logical-drive decoding
    ("decoding-itself", "projects/STORAGEMOD/operations/src/discovery/DiscoverArray.cpp",
     "if (use) use->Judge(DecodingText(*last), DecodingText(*now));",
     "if (use) use->Judge(DecodingText(*last), DecodingText(*last));"),
    ("decoding-constant", "projects/STORAGEMOD/operations/src/discovery/DiscoverArray.cpp",
     "if (use) use->Judge(DecodingText(*last), DecodingText(*now));",
     "if (use) use->Judge(DecodingText(*last).substr(0, 0), DecodingText(*now).substr(0, 0));"),
    # held array: the type of an array held, the attributes of one found again
    ("held-type-itself", "projects/STORAGEMOD/operations/src/discovery/DiscoverArray.cpp",
     "arrayType == fresh, [&] { return HeldTypeText(arrayType); },",
     "arrayType == std::as_const(arrayType), [&] { return HeldTypeText(arrayType); },"),
    ("held-type-fresh", "projects/STORAGEMOD/operations/src/discovery/DiscoverArray.cpp",
     "const bool fresh = array.AttributeEquals(ATTR_NAME_TYPE, TypeKey(), ATTR_VALUE_TYPE_ARRAY);",
     "const bool fresh = arrayType;"),
    ("held-type-constant", "projects/STORAGEMOD/operations/src/discovery/DiscoverArray.cpp",
     "arrayType == fresh, [&] { return HeldTypeText(arrayType); },",
     "true, [&] { return HeldTypeText(arrayType); },"),
    ("held-attributes-itself", "projects/STORAGEMOD/operations/src/discovery/DiscoverArray.cpp",
     "kept == holds, [&] { return std::string(kept ? \"held\" : \"differ\"); },",
     "kept == std::as_const(kept), [&] { return std::string(kept ? \"held\" : \"differ\"); },"),
    ("held-attributes-constant", "projects/STORAGEMOD/operations/src/discovery/DiscoverArray.cpp",
     "kept == holds, [&] { return std::string(kept ? \"held\" : \"differ\"); },",
     "true, [&] { return std::string(kept ? \"held\" : \"differ\"); },"),
    # summary share
    ("summary-fresh",
     "projects/STORAGEMOD/operations/src/reads/controller/PublishConfigurationSummary.cpp",
     "[&] { return device.GetAttributeString(ATTR_NAME_UNIQUE_ID); }, share, read,",
     "[&] { return device.GetAttributeString(ATTR_NAME_UNIQUE_ID); }, share, [&] { return share; },"),
    # the comparison every Reused makes (summary share, task walk, association index,
    # manufacturing record)
    ("reused-itself", "projects/COMMON/src/ReuseCheck.h",
     "kept == now, [&] { return render(kept); }, [&] { return render(now); });",
     "kept == kept, [&] { return render(kept); }, [&] { return render(kept); });"),
    ("reused-rendered-itself", "projects/COMMON/src/ReuseCheck.h",
     "use.Judge(render(kept), render(now));", "use.Judge(render(kept), render(kept));"),
    # pass memo
    ("pass-memo-itself", "projects/VELDMOD/core/src/TypeSnapshot.h",
     "use_->Judge(text(*kept_), text(*made));", "use_->Judge(text(*kept_), text(*kept_));"),
    ("pass-memo-constant", "projects/VELDMOD/core/src/TypeSnapshot.h",
     "use_->Judge(text(*kept_), text(*made));",
     "use_->Judge(text(*kept_).substr(0, 0), text(*made).substr(0, 0));"),
    # type walk
    ("type-walk-itself", "projects/VELDMOD/core/src/DeviceFinder.cpp",
     "const bool same = Reached(*kept, *start) == Reached(*walked, *start);",
     "const bool same = Reached(*kept, *start) == Reached(*kept, *start);"),
    ("type-walk-fresh", "projects/VELDMOD/core/src/DeviceFinder.cpp",
     "std::shared_ptr<const List> walked = FindTypeList(start, type);",
     "std::shared_ptr<const List> walked = kept;"),
    # controller read alone and console write note
    ("read-alone-itself", "projects/LIBKVTCOMMON/src/services/ControllerRereads.cpp",
     "use.Judge(alone, Core::SubtreeTextEvaluatedAs(controller, evaluated));",
     "use.Judge(alone, alone); (void)evaluated;"),
    ("read-alone-fresh", "projects/LIBKVTCOMMON/src/services/ControllerRereads.cpp",
     "    readInFull();", "    (void)readInFull;"),
    # controller reread
    ("reread-itself", "projects/LIBKVTCOMMON/src/services/ControllerRereads.cpp",
     "use.Judge(keptText, Core::SubtreeTextEvaluatedAs(controller, evaluated));",
     "use.Judge(keptText, keptText); (void)evaluated;"),
    # controller shown alone
    ("shown-alone-itself", "projects/LIBKVTSCL/src/dispatch/ShowDispatch.cpp",
     "use.Judge(kept.GetString(), full.GetString());",
     "use.Judge(kept.GetString(), kept.GetString());"),
    ("shown-alone-fresh", "projects/LIBKVTSCL/src/dispatch/ShowDispatch.cpp",
     "        KVTSCL_PRIVATE::RefreshTargetDevice(controller);", "        (void)controller;"),
    # page reply
    ("page-reply-itself", "projects/LIBKVTCLIENT/src/BrowserCommandDispatcher.cpp",
     "*lookup.reply == fresh, [&] { return CachedReplyLines(*lookup.reply); },",
     "*lookup.reply == *lookup.reply, [&] { return CachedReplyLines(*lookup.reply); },"),
    ("page-reply-fresh", "projects/LIBKVTCLIENT/src/BrowserCommandDispatcher.cpp",
     "std::string fresh = build();\n        use.Judge(",
     "std::string fresh = *lookup.reply;\n        use.Judge("),
    # manufacturing record
    ("manufacturing-fresh", "browser/src/views/ControllerDetails.cpp",
     "[&] { return controller->PerformOperation(operation); }, ManufacturingText,",
     "[&] { return known->result; }, ManufacturingText,"),
    # visited device
    ("visited-itself", "browser/src/DeviceManager.cpp",
     "if (use) use->Judge(kept, entriesOf(id));", "if (use) use->Judge(kept, kept);"),
    # registered subtree
    ("registered-itself", "browser/src/views/StatusMessages.cpp",
     "use->Judge(entries, fresh);", "use->Judge(entries, entries);"),
    # drive text
    ("drive-text-itself", "projects/LIBKVTSCL/src/perform/KeptDriveTexts.cpp",
     "use.Judge(kept, std::string_view(out).substr(start));", "use.Judge(kept, kept);"),
    # association index
    ("association-fresh", "projects/LIBKVTSDL/src/DeviceDisplayNames.cpp",
     "[&] { return idOf(found); }, found, search,",
     "[&] { return idOf(found); }, found, [&] { return found; },"),
    # report device count
    ("count-itself", "projects/LIBKVTSDL/src/ReportRun.cpp",
     "if (use) use->Judge(std::to_string(countMemo_.count), std::to_string(count));",
     "if (use) use->Judge(std::to_string(countMemo_.count), std::to_string(countMemo_.count));"),
    # task walk
    ("task-walk-fresh", "projects/LIBKVTCOMMON/src/services/RereadAfterWrite.cpp",
     "                    return walk.task;", "                    return kept->task;"),
    # missing file
    ("missing-file-fresh", "projects/LIBKVTCOMMON/src/FilesBeneath.cpp",
     "BeneathFile fresh = ReadBeneath(folder, relativePath);\n        use.Judge(",
     "BeneathFile fresh;\n        fresh.kind = missing;\n        use.Judge("),
    # page tree interval and operation reach: the page's tree against a copy read afresh
    ("copy-itself", "browser/src/DeviceManager.cpp", "    use.Judge(kept, read->fresh);",
     "    use.Judge(kept, kept);"),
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


def main(argv):
    jobs = "4"
    names = []
    args = iter(argv)
    for arg in args:
        if arg == "-j":
            jobs = next(args)
        else:
            names.append(arg)
    chosen = [b for b in BLINDINGS if not names or b[0] in names]
    env = dict(os.environ, KVT_TEST_DIR=os.path.join(ROOT, "projects/LIBKVTSCL/tests"))
    test = [os.path.join(ROOT, "build/asan/bin/kvt_libkvtscl_tests"),
            "--gtest_filter=ReuseKindsOverHttp.*"]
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
                         "-j", jobs])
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
    run(["bash", "scripts/build.sh", "asan", "--target", "kvt_libkvtscl_tests", "-j", jobs])
    print(f"{len(chosen) - len(missed)} of {len(chosen)} blindings caught")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
