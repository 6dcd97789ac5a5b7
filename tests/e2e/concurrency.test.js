// Two tabs of one kvt, and a controller that stays busy, on the default simulated machine (its
// second controller answering every write busy): each tab's OK runs the page that tab opened;
// while a write waits on the busy controller the page's files and the session's keep-alive still
// answer at once, and SIGTERM ends kvt with 0.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const support = require('./support');
const ops = require('./operations');

support.requireTools();

const CTL = 'AC:3134319683';

async function logicalDrives(page, controller) {
    return (await ops.pageCommand(page, 'EnumerateDevices', ['TypeLogicalDrive', controller])).RequestResult;
}

// The label of each logical drive of the controller, read afresh.
async function labels(page, controller) {
    const names = {};
    for (const id of await logicalDrives(page, controller)) {
        const rows = await ops.detailRows(page, id);
        const key = Object.keys(rows).find((k) => /LOGICAL_DRIVE_NAME|\/ .*Name/i.test(k));
        names[id] = key ? rows[key] : '';
    }
    return names;
}

// Milliseconds one fetch from inside the page takes.
async function timed(page, url, init) {
    return page.evaluate(
        async ([target, options]) => {
            const start = performance.now();
            const reply = await fetch(target, Object.assign({ headers: { 'X-KVT-Token': sessionStorage.getItem('kvt.token') } }, options));
            await reply.text();
            return performance.now() - start;
        },
        [url, init || {}]
    );
}

test('two tabs and a busy controller', { timeout: 900000 }, async (t) => {
    const folder = support.tempFolder('concurrency');
    const machine = ops.editedMachine(folder, 'busy.json', (config) => {
        config.faults = [{ controller: 'ctl2', writesOnly: true, action: 'busy', times: 0 }];
    });
    const urlFile = path.join(folder, 'url');
    const { kvt, browser } = await support.startKvtAndChromium(t, {
        folder,
        args: ['-ui', 'headless', '-urlfile', urlFile, '-nosession'],
        env: { KVT_PLATFORM: 'sim:' + machine },
    });
    kvt.urlFile = urlFile;
    const first = await ops.openPage(browser, kvt);
    // The second tab: the same page opened again from the first (it takes the first tab's
    // session storage, with the token, as a tab opened from a link does).
    const [second] = await Promise.all([first.context().waitForEvent('page'), first.evaluate(() => window.open(window.location.href))]);
    second.setDefaultTimeout(180000);
    await second.waitForSelector('#tree[data-loaded="true"]');

    await t.test("each tab's OK runs the page that tab opened", async () => {
        const drives = await logicalDrives(first, CTL);
        assert.ok(drives.length >= 2);
        // Only the last logical drive may be deleted.
        const [renamed, kept] = [drives[0], drives[drives.length - 1]];
        await ops.expandTree(first);
        await ops.expandTree(second);
        // The first tab opens a rename, the second a delete of another drive, then the first
        // presses OK.
        await ops.openOperation(first, renamed, 'OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME');
        await ops.openOperation(second, kept, 'OPERATION_WRITE_DELETE_LOGICAL_DRIVE');
        await first.fill(ops.control('ATTR_NAME_LOGICAL_DRIVE_NAME') + ' input', 'from-first');
        const refreshed = await ops.refreshCount(first);
        await ops.pressAndWait(first, 'button[data-action="Execute"]');
        await ops.waitForResult(first, refreshed);
        assert.equal(await first.getAttribute('#operation-page', 'data-operation'), 'OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME');
        assert.deepEqual(await logicalDrives(first, CTL), drives, 'no logical drive was deleted');
        const rows = await ops.detailRows(first, renamed);
        assert.ok(Object.values(rows).includes('from-first'), JSON.stringify(rows));
        // The second tab's page is still its own: cancelling it deletes nothing either.
        await second.click('#operation-page button[data-action="Cancel"], #operation-page button[data-action="Dismiss"]');
        assert.deepEqual(await logicalDrives(first, CTL), drives);
    });

    await t.test('a write waiting on a busy controller holds up neither files nor the keep-alive, nor the end', async () => {
        const controllers = (await ops.pageCommand(first, 'EnumerateDevices', ['TypeQuorvexController'])).RequestResult;
        const busy = controllers.find((id) => id !== CTL);
        const drive = (await logicalDrives(first, busy))[0];
        // The write goes from the second tab and is left waiting.
        await second.evaluate(
            async ([id]) => {
                const token = sessionStorage.getItem('kvt.token');
                const post = (name, body) => fetch(name + '.json', { method: 'POST', headers: { 'X-KVT-Token': token }, body }).then((r) => r.json());
                const page = await post('GetOperationDetails', 'PV0=OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME&PV1=' + encodeURIComponent(id));
                window.kvtBusyWrite = post(
                    'ExecuteOperation',
                    'PN0=PageId&PV0=' + page.RequestResult.PageId + '&PN1=Button&PV1=Execute&PN2=ATTR_NAME_LOGICAL_DRIVE_NAME&PV2=later'
                );
            },
            [drive]
        );
        await new Promise((resolve) => setTimeout(resolve, 1500));
        const file = await timed(first, '/kvt.css');
        const keepAlive = await timed(first, '/KeepSession.json', { method: 'POST', body: 'PN0=WN&PV0=first' });
        assert.ok(file < 1000, 'a file answered in ' + file + ' ms');
        assert.ok(keepAlive < 1000, 'the keep-alive answered in ' + keepAlive + ' ms');
        const start = Date.now();
        process.kill(kvt.pid, 'SIGTERM');
        assert.equal(await kvt.waitForExit(5000), 0, 'kvt ended with 0 within 5 s');
        assert.ok(Date.now() - start < 5000);
    });
});
