// The page's and the console's traffic at once on the default simulated machine for
// KVT_LOAD_SECONDS (default 10), as a user's window and scripts holding the token send it: the
// owning window's keep-alive every second, a page client renaming a logical drive on each of the
// two RAID controllers, two readers of the tree and details, and a console line that holds its
// question the whole time. Nothing may crash or race: no sanitizer report, no request beside the
// main lane reaching its state, every reply well formed, the renames on the machine, and kvt ends
// with 0 on SIGTERM. The keep-alive's rounds are asked in proportion to the seconds (one in three
// at the least). No browser.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const path = require('node:path');
const support = require('./support');

support.requireProgram();

const SECONDS = Number(process.env.KVT_LOAD_SECONDS || 10);
const CONTROLLERS = 'TypeQuorvexController';
const RENAME = 'OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME';
// What a sanitizer prints when it finds a fault; kvt's own output never holds these.
// A request beside the main lane that reached what that lane changes says so too.
const SANITIZER_REPORT = /ERROR: AddressSanitizer|WARNING: ThreadSanitizer|runtime error:|LeakSanitizer|beside the main lane/;

function client(origin, token) {
    const post = async (name, values = []) => {
        const body = values
            .map((v, k) => (Array.isArray(v) ? 'PN' + k + '=' + encodeURIComponent(v[0]) + '&PV' + k + '=' + encodeURIComponent(v[1]) : 'PV' + k + '=' + encodeURIComponent(v)))
            .join('&');
        const reply = await fetch(origin + '/' + name + '.json', { method: 'POST', headers: { 'X-KVT-Token': token }, body });
        assert.equal(reply.status, 200, name);
        return reply.json();
    };
    return { post };
}

const windowNumber = () => crypto.randomBytes(8).toString('hex');

// Runs fn again and again until the end, counting its rounds; the first error ends the load.
async function loop(name, until, fn, counts) {
    counts[name] = 0;
    while (Date.now() < until) {
        await fn(counts[name]);
        counts[name] += 1;
    }
}

test('the page, scripts and the console at once', { timeout: (SECONDS + 600) * 1000 }, async () => {
    const folder = support.tempFolder('load');
    const urlFile = path.join(folder, 'url');
    const kvt = new support.Kvt({ folder, args: ['-ui', 'headless', '-urlfile', urlFile] });
    try {
        const url = await kvt.startUrl();
        const origin = new URL(url).origin;
        const token = support.tokenOf(url);
        const owner = windowNumber();
        const page = client(origin, token);
        assert.equal((await page.post('StartApplication', [['WN', owner]])).ValidSession, true);
        assert.equal((await page.post('ValidateSession', [['WN', owner]])).ValidSession, true);

        const controllers = (await page.post('EnumerateDevices', [CONTROLLERS])).RequestResult;
        assert.ok(controllers.length >= 2, 'two RAID controllers');
        const renamed = [];
        for (const controller of controllers.slice(0, 2)) {
            const drives = (await page.post('EnumerateDevices', ['TypeLogicalDrive', controller])).RequestResult;
            assert.ok(drives.length >= 1, 'a logical drive on ' + controller);
            renamed.push(drives[0]);
        }

        // The console line's question: a delete asks before it writes, and the answer never comes.
        const line = await page.post('BeginCLICommand', [['WN', owner], ['CMD', 'ctrl slot=4 ld 1 delete']]);
        assert.equal(line.RequestStatus, 0, JSON.stringify(line));
        assert.ok(line.QuestionId, 'the line asks: ' + JSON.stringify(line));

        const until = Date.now() + SECONDS * 1000;
        const counts = {};
        const lastNames = {};
        const statuses = {};
        const writer = (drive) => async (round) => {
            const name = 'load' + (round % 100);
            const opened = await page.post('GetOperationDetails', [RENAME, drive]);
            assert.equal(opened.RequestStatus, 0, JSON.stringify(opened));
            const done = await page.post('ExecuteOperation', [
                ['PageId', opened.RequestResult.PageId],
                ['Button', 'Execute'],
                ['ATTR_NAME_LOGICAL_DRIVE_NAME', name],
            ]);
            assert.equal(done.RequestStatus, 0, JSON.stringify(done));
            const status = String(done.RequestResult.Status);
            statuses[status] = (statuses[status] || 0) + 1;
            if (status === 'Executed' || status === 'ExecutedWithMessage') lastNames[drive] = name;
        };
        const reader = (tag) => async (round) => {
            const controller = controllers[(round + tag) % controllers.length];
            const kinds = ['TypeLogicalDrive', 'TypeAssignedDrive', 'TypeUnassignedDrive', 'TypeLogicalArray'];
            const ids = (await page.post('EnumerateDevices', [kinds[round % kinds.length], controller])).RequestResult || [];
            const id = ids.length ? ids[round % ids.length] : controller;
            const details = await page.post(round % 3 === 0 ? 'RefreshDeviceDetails' : 'GetDeviceDetails', [id, '3']);
            assert.ok(details.RequestStatus === 0 || details.RequestError, JSON.stringify(details));
            await page.post('EnumerateOperations', ['TypeLogicalDrive', renamed[round % renamed.length]]);
        };
        const keepAlive = async () => {
            const kept = await page.post('KeepSession', [['WN', owner]]);
            assert.equal(kept.ValidSession, true, 'the owner keeps its session');
            await new Promise((resolve) => setTimeout(resolve, 1000));
        };
        await Promise.all([
            loop('keep-alive', until, keepAlive, counts),
            loop('writer 1', until, writer(renamed[0]), counts),
            loop('writer 2', until, writer(renamed[1]), counts),
            loop('reader 1', until, reader(0), counts),
            loop('reader 2', until, reader(1), counts),
        ]);
        console.log('rounds: ' + JSON.stringify(counts) + ', writes: ' + JSON.stringify(statuses));
        assert.ok(counts['keep-alive'] >= SECONDS / 3, 'the keep-alive answered every second');
        assert.ok(counts['writer 1'] > 0 && counts['writer 2'] > 0, 'both writers wrote');

        // Each rename is on the machine, as a fresh read of the drive shows it.
        for (const drive of renamed) {
            if (!lastNames[drive]) continue;
            const sections = (await page.post('RefreshDeviceDetails', [drive, '3'])).RequestResult || [];
            assert.ok(JSON.stringify(sections).includes('"' + lastNames[drive] + '"'), drive + ' is named ' + lastNames[drive]);
        }
        // The question still stands for its window, and the abort ends it without a write.
        const aborted = await page.post('AbortCLICommand', [['WN', owner], ['QID', line.QuestionId], ['CMD', 'ARUserDeclined']]);
        assert.equal(aborted.RequestStatus, 0, JSON.stringify(aborted));
        assert.equal(aborted.QuestionId, '', 'the line ended: ' + JSON.stringify(aborted));
        assert.equal((await page.post('EnumerateDevices', ['TypeLogicalDrive', controllers[1]])).RequestResult.length >= 1, true);
    } finally {
        const code = await kvt.stop();
        const report = kvt.stderr.match(SANITIZER_REPORT);
        const tail = kvt.stderr.slice(-6000);
        kvt.cleanUp();
        assert.equal(report, null, 'a sanitizer report:\n' + tail);
        assert.equal(code, 0, 'kvt ended with ' + code + ':\n' + tail);
    }
});
