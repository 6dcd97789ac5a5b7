// What the whole-system tests share: a kvt process on the default simulated machine, the system's
// Chromium driven by playwright-core, and waits on events with generous limits (a loaded 2-core
// machine), never fixed sleeps where an event can be awaited. Everything started here is ended
// when the test process ends, however it ends.
'use strict';

const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const CHROMIUM = require('./chromium');
// KVT_TEST_PROGRAM tests another kvt than the one built beside the tests (scripts/test.sh: the
// release build's).
const KVT = process.env.KVT_TEST_PROGRAM || process.env.KVT_PROGRAM;
// CTest's skip code; scripts/test.sh installs every tool first, so there a missing one fails.
const SKIP = process.env.KVT_E2E_REQUIRED === '1' ? 1 : 77;
// kvt's exit code when the verify mode (KVT_VERIFY_REUSE=1) found a reuse that differs.
const REUSE_DIFFERS = 86;

let playwright = null;
try {
    playwright = require('playwright-core');
} catch (e) {
    playwright = null;
}

// Exits with the skip code when something the tests need is missing.
function requireTools() {
    const missing = [];
    if (!KVT || !fs.existsSync(KVT)) missing.push('KVT_PROGRAM');
    if (!playwright) missing.push('playwright-core (bash scripts/setup.sh)');
    if (!fs.existsSync(CHROMIUM)) missing.push(CHROMIUM);
    if (missing.length) {
        console.log('skipped, missing: ' + missing.join(', '));
        process.exit(SKIP);
    }
}

// Exits with the skip code when there is no kvt to test (the tests that need no browser).
function requireProgram() {
    if (!KVT || !fs.existsSync(KVT)) {
        console.log('skipped, missing: KVT_PROGRAM');
        process.exit(SKIP);
    }
}

const started = new Set();
function endAll() {
    for (const child of started) {
        try {
            process.kill(child.pid, 'SIGKILL');
        } catch (e) {
            // already gone
        }
    }
}
process.on('exit', endAll);
for (const signal of ['SIGINT', 'SIGTERM']) {
    process.on(signal, () => {
        endAll();
        process.exit(1);
    });
}

function tempFolder(tag) {
    return fs.mkdtempSync(path.join(os.tmpdir(), 'kvt-e2e-' + tag + '-'));
}

async function waitFor(what, predicate, timeoutMs = 120000, stepMs = 25) {
    const end = Date.now() + timeoutMs;
    for (;;) {
        const value = await predicate();
        if (value) return value;
        if (Date.now() > end) throw new Error('timed out waiting for ' + what);
        await new Promise((resolve) => setTimeout(resolve, stepMs));
    }
}

// A kvt process. options: args (after the program), env (added), folder.
class Kvt {
    constructor(options = {}) {
        this.folder = options.folder || tempFolder('kvt');
        this.simLog = path.join(this.folder, 'sim.log');
        // Another program's changes to the simulated machine, applied before its next command
        // (sim/src/OutsideChanges.h): changeElsewhere appends them.
        this.outsideFile = path.join(this.folder, 'outside.jsonl');
        this.urlFile = path.join(this.folder, 'url');
        const args = options.args || ['-ui', 'headless', '-urlfile', this.urlFile];
        const env = Object.assign(
            {
                PATH: process.env.PATH,
                HOME: this.folder,
                LANG: 'C',
                KVT_PLATFORM: 'sim',
                KVT_SETTINGS_DIR: this.folder,
                KVT_SIM_LOG: this.simLog,
                KVT_SIM_OUTSIDE: this.outsideFile,
            },
            process.env.ASAN_OPTIONS ? { ASAN_OPTIONS: process.env.ASAN_OPTIONS } : {},
            process.env.TSAN_OPTIONS ? { TSAN_OPTIONS: process.env.TSAN_OPTIONS } : {},
            // The verify mode: every reuse of an earlier read reads afresh too and compares, and
            // kvt ends with 86 on a difference.
            process.env.KVT_VERIFY_REUSE ? { KVT_VERIFY_REUSE: process.env.KVT_VERIFY_REUSE } : {},
            options.env || {}
        );
        this.stderr = '';
        this.stdout = '';
        this.child = spawn(options.program || KVT, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
        started.add(this.child);
        this.child.stdout.on('data', (d) => (this.stdout += d));
        this.child.stderr.on('data', (d) => (this.stderr += d));
        this.exitCode = null;
        this.exited = new Promise((resolve) => {
            this.child.on('exit', (code, signal) => {
                started.delete(this.child);
                this.exitCode = code === null ? 128 + (os.constants.signals[signal] || 0) : code;
                // What the verify mode found, said where the test's output shows it.
                if (this.exitCode === REUSE_DIFFERS)
                    console.error('kvt ended: a reuse differs from a fresh read\n' + this.stderr);
                resolve(this.exitCode);
            });
        });
    }

    get pid() {
        return this.child.pid;
    }

    // The start URL from the URL file, once kvt has written it.
    async startUrl() {
        return waitFor('the URL file', () => {
            if (this.exitCode !== null) throw new Error('kvt ended with ' + this.exitCode + ': ' + this.stderr);
            try {
                const text = fs.readFileSync(this.urlFile, 'utf8');
                return text.endsWith('\n') ? text.trim() : null;
            } catch (e) {
                return null;
            }
        }, 300000);
    }

    // Changes the simulated machine as another program would, behind kvt's back: no command of
    // kvt's carries it, so nothing kvt kept learns of it until it reads the device again. change:
    // { controller, parameter, value[, mask] } | { controller, surfaceDelay } | { controller,
    // logicalDrive, label | spares }.
    changeElsewhere(change) {
        fs.appendFileSync(this.outsideFile, JSON.stringify(change) + '\n');
    }

    simLines() {
        try {
            return fs.readFileSync(this.simLog, 'utf8').split('\n').filter((l) => l);
        } catch (e) {
            return [];
        }
    }

    // The exit code, or null when kvt did not end within the limit.
    async waitForExit(timeoutMs = 120000) {
        let timer;
        const limit = new Promise((resolve) => (timer = setTimeout(() => resolve(null), timeoutMs)));
        const code = await Promise.race([this.exited, limit]);
        clearTimeout(timer);
        return code;
    }

    async stop() {
        if (this.exitCode !== null) return this.exitCode;
        this.child.kill('SIGTERM');
        const code = await this.waitForExit(60000);
        if (code === null) this.child.kill('SIGKILL');
        return this.exited;
    }

    cleanUp() {
        fs.rmSync(this.folder, { recursive: true, force: true });
    }
}

async function launchChromium(extraArgs = [], downloads) {
    return playwright.chromium.launch({
        executablePath: CHROMIUM,
        headless: true,
        args: ['--no-first-run', '--disable-gpu', ...extraArgs],
        downloadsPath: downloads,
        timeout: 180000,
    });
}

// Command lines of every process, to check that none carries a secret.
function commandLinesHolding(secret) {
    const found = [];
    for (const entry of fs.readdirSync('/proc')) {
        if (!/^\d+$/.test(entry)) continue;
        try {
            const line = fs.readFileSync('/proc/' + entry + '/cmdline');
            if (line.includes(secret)) found.push(entry + ': ' + line.toString().replace(/\0/g, ' '));
        } catch (e) {
            // gone, or not ours to read
        }
    }
    return found;
}

// The threads of a process that leave SIGINT or SIGTERM unblocked, as "tid (name)": any of them
// could take the signal and end kvt on the spot. kvt's signal thread is left out: while it waits
// for them the kernel shows them unblocked there.
function threadsTakingExitSignals(pid) {
    const bits = (1n << 1n) | (1n << 14n); // SIGINT (2) and SIGTERM (15)
    const found = [];
    for (const tid of fs.readdirSync('/proc/' + pid + '/task')) {
        try {
            const folder = '/proc/' + pid + '/task/' + tid;
            const name = fs.readFileSync(folder + '/comm', 'utf8').trim();
            const blocked = fs.readFileSync(folder + '/status', 'utf8').match(/^SigBlk:\s*([0-9a-f]+)$/m);
            if (name !== 'kvt-signals' && blocked && (BigInt('0x' + blocked[1]) & bits) !== bits)
                found.push(tid + ' (' + name + ')');
        } catch (e) {
            // the thread ended meanwhile
        }
    }
    return found;
}

// One Chromium serves every test of a file: starting it costs seconds on a loaded machine, and
// each test's pages live in browser contexts of their own (no cookies, storage or cache shared),
// closed when the test ends. A test that needs Chromium started with other arguments launches
// its own (launchChromium).
let shared = null;
function sharedChromium() {
    if (!shared) shared = launchChromium();
    return shared;
}
// Registered as the file loads: an after hook added while a test runs would belong to that test.
require('node:test').after(async () => {
    const browser = shared && (await shared.catch(() => null));
    if (browser) await browser.close().catch(() => {});
});

// A page the next test of the file may open in place of a new one (operations.js openPage): a new
// browser context and page cost Chromium about five times what a navigation does. A test's pooled
// page goes back to the pool when the test ends if the test left it as it was given (one page, no
// listener, route or stub added, not closed) and it leaves its kvt for a blank page; it takes no
// cookie along. Any other context the test opened is closed.
const pools = new WeakMap(); // browser -> { free: [page], given: Set<page>, listeners: Map<page, n> }
function poolOf(browser) {
    if (!pools.has(browser)) pools.set(browser, { free: [], given: new Set(), listeners: new Map() });
    return pools.get(browser);
}
function listenerTotal(emitter) {
    return emitter.eventNames().reduce((n, name) => n + emitter.listenerCount(name), 0);
}
// A page of the pool (or null), its cookies gone, for the running test.
async function pooledPage(browser) {
    const pool = poolOf(browser);
    const page = pool.free.pop();
    if (!page) return null;
    pool.given.add(page);
    await page.context().clearCookies();
    return page;
}
// Leaves the page's kvt for a blank page, with what the page kept for its tab (a later kvt may
// listen on the same port, where the page would find it); false when it could not.
async function leaveForBlank(page) {
    try {
        await page.evaluate(() => window.sessionStorage.clear());
        await page.goto('about:blank', { timeout: 20000 });
        return true;
    } catch (e) {
        return false;
    }
}
// A page new in a context of its own, which the pool may take back once its test ends.
function poolable(browser, page) {
    const pool = poolOf(browser);
    pool.given.add(page);
    pool.listeners.set(page, listenerTotal(page) + listenerTotal(page.context()));
}
async function takeBackOrClose(browser, context) {
    const pool = poolOf(browser);
    const pages = context.pages();
    const page = pages.length === 1 ? pages[0] : null;
    const untouched =
        page && pool.given.has(page) && !page.isClosed() &&
        listenerTotal(page) + listenerTotal(context) === pool.listeners.get(page) &&
        !(page._routes || []).length && !(context._routes || []).length;
    if (page) pool.given.delete(page);
    if (untouched && (await leaveForBlank(page))) {
        pool.free.push(page);
        return;
    }
    if (page) pool.listeners.delete(page);
    await context.close().catch(() => {});
}

// A page for the running test, at the viewport given (Chromium's own by default), with the
// tests' timeout: one of the pool's, or new in a context of its own that the pool may take back.
async function newPage(browser, viewport = { width: 1280, height: 720 }) {
    let page = await pooledPage(browser);
    if (page) {
        await page.setViewportSize(viewport);
    } else {
        page = await (await browser.newContext({ viewport })).newPage();
        poolable(browser, page);
    }
    page.setDefaultTimeout(180000);
    return page;
}

// kvt started with options and the file's Chromium beside it for test t; the browser contexts
// the test opened and kvt end, and kvt's files go, when the test ends.
async function startKvtAndChromium(t, options = {}) {
    const kvt = new Kvt(options);
    const browser = await sharedChromium();
    const before = new Set(browser.contexts());
    const pool = poolOf(browser);
    const givenBefore = new Set(pool.given);
    t.after(async () => {
        for (const context of browser.contexts()) {
            const page = context.pages()[0];
            const given = page && pool.given.has(page) && !givenBefore.has(page);
            if (!before.has(context) || given) await takeBackOrClose(browser, context);
        }
        await kvt.stop();
        kvt.cleanUp();
    });
    return { kvt, browser };
}

// The whole page kept as a picture in folder. JPEG: a full page taken as PNG costs Chromium and
// node several times the seconds, and the pictures are for reading, not comparing. A full-page
// picture is the largest cost of the walks; KVT_E2E_SCREENS=0 keeps none (CI's second run of the
// same tests, against the release kvt, leaves the first run's pictures in place).
async function keepScreen(page, folder, name) {
    if (process.env.KVT_E2E_SCREENS === '0') return;
    fs.mkdirSync(folder, { recursive: true });
    const file = path.join(folder, name.replace(/[^A-Za-z0-9._-]+/g, '_') + '.jpg');
    await page.screenshot({ path: file, fullPage: true, type: 'jpeg', quality: 80 });
}

function run(program, args) {
    return spawnSync(program, args, { encoding: 'utf8' });
}

// The token of a start URL (the fragment "#t=...").
function tokenOf(url) {
    return decodeURIComponent(url.slice(url.indexOf('#t=') + 3));
}

module.exports = {
    requireTools,
    requireProgram,
    Kvt,
    launchChromium,
    startKvtAndChromium,
    newPage,
    leaveForBlank,
    keepScreen,
    waitFor,
    commandLinesHolding,
    threadsTakingExitSignals,
    run,
    tokenOf,
    tempFolder,
    SKIP,
};
