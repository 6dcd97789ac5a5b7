// The page's and the console's rereads side by side in the verify mode (KVT_VERIFY_REUSE=1, set
// here whatever the caller sets): each road reads its own tree, and the rereads' records, the
// caches and the verify mode's bookkeeping are shared between them. Three phases of one kvt on the
// default machine, KVT_PHASE_SECONDS (default 10) each: from start (the console's first line while
// the page loads its tree), after that warm-up, and both roads writing: the console writes one RAID
// controller (a label, read in full; the rebuild priority, read alone; the priority it holds,
// nothing sent) while the page reads that controller (selections, listings, details, its write
// pages opened) between its own writes of the other (a rename, the settings page). In each phase
// both roads make rounds, no request waits longer than a stall would take, the owner's keep-alive
// goes on, nothing is counted as a stale reuse (kvt would end with 86), and at the end kvt ends
// with 0 within seconds of SIGTERM. No browser.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const path = require('node:path');
const support = require('./support');

support.requireProgram();

const PHASE_SECONDS = Number(process.env.KVT_PHASE_SECONDS || 10);
// Longer than any one request takes on a loaded 2-processor machine under a sanitizer; a request
// still unanswered by then waits on something that never comes.
const STALL_MS = 90000;
const RENAME = 'OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME';
const SETTINGS = 'OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS';
// The slot the console writes on; the page reads it and writes on the other RAID controller.
const CONSOLE_SLOT = 3;
// What a sanitizer prints when it finds a fault, and what a debug build prints on a lock taken out
// of order; kvt's own output never holds these.
const SANITIZER_REPORT = /ERROR: AddressSanitizer|WARNING: ThreadSanitizer|runtime error:|LeakSanitizer|beside the main lane|lock order:/;

// Posts to kvt; a reply that does not come within STALL_MS fails the test, naming the request.
function client(origin, token) {
    return async (name, values = []) => {
        const body = values
            .map((v, k) => (Array.isArray(v) ? 'PN' + k + '=' + encodeURIComponent(v[0]) + '&PV' + k + '=' + encodeURIComponent(v[1]) : 'PV' + k + '=' + encodeURIComponent(v)))
            .join('&');
        let reply;
        try {
            reply = await fetch(origin + '/' + name + '.json', {
                method: 'POST',
                headers: { 'X-KVT-Token': token },
                body,
                signal: AbortSignal.timeout(STALL_MS),
            });
        } catch (e) {
            throw new Error(name + ' ' + JSON.stringify(values) + ' got no reply (a stall ends it after ' + STALL_MS / 1000 + ' s): ' + e.message);
        }
        assert.equal(reply.status, 200, name);
        return reply.json();
    };
}

// The page's rounds are short (most answers come from what a round before read): a pause after
// each keeps the page road from taking a processor of its own for the whole run, and it still
// meets every console line many times over.
const PAGE_PAUSE_MS = 20;

// Runs fn again and again until the end, counting its rounds in counts[name], pausing pauseMs
// after each.
async function loop(name, until, fn, counts, pauseMs = 0) {
    counts[name] = 0;
    while (Date.now() < until) {
        await fn(counts[name]);
        counts[name] += 1;
        if (pauseMs > 0) await new Promise((resolve) => setTimeout(resolve, pauseMs));
    }
}

test('the page and the console read and write side by side in the verify mode', { timeout: (3 * PHASE_SECONDS + 900) * 1000 }, async () => {
    const folder = support.tempFolder('sidebyside');
    const urlFile = path.join(folder, 'url');
    const kvt = new support.Kvt({ folder, args: ['-ui', 'headless', '-urlfile', urlFile], env: { KVT_VERIFY_REUSE: '1' } });
    let ended = null;
    let failure = null;
    try {
        const url = await kvt.startUrl();
        const post = client(new URL(url).origin, support.tokenOf(url));
        const owner = crypto.randomBytes(8).toString('hex');
        assert.equal((await post('StartApplication', [['WN', owner]])).ValidSession, true);

        const consoleLine = async (line) => {
            const reply = await post('BeginCLICommand', [['WN', owner], ['CMD', line]]);
            assert.equal(reply.RequestStatus, 0, line + ': ' + JSON.stringify(reply));
            assert.equal(reply.QuestionId, '', line + ' asks nothing: ' + JSON.stringify(reply));
            assert.ok(!/^Error/m.test(reply.OutputBuffer), line + ': ' + reply.OutputBuffer);
            return reply.OutputBuffer;
        };
        let controllers = [];
        const drivesOf = async (controller) => (await post('EnumerateDevices', ['TypeLogicalDrive', controller])).RequestResult || [];
        // The page's reads: the tree as the page loads it (the controllers listed while none is
        // selected), then selections of each controller in turn, a listing below it and, every
        // third round, a refresh of a drive's details.
        const pageReads = async (round) => {
            if (controllers.length === 0) {
                controllers = (await post('EnumerateDevices', ['TypeQuorvexController'])).RequestResult;
                assert.ok(controllers.length >= 2, 'two RAID controllers: ' + JSON.stringify(controllers));
            }
            const controller = controllers[round % controllers.length];
            assert.equal((await post('SelectDevice', [controller])).SelectStatus, 'True', 'selects ' + controller);
            const kinds = ['TypeLogicalDrive', 'TypeAssignedDrive', 'TypeUnassignedDrive', 'TypeLogicalArray'];
            const ids = (await post('EnumerateDevices', [kinds[round % kinds.length], controller])).RequestResult || [];
            const id = ids.length ? ids[round % ids.length] : controller;
            const details = await post(round % 3 === 0 ? 'RefreshDeviceDetails' : 'GetDeviceDetails', [id, '3']);
            assert.ok(details.RequestStatus === 0 || details.RequestError, JSON.stringify(details));
        };
        // The console's reads: its first line reads the tree, later ones each read its controllers.
        const consoleReads = async (round) => {
            const lines = ['ctrl all show', 'ctrl slot=3 ld all show', 'ctrl slot=4 pd all show', 'ctrl all show config', 'ctrl slot=4 ld 1 show'];
            await consoleLine(lines[round % lines.length]);
        };
        const counts = {};
        const keepAlive = async () => {
            const kept = await post('KeepSession', [['WN', owner]]);
            assert.equal(kept.ValidSession, true, 'the owner keeps its session');
            await new Promise((resolve) => setTimeout(resolve, 1000));
        };
        // One phase: the roads side by side until its end; each must have made a round or more.
        const phase = async (name, roads) => {
            const until = Date.now() + PHASE_SECONDS * 1000;
            const phaseCounts = {};
            await Promise.all([
                loop('keep-alive', until, keepAlive, phaseCounts),
                ...Object.entries(roads).map(([road, fn]) => loop(road, until, fn, phaseCounts, road === 'page' ? PAGE_PAUSE_MS : 0)),
            ]);
            console.log(name + ': rounds ' + JSON.stringify(phaseCounts));
            for (const road of Object.keys(roads)) assert.ok(phaseCounts[road] >= 1, name + ': the ' + road + ' went on: ' + JSON.stringify(phaseCounts));
            assert.ok(phaseCounts['keep-alive'] >= PHASE_SECONDS / 3, name + ': the keep-alive went on: ' + JSON.stringify(phaseCounts));
            counts[name] = phaseCounts;
        };

        await phase('from start', { 'page': pageReads, 'console': consoleReads });
        await phase('after a warm-up', { 'page': pageReads, 'console': consoleReads });

        // Both roads writing, each on a controller of its own, each write followed by its reread;
        // the page reads the console's controller between its writes.
        const consoleController = controllers.find((c) => c === 'AC:3134319683');
        assert.ok(consoleController, 'the slot ' + CONSOLE_SLOT + ' controller among ' + JSON.stringify(controllers));
        const pageController = controllers.find((c) => c !== consoleController);
        const pageDrive = (await drivesOf(pageController))[0];
        assert.ok(pageDrive, 'a logical drive on the page\'s controller');
        const consoleDrive = (await drivesOf(consoleController))[0];
        let pageName = null;
        let consoleLabel = null;
        // Opens a write page and submits it with values; the reply's result.
        const submit = async (operation, device, values) => {
            const opened = await post('GetOperationDetails', [operation, device]);
            assert.equal(opened.RequestStatus, 0, JSON.stringify(opened));
            const done = await post('ExecuteOperation', [['PageId', opened.RequestResult.PageId], ['Button', 'Execute'], ...values]);
            assert.equal(done.RequestStatus, 0, JSON.stringify(done));
            return done.RequestResult;
        };
        const pageWrites = async (round) => {
            switch (round % 4) {
                case 0: {
                    const name = 'page' + (round % 100);
                    const done = await submit(RENAME, pageDrive, [['ATTR_NAME_LOGICAL_DRIVE_NAME', name]]);
                    assert.match(String(done.Status), /^Executed/, JSON.stringify(done));
                    pageName = name;
                    break;
                }
                case 1:
                    await submit(SETTINGS, pageController, [['ATTR_NAME_REBUILD_PRIORITY', round % 8 === 1 ? 'ATTR_VALUE_REBUILD_PRIORITY_HIGH' : 'ATTR_VALUE_REBUILD_PRIORITY_LOW']]);
                    break;
                case 2: {
                    assert.equal((await post('SelectDevice', [consoleController])).SelectStatus, 'True', 'selects ' + consoleController);
                    const ids = (await post('EnumerateDevices', [['TypeLogicalDrive', 'TypeAssignedDrive'][round % 8 === 2 ? 0 : 1], consoleController])).RequestResult || [];
                    const details = await post(round % 3 === 0 ? 'RefreshDeviceDetails' : 'GetDeviceDetails', [ids.length ? ids[0] : consoleController, '3']);
                    assert.ok(details.RequestStatus === 0 || details.RequestError, JSON.stringify(details));
                    break;
                }
                default:
                    for (const [operation, device] of [[RENAME, consoleDrive], [SETTINGS, consoleController]]) {
                        const opened = await post('GetOperationDetails', [operation, device]);
                        assert.ok(opened.RequestStatus === 0 || opened.RequestError, JSON.stringify(opened));
                    }
            }
        };
        const consoleWrites = async (round) => {
            const prefix = 'controller slot=' + CONSOLE_SLOT + ' ';
            switch (round % 4) {
                case 0: {
                    const label = 'console' + (round % 100);
                    await consoleLine(prefix + 'logicaldrive 1 modify logicaldrivelabel=' + label);
                    consoleLabel = label;
                    break;
                }
                case 1:
                    await consoleLine(prefix + 'modify rebuildpriority=' + (round % 8 === 1 ? 'high' : 'low'));
                    break;
                case 2:
                    // The priority the controller holds: nothing to send, nothing to read again.
                    await consoleLine(prefix + 'modify rebuildpriority=' + (round % 8 === 2 ? 'high' : 'low'));
                    break;
                default:
                    await consoleLine(prefix + 'logicaldrive all show');
            }
        };
        await phase('both writing', { 'page': pageWrites, 'console': consoleWrites });

        // Each road's last write is on the machine, as a fresh read shows it.
        const sections = (await post('RefreshDeviceDetails', [pageDrive, '3'])).RequestResult || [];
        assert.ok(JSON.stringify(sections).includes('"' + pageName + '"'), pageDrive + ' is named ' + pageName);
        const shown = await consoleLine('controller slot=' + CONSOLE_SLOT + ' logicaldrive 1 show');
        assert.ok(shown.includes(consoleLabel), 'the console\'s label ' + consoleLabel + ':\n' + shown);

        process.kill(kvt.pid, 'SIGTERM');
        ended = await kvt.waitForExit(10000);
        assert.notEqual(ended, null, 'kvt ended within 10 s of SIGTERM');
    } catch (e) {
        failure = e;
    }
    // What failed first, then how kvt ended.
    const code = ended !== null ? ended : await kvt.stop();
    const report = kvt.stderr.match(SANITIZER_REPORT);
    const tail = report ? kvt.stderr.slice(report.index, report.index + 6000) : kvt.stderr.slice(-6000);
    kvt.cleanUp();
    if (failure) throw new Error(failure.message + '\nkvt ended with ' + code + ':\n' + tail);
    assert.equal(report, null, 'a sanitizer report:\n' + tail);
    assert.equal(code, 0, 'kvt ended with ' + code + ':\n' + tail);
});
