// The SSD wear gauge viewer page in the system's Chromium, opened from a folder as an unpacked
// archive would hold it: the page file unchanged beside a generated data script.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const assert = require('node:assert/strict');

const CHROMIUM = require('./chromium');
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

        // Layout in pixels (Chromium names itself "like Gecko": borders and paddings are taken
        // off each panel), the divider dragged and dropped, and dragged out of the page.
        const page = full.page;
        await page.setViewportSize({ width: 1000, height: 600 });
        // A loaded machine may lay the page out again only after the call returns.
        await page.waitForFunction(() => document.getElementById('banner').getBoundingClientRect().width === 1000);
        const rect = (id) => page.$eval('#' + id, (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; });
        assert.deepEqual(await rect('banner'), [0, 0, 1000, 40]);
        assert.deepEqual(await rect('DIV_STATUS_ID'), [5, 45, 539, 111]);
        assert.deepEqual(await rect('DIV_TREE_ID'), [5, 212, 537, 375]);
        assert.deepEqual(await rect('DIV_INFO_ID'), [555, 45, 427, 537]);
        assert.deepEqual(await rect('SSD_SPLITTER_BAR'), [549, 45, 7, 550]);
        await page.mouse.move(552, 300);
        await page.mouse.down();
        assert.equal(await page.$eval('#SSD_SPLITTER_BAR', (e) => getComputedStyle(e).backgroundColor), 'rgb(128, 128, 128)');
        await page.mouse.move(703, 300);
        await page.mouse.up();
        assert.deepEqual(await rect('DIV_INFO_ID'), [705, 45, 277, 537]);
        assert.deepEqual(await rect('DIV_TREE_ID'), [5, 212, 687, 375]);
        await page.mouse.move(702, 300);
        await page.mouse.down();
        await page.mouse.move(990, 300);
        assert.deepEqual(await rect('SSD_SPLITTER_BAR'), [699, 45, 7, 550], 'kept 300 from the right edge');
        await page.dispatchEvent('html', 'mouseleave');
        await page.mouse.up();
        assert.deepEqual(await rect('DIV_INFO_ID'), [705, 45, 277, 537]);

        // The selected drive's label: blue while the tree holds the focus, grey once it has gone.
        const label = '.driveLine >> nth=0 >> span >> nth=-1';
        await page.click('.driveLine >> nth=0');
        const colour = () => page.$eval('#DIV_TREE_ID .selected, #DIV_TREE_ID .selectedBlurred', (e) => getComputedStyle(e).backgroundColor);
        assert.equal(await colour(), 'rgb(83, 145, 205)');
        await page.click('#banner');
        assert.equal(await colour(), 'rgb(204, 204, 204)');
        assert.ok(await page.$eval(label, (e) => e.className === 'selectedBlurred'));
        await page.click('.driveLine >> nth=0');
        assert.equal(await colour(), 'rgb(83, 145, 205)');
        assert.deepEqual(full.errors, []);

        // The authentication table of a drive on a controller that authenticates its drives.
        const authenticated = JSON.parse(JSON.stringify(data));
        const controller = authenticated.SSDWearGaugeReport.DeviceList[0];
        controller.IdentifyController = list({ 'Even More Controller Flags': '0x00004000' });
        controller.DeviceList[1].PhysicalDriveStatus.push(...list({ 'Vexlock Authentication': '0x01', 'Drive Authentication': '0x80', 'Vexlock Application Version': '7' }));
        const auth = await open(browser, authenticated);
        await auth.page.click('.driveLine >> nth=0');
        const details = await auth.page.textContent('#DIV_INFO_ID');
        assert.ok(details.includes('Physical Drive AuthenticationDrive Authentication StatusOKDrive Carrier Authentication StatusOKVexlock Application Version7'), details);
        assert.deepEqual(auth.errors, []);
        console.log('ok');
    } finally {
        await browser.close();
    }
})().catch((e) => {
    console.error(e);
    process.exit(1);
});
