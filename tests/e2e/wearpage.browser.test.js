// The SSD wear gauge viewer page in the system's Chromium, opened from a folder as an unpacked
// archive would hold it: the page file unchanged beside a generated data script.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const assert = require('node:assert/strict');

const CHROMIUM = process.env.KVT_CHROMIUM || '/usr/bin/chromium';
const SKIP = process.env.KVT_E2E_REQUIRED === '1' ? 1 : 77;
let playwright;
try {
    playwright = require('playwright-core');
} catch (e) {
    playwright = null;
}
if (!playwright || !fs.existsSync(CHROMIUM)) {
    console.log('skipped, missing: ' + (!playwright ? 'playwright-core' : CHROMIUM));
    process.exit(SKIP);
}

const list = (o) => Object.entries(o).map(([id, value]) => ({ id, value }));
const drive = (model, gauge) => ({
    deviceType: 'PhysicalDrive', id: model, marketingName: model, SSDWearGauge: list(gauge),
    PhysicalDriveStatus: list({ 'Total Blocks': '1953525168', 'Logical Block Size': '512', 'Device Type': '0x02', 'Drive Model': model }),
});

async function open(browser, data) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kvt-wear-'));
    fs.copyFileSync(path.join(__dirname, '..', '..', 'projects', 'LIBKVTSDL', 'page', 'OrvexWearGaugeReport.htm'),
                    path.join(dir, 'OrvexWearGaugeReport.htm'));
    fs.writeFileSync(path.join(dir, 'OrvexWearGaugeReport.js'), 'var SSDWearGaugeReportJSON = ' + JSON.stringify(data) + ';\n');
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto('file://' + path.join(dir, 'OrvexWearGaugeReport.htm'));
    return { page, errors };
}

(async () => {
    const browser = await playwright.chromium.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-first-run', '--disable-gpu'] });
    try {
        const empty = await open(browser, { SSDWearGaugeReport: { MetaPropertyList: list({ 'ZOR Version': '3.1' }), DeviceList: [] } });
        const info = await empty.page.textContent('#DIV_INFO_ID');
        assert.ok(info.includes('Total SSDs0'), info);
        assert.equal(await empty.page.$$eval('#DIV_TREE_ID > *', (n) => n.length), 0);
        assert.deepEqual(empty.errors, []);

        const data = { SSDWearGaugeReport: { MetaPropertyList: [], DeviceList: [{
            deviceType: 'ArrayController', id: 'c', marketingName: 'Quorvex Q9', DeviceList: [
                drive('<img src=x onerror=alert(1)>', { Status: 'OK', Utilization: '12.1' }),
                drive('Tripped', { Status: 'FAILED', 'Has Smart Trip SSD Wearout': 'TRUE', Utilization: '100' }),
            ] }] } };
        const full = await open(browser, data);
        const tree = await full.page.textContent('#DIV_TREE_ID');
        assert.ok(tree.includes('Quorvex Q9'), tree);
        assert.ok(tree.includes('1 TB SAS SSD'), tree);
        assert.equal(await full.page.$$eval('#DIV_TREE_ID img', (n) => n.length), 0);
        // The failed, tripped drive comes first and carries the red bar.
        const colours = await full.page.$$eval('.driveLine > span > span:first-child', (n) => n.map((e) => e.style.borderColor));
        assert.equal(colours[0], 'rgb(206, 0, 0)');
        await full.page.click('.driveLine >> nth=1');
        assert.ok((await full.page.textContent('#DIV_INFO_ID')).includes('<img src=x onerror=alert(1)>'));
        // Collapsing all groups hides the drive lines; expanding brings them back.
        await full.page.click('#SSD_COLLAPSE_ALL_NODES');
        assert.equal(await full.page.$$eval('.driveLine', (n) => n.length), 0);
        await full.page.click('#SSD_EXPAND_ALL_NODES');
        assert.equal(await full.page.$$eval('.driveLine', (n) => n.length), 2);
        assert.deepEqual(full.errors, []);
        console.log('ok');
    } finally {
        await browser.close();
    }
})().catch((e) => {
    console.error(e);
    process.exit(1);
});
