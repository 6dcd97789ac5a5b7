#!/usr/bin/env python3
"""Keep-alive round trips of kvt's web server beside nginx serving the same bytes.

Starts `kvt -ui headless` (build/release/bin/kvt, or each --kvt) on a simulated machine of 200
drives on one controller, reads two replies from it (the shortest device listing that lists any,
and the controller's details, warm: asked once before), and writes their bodies as files into a
temporary folder that nginx (Debian's package: apt-get install nginx-light) serves on a free
loopback port. Every kvt given must answer the same bytes. Then the same client (wrk, one thread
over one kept-alive connection, each request sent when the last reply has arrived) drives kvt and
nginx with the same request bytes, in alternating rounds. The servers run on the cores of
--cores, the client on --client-core. nginx and kvt are stopped by their pid at the end.

For each request it prints every round's round trips per second and the server's CPU time per
request (all its threads), and the median of the rounds' ratios kvt / nginx of the round-trip
time and of the CPU per request. A ratio is taken between neighbouring rounds, so the figures
stay comparable on a loaded machine; two builds (--kvt before=... --kvt after=...) compare in
one run.

    python3 bench/compare-with-nginx.py [--kvt [LABEL=]build/release/bin/kvt ...] [--rounds 5]
        [--seconds 2] [--cores 2,3] [--client-core 4] [--only listing|details]
"""

import argparse
import http.client
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MACHINE = os.path.join(ROOT, "sim", "tests", "configs", "xform-big.json")

NGINX_CONF = """\
daemon off;
master_process off;
worker_processes 1;
pid {folder}/nginx.pid;
error_log {folder}/error.log warn;
events {{ worker_connections 64; }}
http {{
    access_log off;
    server_tokens off;
    etag off;
    keepalive_requests 100000000;
    keepalive_timeout 60s;
    client_body_temp_path {folder}/body;
    proxy_temp_path {folder}/proxy;
    fastcgi_temp_path {folder}/fastcgi;
    uwsgi_temp_path {folder}/uwsgi;
    scgi_temp_path {folder}/scgi;
    types {{ application/json json; }}
    server {{
        listen 127.0.0.1:{port};
        root {folder}/www;
        location / {{
            # The headers kvt gives a command reply besides its own, so the heads weigh alike.
            add_header Cache-Control no-store;
            add_header Expires "Thu, 01 Jan 1970 00:00:00 GMT";
            add_header Referrer-Policy no-referrer;
            add_header X-Content-Type-Options nosniff;
        }}
    }}
}}
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, seconds=10):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


def stop_process(process, sig):
    """Stops the process by its pid: sig first, SIGKILL when it has not ended 10 s later."""
    if process.poll() is None:
        os.kill(process.pid, sig)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            os.kill(process.pid, signal.SIGKILL)
            process.wait()


def cpu_seconds(pid):
    """CPU time of the process so far, every thread's, also of threads that have ended."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / float(os.sysconf("SC_CLK_TCK"))


class Kvt:
    def __init__(self, program, cores, folder):
        os.makedirs(folder, exist_ok=True)
        self.url_file = os.path.join(folder, "url")
        # A copied build finds its libkvt.so beside it.
        lib = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(program))), "lib")
        env = dict(os.environ, KVT_PLATFORM="sim:" + MACHINE,
                   LD_LIBRARY_PATH=lib + os.pathsep + os.environ.get("LD_LIBRARY_PATH", ""))
        self.process = subprocess.Popen(
            ["taskset", "-c", cores, program, "-ui", "headless", "-urlfile", self.url_file,
             "-nosession"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        url = ""
        for _ in range(1200):
            if os.path.exists(self.url_file):
                with open(self.url_file) as f:
                    url = f.readline().strip()
                if url:
                    break
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        m = re.match(r"http://([^/]+):(\d+)/.*#t=(.+)$", url)
        if not m:
            self.stop()
            sys.exit("kvt gave no start URL")
        self.host = "%s:%s" % (m.group(1), m.group(2))
        self.port = int(m.group(2))
        self.token = m.group(3)
        self.pid = self.process.pid

    def get(self, path):
        """Status, headers and body of one GET, as the benchmark's client sends it."""
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        c.request("GET", path, headers={"Host": self.host, "X-KVT-Token": self.token})
        r = c.getresponse()
        body = r.read()
        c.close()
        return r.status, r.getheaders(), body

    def stop(self):
        stop_process(self.process, signal.SIGTERM)


class Nginx:
    def __init__(self, cores, folder):
        self.port = free_port()
        conf = os.path.join(folder, "nginx.conf")
        with open(conf, "w") as f:
            f.write(NGINX_CONF.format(folder=folder, port=self.port))
        program = shutil.which("nginx") or "/usr/sbin/nginx"
        self.process = subprocess.Popen(
            ["taskset", "-c", cores, program, "-p", folder, "-c", conf, "-e",
             os.path.join(folder, "error.log")],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.pid = self.process.pid
        if not wait_for_port(self.port):
            self.stop()
            sys.exit("nginx did not start: see %s/error.log" % folder)

    def stop(self):
        stop_process(self.process, signal.SIGQUIT)


def query(items):
    return "&".join("PV%d=%s" % (i, urllib.parse.quote(v, safe="")) for i, v in enumerate(items))


def results(body):
    import json
    return json.loads(body.decode("utf-8")).get("RequestResult") or []


def run_wrk(client_core, port, host, token, path, seconds):
    """Round trips per second of one connection, and the number of requests."""
    out = subprocess.run(
        ["taskset", "-c", client_core, "wrk", "-t1", "-c1", "-d%ss" % seconds, "--timeout", "10s",
         "-H", "Host: " + host, "-H", "X-KVT-Token: " + token,
         "http://127.0.0.1:%d%s" % (port, path)],
        check=True, capture_output=True, text=True).stdout
    requests = int(re.search(r"(\d+) requests in", out).group(1))
    errors = re.search(r"Non-2xx or 3xx responses: (\d+)|Socket errors", out)
    if errors:
        sys.exit("wrk saw failed requests:\n" + out)
    return requests


def measure(server_pid, client_core, port, host, token, path, seconds):
    before_cpu = cpu_seconds(server_pid)
    start = time.monotonic()
    requests = run_wrk(client_core, port, host, token, path, seconds)
    wall = time.monotonic() - start
    cpu = cpu_seconds(server_pid) - before_cpu
    return requests / float(seconds), cpu / requests * 1e6, wall


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--kvt", action="append",
                        help="a kvt program, or LABEL=PROGRAM; given more than once, each is "
                        "measured in every round beside nginx (default build/release/bin/kvt)")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=int, default=2)
    parser.add_argument("--cores", default="2,3", help="the two cores both servers run on")
    parser.add_argument("--client-core", default="4")
    parser.add_argument("--only", choices=["listing", "details"])
    args = parser.parse_args()
    programs = []
    for given in args.kvt or [os.path.join(ROOT, "build", "release", "bin", "kvt")]:
        label, _, program = given.rpartition("=")
        programs.append((label or "kvt", program))
    for tool in ("wrk", "taskset"):
        if shutil.which(tool) is None:
            sys.exit("%s is missing (apt-get install wrk util-linux)" % tool)
    if shutil.which("nginx") is None and not os.path.exists("/usr/sbin/nginx"):
        sys.exit("nginx is missing (apt-get install nginx-light)")

    folder = tempfile.mkdtemp(prefix="kvt-nginx-")
    www = os.path.join(folder, "www")
    os.mkdir(www)
    kvts = []
    nginx = None
    try:
        for label, program in programs:
            kvts.append((label, Kvt(program, args.cores, os.path.join(folder, label))))
        kvt = kvts[0][1]
        status, _, body = kvt.get("/EnumerateAvailableDeviceTypes.json")
        types = results(body)
        listing = controller = None
        for t in types:
            status, _, body = kvt.get("/EnumerateDevices.json?" + query([t]))
            ids = results(body)
            if ids and (listing is None or len(body) < len(listing[1])):
                listing = ("/EnumerateDevices.json?" + query([t]), body)
            if controller is None and "Controller" in t and ids:
                controller = ids[0]
        if controller is None or listing is None:
            sys.exit("no controller listed: %r" % types)
        details_path = "/GetDeviceDetails.json?" + query([controller, "3"])
        cases = []
        for name, path in (("listing", listing[0]), ("details", details_path)):
            if args.only and args.only != name:
                continue
            body = None
            for label, k in kvts:
                k.get(path)  # the first asks the devices; every later one is warm
                status, _, reply = k.get(path)
                if status != 200:
                    sys.exit("%s answered %d to %s" % (label, status, path))
                if body is not None and reply != body:
                    sys.exit("%s answers other bytes than %s to %s" % (label, kvts[0][0], path))
                body = reply
            file_name = path[1:].split("?")[0]
            with open(os.path.join(www, file_name), "wb") as f:
                f.write(body)
            cases.append((name, path, body))

        nginx = Nginx(args.cores, folder)
        for name, path, body in cases:
            c = http.client.HTTPConnection("127.0.0.1", nginx.port, timeout=10)
            c.request("GET", path)
            reply = c.getresponse().read()
            c.close()
            if reply != body:
                sys.exit("nginx does not serve kvt's bytes for " + path)

        print("%s, nginx pid %d, servers on cores %s, wrk on core %s" %
              (", ".join("%s pid %d" % (label, k.pid) for label, k in kvts), nginx.pid,
               args.cores, args.client_core))
        for name, path, body in cases:
            print("\n%s: %s, %d bytes" % (name, path.split("?")[0], len(body)))
            # One round of each first: all warm.
            for label, k in kvts:
                measure(k.pid, args.client_core, k.port, k.host, k.token, path, 1)
            measure(nginx.pid, args.client_core, nginx.port, kvt.host, kvt.token, path, 1)
            time_ratios = {label: [] for label, _ in kvts}
            cpu_ratios = {label: [] for label, _ in kvts}
            for round_ in range(args.rounds):
                for label, k in kvts:
                    m = measure(k.pid, args.client_core, k.port, k.host, k.token, path,
                                args.seconds)
                    n = measure(nginx.pid, args.client_core, nginx.port, k.host, k.token, path,
                                args.seconds)
                    time_ratios[label].append(n[0] / m[0])
                    cpu_ratios[label].append(m[1] / n[1])
                    print("  round %d: %s %8.0f/s %6.1f us CPU   nginx %8.0f/s %6.1f us CPU   "
                          "time %.2fx  CPU %.2fx" % (round_ + 1, label, m[0], m[1], n[0], n[1],
                                                     time_ratios[label][-1],
                                                     cpu_ratios[label][-1]))
            for label, _ in kvts:
                times = time_ratios[label]
                print("  %s %s round trip /nginx: median %.2fx (%.2f-%.2f), CPU per request "
                      "%.2fx" % (name, label, statistics.median(times), min(times), max(times),
                                 statistics.median(cpu_ratios[label])))
    finally:
        if nginx is not None:
            nginx.stop()
        for _, k in kvts:
            k.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
