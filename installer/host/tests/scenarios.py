#!/usr/bin/env python3
"""Host runs of the installer plug-in: each scenario runs corvinst-host on (a variant of) the
sample package (as the build makes it, its MSI built from installer/sample/tables) and the sample
machine in installer/sample, and compares what the run leaves (the host's report, the setup logs,
the machine's journal, the MSI's Property table as msiinfo exports it) with the files in
golden/<scenario>/. The work folder, the package folder's Windows path and the verbose log's line
numbers are masked. KVT_UPDATE_GOLDEN=1 rewrites the golden files instead.

    scenarios.py --host FILE --plugin FILE --package DIR --msiinfo FILE --work DIR SCENARIO
"""

import argparse
import difflib
import json
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.normpath(os.path.join(HERE, "..", "..", "sample"))
GOLDEN = os.path.join(HERE, "golden")
LOGS = os.path.join("machine", "drives", "C", "zktsystem", "log")


class Run:
    def __init__(self, args, scenario):
        self.args = args
        self.root = os.path.join(os.path.abspath(args.work), scenario)
        self.scenario = scenario
        self.failures = []
        shutil.rmtree(self.root, ignore_errors=True)
        os.makedirs(self.root)

    def inputs(self, name="input"):
        """A copy of the sample to vary: (package folder, machine folder)."""
        base = os.path.join(self.root, name)
        shutil.copytree(self.args.package, os.path.join(base, "package"))
        shutil.copytree(os.path.join(SAMPLE, "machine"), os.path.join(base, "machine"))
        return os.path.join(base, "package"), os.path.join(base, "machine")

    def host(self, package, machine, *extra, work="work", status=0):
        """Runs the host, which should end with `status`; answers its work folder and its
        report."""
        folder = os.path.join(self.root, work)
        command = [self.args.host, "--package", package, "--machine", machine, "--work", folder,
                   "--plugin", self.args.plugin, *extra]
        done = subprocess.run(command, capture_output=True, timeout=120)
        if done.returncode != status:
            sys.stderr.buffer.write(done.stderr)
            self.fail(f"{' '.join(command)} ended with {done.returncode}, not {status}")
        return folder, done.stdout.decode("utf-8")

    def mask(self, text, work):
        windows = "Z:" + work.replace("/", "\\")
        text = text.replace(windows + "\\package", "<dir>").replace(windows, "<work>")
        text = text.replace(work, "<work>")
        return re.sub(r"(\]::[a-z]+)\[\d+\]", r"\1[N]", text)

    def read(self, path):
        """A file of the run as text (logs are in code page 1252, kept byte for byte)."""
        if not os.path.exists(path):
            return "(missing)\n"
        with open(path, "rb") as stream:
            return stream.read().decode("latin-1")

    def expect(self, name, text):
        path = os.path.join(GOLDEN, self.scenario, name)
        if os.environ.get("KVT_UPDATE_GOLDEN") == "1":
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as stream:
                stream.write(text.encode("latin-1", errors="replace"))
            return
        expected = self.read(path)
        if expected != text:
            diff = difflib.unified_diff(expected.splitlines(True), text.splitlines(True),
                                        f"golden/{self.scenario}/{name}", "this run")
            sys.stdout.write("".join(diff))
            self.fail(f"{name} differs from golden/{self.scenario}/{name} "
                      "(KVT_UPDATE_GOLDEN=1 rewrites it)")

    def expect_run(self, work, report, prefix="", files=("zktsetup.log", "zktsetup.verbose.log")):
        """The report, the logs and the journal of a host run against the golden files."""
        self.expect(prefix + "report.txt", self.mask(report.encode("utf-8").decode("latin-1"), work))
        for log in files:
            self.expect(prefix + log, self.mask(self.read(os.path.join(work, LOGS, log)), work))
        journal = os.path.join(work, "machine", "journal.txt")
        self.expect(prefix + "journal.txt",
                    self.mask(self.read(journal), work) if os.path.exists(journal) else "")

    def msi_properties(self, msi):
        """The MSI's Property table as msiinfo exports it."""
        done = subprocess.run([self.args.msiinfo, "export", msi, "Property"], capture_output=True,
                              timeout=60)
        if done.returncode != 0:
            self.fail(f"msiinfo cannot export the Property table of {msi}")
        return done.stdout.decode("utf-8").replace("\r\n", "\n")

    def fail(self, why):
        self.failures.append(why)


def exports(run):
    """The plug-in exports the three functions of its interface and nothing else."""
    done = subprocess.run(["nm", "-D", "--defined-only", run.args.plugin], capture_output=True,
                          text=True, check=True)
    names = sorted(line.split()[-1] for line in done.stdout.splitlines() if line.strip())
    if names != ["GetInterfaceVersion", "GetProperty", "Install"]:
        run.fail(f"the plug-in exports {names}")


def sample(run):
    """The sample as it is, with the verbose log."""
    package, machine = run.inputs()
    work, report = run.host(package, machine, "/verbose_log")
    run.expect_run(work, report)


def no_descriptor(run):
    """A package without descriptor and MSI: the interface version still, the properties fail."""
    package, machine = run.inputs()
    for name in os.listdir(package):
        if name.lower().startswith("cp"):
            os.remove(os.path.join(package, name))
    work, report = run.host(package, machine, "/verbose_log", "/NO_OVERWRITE")
    run.expect_run(work, report)


def install(run):
    """The sample installed: the MSI's Property table gets CPNUM, the installer runs with the
    plug-in's properties, places the package's key file and answers 3010 with SUCCESS=TRUE (2, a
    reboot); the status file is read and gone. A second run on the machine the first one left
    sees the new version."""
    package, machine = run.inputs()
    work, report = run.host(package, machine, "/verbose_log", "--install")
    run.expect_run(work, report)
    run.expect("Property.idt", run.msi_properties(os.path.join(work, "package", "cp012345.msi")))
    if os.path.exists(os.path.join(work, "package", "report.file")):
        run.fail("report.file is still there")
    again, report = run.host(package, os.path.join(work, "machine"), work="again")
    run.expect("again-report.txt", run.mask(report, again))


def refused(run):
    """On an OS build the package does not support (state 7) the host does not install, and
    says so with a status of its own; asked to ignore the state, it installs."""
    package, machine = run.inputs()
    path = os.path.join(machine, "machine.json")
    with open(path, encoding="utf-8") as stream:
        document = json.load(stream)
    document["os"]["build"] = 14393
    with open(path, "w", encoding="utf-8") as stream:
        json.dump(document, stream, indent=2)
    work, report = run.host(package, machine, "--install", status=4)
    run.expect_run(work, report, files=("zktsetup.log",))
    anyway, report = run.host(package, machine, "--install", "--ignore-install-state",
                              work="anyway")
    run.expect("anyway-report.txt", run.mask(report, anyway))


def broken_msi(run):
    """A package whose MSI is cut short: the plug-in says in its logs that it is no database and
    answers the install as without an MSI; the host ends with the failed install's status."""
    package, machine = run.inputs()
    msi = os.path.join(package, "cp012345.msi")
    with open(msi, "rb") as stream:
        data = stream.read()
    with open(msi, "wb") as stream:
        stream.write(data[:len(data) // 2])
    work, report = run.host(package, machine, "/verbose_log", "--install", status=3)
    run.expect_run(work, report)


def missing_folder(run):
    """A package or machine folder that is not there: a usage error that names the folder."""
    package, machine = run.inputs()
    for option, args in (("--package", (os.path.join(run.root, "nowhere"), machine)),
                         ("--machine", (package, os.path.join(run.root, "nowhere")))):
        command = [run.args.host, "--package", args[0], "--machine", args[1], "--work",
                   os.path.join(run.root, "work"), "--plugin", run.args.plugin]
        done = subprocess.run(command, capture_output=True, timeout=120)
        said = done.stderr.decode("utf-8").splitlines()
        expected = f"corvinst-host: {option} names no folder: {os.path.join(run.root, 'nowhere')}"
        if done.returncode != 2 or said[:1] != [expected]:
            run.fail(f"{option} to a missing folder: status {done.returncode}, said {said[:1]}")


def usage(run):
    """--help or -h, alone or among other arguments, prints the usage on the standard output and
    ends with 0; an argument it does not know is still a usage error (2), its usage on the error
    output."""
    for args in (["--help"], ["-h"], ["--package", run.root, "--help", "--bogus"]):
        done = subprocess.run([run.args.host, *args], capture_output=True, timeout=60)
        said = done.stdout.decode("utf-8")
        if done.returncode != 0 or not said.startswith("usage: corvinst-host --package DIR") or \
                done.stderr:
            run.fail(f"{' '.join(args)}: status {done.returncode}, said {said!r}, "
                     f"error output {done.stderr!r}")
    done = subprocess.run([run.args.host, "--bogus"], capture_output=True, timeout=60)
    said = done.stderr.decode("utf-8").splitlines()
    if done.returncode != 2 or said[:1] != ["corvinst-host: unknown argument --bogus"] or \
            not said[1:2] or not said[1].startswith("usage: ") or done.stdout:
        run.fail(f"--bogus: status {done.returncode}, said {said}")


SCENARIOS = {f.__name__: f for f in (exports, sample, no_descriptor, install, refused, broken_msi,
                                     missing_folder, usage)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", required=True)
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--package", required=True, help="the sample package, as built")
    parser.add_argument("--msiinfo", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()
    run = Run(args, args.scenario)
    SCENARIOS[args.scenario](run)
    for why in run.failures:
        print(f"FAILED: {why}", file=sys.stderr)
    return 1 if run.failures else 0


if __name__ == "__main__":
    sys.exit(main())
