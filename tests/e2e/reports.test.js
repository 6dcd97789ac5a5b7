// The diagnostic and SSD wear reports end to end: kvt -ui headless on a machine whose first
// controller keeps three events in its drives' configuration record and carries SSDs of every wear
// state. The page's commands start each report and fetch its results over kvt's server; the SSD
// archive is unpacked and its viewer page opened from the folder in Chromium.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const support = require('./support');

support.requireTools();

const MACHINE = path.join(__dirname, '..', '..', 'sim', 'tests', 'configs', 'ris.json');

// A command from inside the page with the page's token; the reply's body as base64 (archives) or
// as text.
async function pageCommand(page, name, values, binary = false) {
    return page.evaluate(
        async ([commandName, parameters, asBytes]) => {
            const body = parameters.map((v, k) => 'PN' + k + '=a&PV' + k + '=' + encodeURIComponent(v)).join('&');
            const reply = await fetch(commandName, {
                method: 'POST',
                headers: { 'X-KVT-Token': sessionStorage.getItem('kvt.token') },
                body,
            });
            if (!asBytes) return reply.text();
            const bytes = new Uint8Array(await reply.arrayBuffer());
            let text = '';
            for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
            return btoa(text);
        },
        [name, values, binary]
    );
}

async function runReport(page, start) {
    assert.equal(await pageCommand(page, start + '.json', ['SDLClassAllDevices']), '{"RequestStatus" : 0}');
    await support.waitFor(start + ' to end', async () => {
        const status = JSON.parse(await pageCommand(page, 'GetReportGenerationStatus.json', []));
        assert.equal(status.isZORReportCancelled, false);
        return status.isZORReportDone;
    }, 600000, 250);
}

test('event logs and the SSD wear archive of a report', { timeout: 1500000 }, async (t) => {
    const { kvt, browser } = await support.startKvtAndChromium(t, { env: { KVT_PLATFORM: 'sim:' + MACHINE } });
    const url = await kvt.startUrl();
    const context = await browser.newContext();
    const page = await context.newPage();
    page.setDefaultTimeout(180000);
    await page.goto(url);
    await page.waitForSelector('body[data-session="valid"]');

    await t.test("the diagnostic report's event logs", async () => {
        // Before any report the export writes nothing, and the reply is the bare status: no
        // event-log document is made up.
        assert.deepEqual(JSON.parse(await pageCommand(page, 'GetRISEventLogs.json', [])), { RequestStatus: 0 });
        await runReport(page, 'BeginZORReport');
        const body = await pageCommand(page, 'GetRISEventLogs.json', []);
        const logs = JSON.parse(body).RISData;
        assert.equal(logs.MetaPropertyList[0].Value, 'ZOR');
        const first = logs.ControllerList[0];
        assert.equal(first.EventLogs.length, 1, JSON.stringify(first).slice(0, 2000));
        const area = first.EventLogs[0];
        assert.equal(area.NumEvents, '3');
        // The drives that carry the record (the failed one answers nothing).
        assert.match(area.Devices, /^Physical Drive \(400 GB SAS SSD\) 1I:1:1,.*1I:1:4$/);
        assert.equal(area.Events[0].ID, 'Event 1');
        assert.equal(area.Events[0].Timestamp, '2024-12-31 23:59:59');
        assert.equal(area.Events[0].Summary, 'State change.');
        assert.equal(area.Events[1].Summary, 'Media replaced.');
        assert.equal(area.Events[2].Summary, 'Path preferred active.');
        // The second controller's wrapped ring: its count of 300 read round the 128 slots.
        assert.equal(logs.ControllerList[1].EventLogs[0].NumEvents, '300');
    });

    await t.test('the SSD wear archive and its page', async () => {
        await runReport(page, 'BeginSSDReport');
        const folder = fs.mkdtempSync(path.join(kvt.folder, 'archive-'));
        const zip = path.join(folder, 'ZORSSDReport.zip');
        fs.writeFileSync(zip, Buffer.from(await pageCommand(page, 'ZORSSDReport.zip', [], true), 'base64'));
        const check = support.run('unzip', ['-t', zip]);
        assert.equal(check.status, 0, check.stdout + check.stderr);
        const names = support.run('unzip', ['-Z1', zip]).stdout.split('\n').filter((l) => l).sort();
        assert.deepEqual(names, ['OrvexWearGaugeReport.htm', 'OrvexWearGaugeReport.js', 'OrvexWearGaugeReport.txt',
                                 'report.checksum', 'veldapiDump.txt']);
        const unpacked = path.join(folder, 'unpacked');
        assert.equal(support.run('unzip', ['-q', zip, '-d', unpacked]).status, 0);

        const viewer = await context.newPage();
        const errors = [];
        viewer.on('pageerror', (e) => errors.push(String(e)));
        await viewer.goto('file://' + path.join(unpacked, 'OrvexWearGaugeReport.htm'));
        await viewer.waitForSelector('#DIV_TREE_ID .driveLine');
        const lines = await viewer.$$eval('#DIV_TREE_ID .driveLine', (n) => n.map((e) => e.textContent));
        // The five SSDs of the first controller, each at its bay; the second controller's drives
        // are hard drives.
        assert.equal(lines.length, 5, lines.join('\n'));
        for (let bay = 1; bay <= 5; bay++)
            assert.ok(lines.some((l) => l.includes('Box 1 : Bay ' + bay)), 'bay ' + bay + ': ' + lines.join('\n'));
        assert.ok(lines.some((l) => l.includes('SAS SSD')) && lines.some((l) => l.includes('SATA SSD')), lines.join('\n'));
        // Every wear state of the machine reaches the page: the tripped drive's yellow bar, a
        // sound one's green, the lists of the summary; the failed drive's wear is unknown (a grey
        // bar), its state said in its status.
        const bars = await viewer.$$eval('#DIV_TREE_ID .driveLine', (n) => n.map((e) => [e.textContent, e.querySelector('span > span') ? e.querySelector('span > span').style.borderColor : e.querySelector('span').style.background]));
        const barOf = (bay) => bars.find(([text]) => text.endsWith('Bay ' + bay))[1];
        assert.deepEqual([barOf(5), barOf(2), barOf(1)], ['rgb(244, 244, 244)', 'rgb(255, 214, 0)', 'rgb(64, 217, 41)']);
        assert.ok(lines.some((l) => l.startsWith('(Usage Remaining: 90%) 400 GB SAS SSD at Port 1I : Box 1 : Bay 1')), lines.join('\n'));
        // A failed drive's wear is unknown: no usage is claimed for it, here or in the text.
        assert.ok(lines.some((l) => l.startsWith('400 GB SAS SSD at Port 1I : Box 1 : Bay 5')), lines.join('\n'));
        const text = fs.readFileSync(path.join(unpacked, 'OrvexWearGaugeReport.txt'), 'utf8');
        const failed = text.match(/1I:1:5 : SSD Wear Gauge\r?\n\r?\n([\s\S]*?)(\r?\n\r?\n|$)/)[1];
        assert.match(failed, /Status +FAILED/);
        assert.doesNotMatch(failed, /Utilization/);
        const info = await viewer.textContent('#DIV_INFO_ID');
        for (const row of ['Total SSDs with Wearout Status2', 'Total SAS SSDs3', 'Total SATA SSDs2', 'Total NVMe SSDs0', 'Total SSDs5'])
            assert.ok(info.includes(row), info);
        const listed = (title) => info.split(title + 'Note:')[1].split('SSDs with')[0];
        assert.match(listed('SSDs with Wearout Status'), /Bay 2.*Bay 5/);
        assert.match(listed('SSDs with Less Than an Estimated 56 Days of Life Remaining'), /Bay 3.*Bay 4/);
        assert.match(listed('SSDs with Less Than 2% Usage Remaining'), /Bay 4$/);
        assert.match(listed('SSDs with Less Than 5% Usage Remaining'), /Bay 3$/);
        assert.deepEqual(errors, []);
    });

    await t.test("the SSD wear report on the page: each drive's state in words, no usage for a failed one", async () => {
        await page.click('button[data-view="reports"]');
        await page.selectOption('#report-kind', 'BeginSSDReport');
        await page.click('#report-start');
        await page.waitForSelector('#report-state[data-state="done"]', { timeout: 600000 });
        await page.click('#report-view');
        await page.waitForSelector('#report-html[data-loaded="BeginSSDReport"] table.ssd-wear');
        const rows = await page.$$eval('#report-html table.ssd-wear tr', (r) => r.slice(1).map((row) => Array.from(row.cells, (c) => c.innerText)));
        const bay = (n) => rows.find((cells) => cells[2].endsWith('Bay ' + n)).slice(3, 5);
        assert.deepEqual([bay(1), bay(2), bay(5)], [['OK', '90%'], ['Predictive failure', '0%'], ['Failed', '']]);
    });
});
