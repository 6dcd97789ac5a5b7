// SIGTERM ends kvt within seconds whatever its requests wait on; each case in a kvt of its own on
// the default machine, its RAID controllers made to answer writes as the case says: a console
// question pending beside a connection held open without a request, ends with 0; a page write
// waiting on a busy controller's retries with a request queued behind it, 0; a page write and a
// console line each wedged on a controller that never answers, with requests waiting behind the
// locks they hold, can only be left behind: kvt says so and ends with 70. In every case the URL
// file is gone. No browser.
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

for (const row of CASES) {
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
            assert.equal(/kvt ended without it/.test(kvt.stderr), row.code === FORCED_EXIT_CODE, kvt.stderr.slice(-3000));
            assert.equal(fs.existsSync(urlFile), false, 'the URL file is gone');
        } finally {
            await kvt.stop();
            for (const h of held) if (h instanceof net.Socket) h.destroy();
            await Promise.all(held.filter((h) => !(h instanceof net.Socket)));
            kvt.cleanUp();
        }
    });
}
