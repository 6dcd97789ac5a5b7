// SIGTERM ends kvt within seconds whatever its requests wait on; each case in a kvt of its own on
// the default machine, its RAID controllers made to answer writes as the case says: a console
// question pending beside a connection held open without a request, ends with 0; a page write
// waiting on a busy controller's retries with a request queued behind it, 0; a page write and a
// console line each wedged on a controller that never answers, with requests waiting behind the
// locks they hold, can only be left behind: kvt names them and ends with 70. SIGTERM or SIGINT at
// points of a report on the machine of 1,000 drives (the page's diagnostic report as it selects,
// reenumerates, reads and writes its archive, the page's SSD wear report, the console's diag) ends
// kvt with 0: the report is cancelled and its thread joined before anything it reads is gone, and
// no sanitizer reports anything. In every case the URL file is gone. No browser.
// KVT_END_CASES=reports runs the report cases alone (the ThreadSanitizer stage).
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const support = require('./support');

support.requireProgram();

const RENAME = 'OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME';
// The default machine's slot 3 controller (ctl1); the page writes on the other, ctl2 (slot 4).
const FIRST_CONTROLLER = 'AC:3134319683';
// A clean end takes well under this on a loaded machine under a sanitizer; a forced one takes the
// launcher's bound (6 s) and the poll before it.
const CLEAN_END_MS = 8000;
const FORCED_END_MS = 12000;
const FORCED_EXIT_CODE = 70;

const REPORT_MACHINE = path.join(__dirname, '..', '..', 'sim', 'tests', 'configs', 'report-1000.json');
// What a sanitizer says when it finds a fault.
const SANITIZER_REPORT = /ERROR: AddressSanitizer|WARNING: ThreadSanitizer|runtime error:|ERROR: LeakSanitizer/;

// Where in a report the signal comes: the report started (the page's start or the console's
// line with its file question answered), then the moment of its progress (status: the page's
// GetReportGenerationStatus reply; null: at once, while the start's request runs).
const REPORT_POINTS = [
    { name: 'the page\'s report as it selects', start: 'BeginZORReport', at: null, signal: 'SIGTERM' },
    { name: 'the page\'s report as it reenumerates', start: 'BeginZORReport', at: (s) => s.numDevicesTotal > 0 && s.numDevicesProcessed === 0, signal: 'SIGINT' },
    { name: 'the page\'s report halfway', start: 'BeginZORReport', at: (s) => s.numDevicesProcessed * 2 >= s.numDevicesTotal && s.numDevicesTotal > 0, signal: 'SIGTERM' },
    { name: 'the page\'s report writing its archive', start: 'BeginZORReport', at: (s) => s.numArchiveStepsTotal > 0, signal: 'SIGINT' },
    { name: 'the page\'s SSD wear report', start: 'BeginSSDReport', at: (s) => s.numDevicesProcessed > 0, signal: 'SIGTERM' },
    { name: 'the console\'s diag', start: 'diag', at: (s) => s.numDevicesProcessed > 0, signal: 'SIGINT' },
];

const CASES = [
    { name: 'a question pending and a connection held open', action: null, code: 0 },
    { name: 'a write waiting on a busy controller, a request behind it', action: 'busy', code: 0 },
    { name: 'requests wedged on a controller that never answers, others behind them', action: 'hang', code: FORCED_EXIT_CODE },
];

function poster(origin, token) {
    return async (name, values = []) => {
        const body = values
            .map((v, k) => (Array.isArray(v) ? 'PN' + k + '=' + encodeURIComponent(v[0]) + '&PV' + k + '=' + encodeURIComponent(v[1]) : 'PV' + k + '=' + encodeURIComponent(v)))
            .join('&');
        const reply = await fetch(origin + '/' + name + '.json', { method: 'POST', headers: { 'X-KVT-Token': token }, body });
        assert.equal(reply.status, 200, name);
        return reply.json();
    };
}

const REPORTS_ALONE = process.env.KVT_END_CASES === 'reports';

for (const row of REPORTS_ALONE ? [] : CASES) {
    test('SIGTERM ends kvt: ' + row.name, { timeout: 600000 }, async () => {
        const folder = support.tempFolder('end');
        const config = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', 'sim', 'configs', 'default.json'), 'utf8'));
        // Both RAID controllers' writes for a hang: the page wedges on one, the console on the other.
        const faulty = row.action === 'hang' ? ['ctl1', 'ctl2'] : row.action ? ['ctl2'] : [];
        config.faults = faulty.map((controller) => ({ controller, writesOnly: true, action: row.action, times: 0 }));
        const machine = path.join(folder, 'machine.json');
        fs.writeFileSync(machine, JSON.stringify(config));
        const urlFile = path.join(folder, 'url');
        const kvt = new support.Kvt({ folder, args: ['-ui', 'headless', '-urlfile', urlFile], env: { KVT_PLATFORM: 'sim:' + machine } });
        const held = [];
        try {
            const url = await kvt.startUrl();
            const origin = new URL(url).origin;
            const post = poster(origin, support.tokenOf(url));
            const owner = crypto.randomBytes(8).toString('hex');
            assert.equal((await post('StartApplication', [['WN', owner]])).ValidSession, true);
            // Requests that are left waiting: their replies never come, or come as kvt ends.
            const leave = (name, values) => held.push(post(name, values).catch(() => null));
            const faults = () => kvt.simLines().filter((l) => l.includes(' fault ' + row.action)).length;
            if (!row.action) {
                const line = await post('BeginCLICommand', [['WN', owner], ['CMD', 'ctrl slot=4 ld 1 delete']]);
                assert.ok(line.QuestionId, 'the line asks: ' + JSON.stringify(line));
                const socket = net.connect(Number(new URL(url).port), '127.0.0.1');
                socket.on('error', () => {});
                await new Promise((resolve) => socket.on('connect', resolve));
                held.push(socket);
            } else {
                const controllers = (await post('EnumerateDevices', ['TypeQuorvexController'])).RequestResult;
                const second = controllers.find((id) => id !== FIRST_CONTROLLER);
                const drive = (await post('EnumerateDevices', ['TypeLogicalDrive', second])).RequestResult[0];
                const opened = await post('GetOperationDetails', [RENAME, drive]);
                if (row.action === 'hang') {
                    // The console's tree and lane are its own: its line wedges on the other
                    // controller first (the simulated machine's rescans would wait behind a
                    // wedged command).
                    leave('BeginCLICommand', [['WN', owner], ['CMD', 'ctrl slot=3 ld 1 modify logicaldrivelabel=later']]);
                    await support.waitFor('the console\'s write', () => faults() >= 1);
                }
                const before = faults();
                leave('ExecuteOperation', [['PageId', opened.RequestResult.PageId], ['Button', 'Execute'], ['ATTR_NAME_LOGICAL_DRIVE_NAME', 'later']]);
                await support.waitFor('the page\'s write on ' + second, () => faults() > before);
                if (row.action === 'hang') leave('BeginCLICommand', [['WN', owner], ['CMD', 'ctrl all show']]);
                // Behind the page's write, waiting on the lock it holds.
                leave('EnumerateDevices', ['TypeLogicalDrive', FIRST_CONTROLLER]);
            }
            const start = Date.now();
            process.kill(kvt.pid, 'SIGTERM');
            const limit = row.code === 0 ? CLEAN_END_MS : FORCED_END_MS;
            const code = await kvt.waitForExit(limit);
            const took = Date.now() - start;
            assert.notEqual(code, null, 'kvt still ran ' + limit + ' ms after SIGTERM:\n' + kvt.stderr.slice(-3000));
            assert.equal(code, row.code, 'kvt ended with ' + code + ' after ' + took + ' ms:\n' + kvt.stderr.slice(-3000));
            const left = /kvt: still running 6 s after the end began, left behind: (.*)\n/.exec(kvt.stderr);
            assert.equal(left !== null, row.code === FORCED_EXIT_CODE, kvt.stderr.slice(-3000));
            // What wedged, and what waits behind it; the console's requests were answered as the
            // end began.
            if (process.env.KVT_END_SHOW) console.log(left && left[0]);
            if (left) assert.match(left[1], /the request ExecuteOperation.*a console line|a console line.*the request ExecuteOperation/, left[0]);
            assert.equal(fs.existsSync(urlFile), false, 'the URL file is gone');
        } finally {
            await kvt.stop();
            for (const h of held) if (h instanceof net.Socket) h.destroy();
            await Promise.all(held.filter((h) => !(h instanceof net.Socket)));
            kvt.cleanUp();
        }
    });
}

for (const point of REPORT_POINTS) {
    test(point.signal + ' ends kvt during ' + point.name, { timeout: 600000 }, async () => {
        const folder = support.tempFolder('end-report');
        const urlFile = path.join(folder, 'url');
        const kvt = new support.Kvt({ folder, args: ['-ui', 'headless', '-urlfile', urlFile], env: { KVT_PLATFORM: 'sim:' + REPORT_MACHINE } });
        const held = [];
        try {
            const url = await kvt.startUrl();
            const post = poster(new URL(url).origin, support.tokenOf(url));
            const owner = crypto.randomBytes(8).toString('hex');
            assert.equal((await post('StartApplication', [['WN', owner]])).ValidSession, true);
            // The start's reply (the diag's once its report is done) may come as kvt ends, or not
            // at all; before it came, a report reading done has not begun yet.
            let started = false;
            const leave = (name, values) =>
                held.push(
                    post(name, values)
                        .catch(() => null)
                        .finally(() => (started = true))
                );
            if (point.start === 'diag') {
                const asked = await post('BeginCLICommand', [['WN', owner], ['CMD', 'diag file=end']]);
                assert.equal(asked.Result, 5, 'the file question: ' + JSON.stringify(asked));
                leave('ContinueCLICommand', [['WN', owner], ['QID', asked.QuestionId], ['A', 'end.zip']]);
            } else {
                leave(point.start, [['a', 'SDLClassAllDevices']]);
            }
            let seen = null;
            if (point.at)
                seen = await support.waitFor('the report at its point', async () => {
                    const status = await post('GetReportGenerationStatus');
                    assert.ok(!(started && status.isZORReportDone), 'the report ended before its point: ' + JSON.stringify(status));
                    return !status.isZORReportDone && point.at(status) && status;
                }, 300000, 10);
            const start = Date.now();
            process.kill(kvt.pid, point.signal);
            const code = await kvt.waitForExit(CLEAN_END_MS);
            const took = Date.now() - start;
            const said = 'at ' + JSON.stringify(seen) + ':\n' + kvt.stderr.slice(-3000);
            if (process.env.KVT_END_SHOW) console.log(point.name + ': ended ' + code + ' after ' + took + ' ms');
            assert.notEqual(code, null, 'kvt still ran ' + CLEAN_END_MS + ' ms after ' + point.signal + ' ' + said);
            assert.equal(code, 0, 'kvt ended with ' + code + ' after ' + took + ' ms ' + said);
            assert.doesNotMatch(kvt.stderr, SANITIZER_REPORT, said);
            assert.equal(fs.existsSync(urlFile), false, 'the URL file is gone');
        } finally {
            await kvt.stop();
            await Promise.all(held);
            kvt.cleanUp();
        }
    });
}
