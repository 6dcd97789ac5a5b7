// The diagnostic report where a user reads it, on the default machine: in kvt's report view
// (under the page's strict content security policy) and from the unzipped archive, its
// ZORReport.htm opened as a file; and the SSD wear report's view. Each page must show the device
// sections with their styles and log no console error. Screenshots go to KVT_E2E_ARTIFACTS (the
// build folder's e2e-artifacts/reportview).
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const support = require('./support');

support.requireTools();

const ARTIFACTS = process.env.KVT_E2E_ARTIFACTS || path.join(os.tmpdir(), 'kvt-e2e-reportview');

// The console errors and uncaught exceptions of a page, as they come.
function watchErrors(page) {
    const errors = [];
    page.on('console', (message) => {
        if (message.type() === 'error') errors.push(message.text());
    });
    page.on('pageerror', (error) => errors.push(String(error)));
    // The failed loads by address, which the console names without one.
    page.on('response', (response) => {
        if (response.status() >= 400) errors.push(response.status() + ' ' + response.url());
    });
    return errors;
}

async function screenshot(page, name) {
    fs.mkdirSync(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: path.join(ARTIFACTS, name + '.png') });
}

// The rendered text of the first device table whose caption holds caption.
async function sectionText(page, scope, caption) {
    return page.evaluate(
        ([root, wanted]) => {
            const tables = document.querySelectorAll(root + ' table.dataTable');
            for (const table of tables) {
                const title = table.querySelector('caption');
                if (title && title.textContent.includes(wanted)) {
                    const box = table.getBoundingClientRect();
                    return { text: table.innerText, height: box.height, width: box.width };
                }
            }
            return null;
        },
        [scope, caption]
    );
}

async function runReport(page, kind) {
    await page.selectOption('#report-kind', kind);
    await page.click('#report-start');
    await page.waitForSelector('#report-state[data-state="done"]', { timeout: 600000 });
}

test('the reports as a user reads them', { timeout: 1500000 }, async (t) => {
    const { kvt, browser } = await support.startKvtAndChromium(t);
    const url = await kvt.startUrl();
    const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    page.setDefaultTimeout(180000);
    const errors = watchErrors(page);
    await page.goto(url);
    await page.waitForSelector('body[data-session="valid"]');
    await page.click('button[data-view="reports"]');

    await t.test("the diagnostic report in kvt's report view", async () => {
        await runReport(page, 'BeginZORReport');
        await page.click('#report-view');
        await page.waitForSelector('#report-html[data-loaded="BeginZORReport"] table.dataTable');
        const controller = await sectionText(page, '#report-html', 'Quorvex RA-501i in slot 3');
        assert.ok(controller && controller.height > 0, 'the controller section is shown');
        assert.match(controller.text, /Report Section\(s\):/);
        assert.match(controller.text, /Identify Controller/);
        const drive = await sectionText(page, '#report-html', 'Physical Drive (600 GB SAS HDD) 1I:1:1');
        assert.ok(drive && drive.height > 0, 'the drive section is shown');
        assert.match(drive.text, /Physical Drive Status/);
        // The storage enclosure collector's section: the bus parameters of its cage and the
        // subcomponent versions its processor reports.
        const shelf = await sectionText(page, '#report-html', 'Quorvex D2612 Enclosure at Port 3E : Box 2');
        assert.ok(shelf, 'the storage enclosure has a section');
        assert.match(shelf.text, /Sense Bus Parameters/);
        assert.match(shelf.text, /Subcomponent Versions/);
        // The report's own style applies: its caption rows are shaded, its field tables ruled.
        const look = await page.$eval('#report-html tr.captionRow th', (cell) => {
            const style = getComputedStyle(cell);
            return { background: style.backgroundColor, weight: style.fontWeight };
        });
        assert.deepEqual(look, { background: 'rgb(216, 224, 234)', weight: '700' });
        assert.equal(await page.$eval('#report-html table.dataTable', (table) => getComputedStyle(table).borderCollapse), 'collapse');
        // A section link scrolls the view to the section.
        const before = await page.$eval('#report-html', (view) => view.scrollTop);
        await page.click('#report-html a.reportLink[data-section="Physical Drive Status"] >> nth=0');
        await support.waitFor('the view to scroll', () => page.$eval('#report-html', (view) => view.scrollTop > 0), 30000);
        assert.ok((await page.$eval('#report-html', (view) => view.scrollTop)) !== before);
        // Nothing of the report runs as script or lands as a page id.
        assert.equal(await page.$$eval('#report-html script, #report-html [style], #report-html [onclick]', (n) => n.length), 0);
        assert.equal(await page.$('#report-html [id]'), null);
        await screenshot(page, 'report-view');
        assert.deepEqual(errors, []);
    });

    await t.test('the archive unzipped and its ZORReport.htm opened as a file', async () => {
        const [download] = await Promise.all([page.waitForEvent('download'), page.click('#report-download')]);
        const folder = fs.mkdtempSync(path.join(kvt.folder, 'archive-'));
        const zip = path.join(folder, 'ZORReport.zip');
        await download.saveAs(zip);
        assert.equal(support.run('unzip', ['-q', zip, '-d', path.join(folder, 'unzipped')]).status, 0);
        const viewer = await context.newPage();
        const viewerErrors = watchErrors(viewer);
        await viewer.goto('file://' + path.join(folder, 'unzipped', 'ZORReport.htm'));
        await viewer.waitForLoadState('load');
        const area = await viewer.$eval('#ZOR_CONTAINER_AREA', (e) => e.getBoundingClientRect().height);
        assert.ok(area > 400, 'the report area fills the window, not ' + area + ' pixels');
        const controller = await sectionText(viewer, '#ZOR_CONTAINER_AREA', 'Quorvex RA-501i in slot 3');
        assert.ok(controller && controller.height > 0 && controller.width > 0, 'the controller section is shown');
        assert.match(controller.text, /Identify Controller/);
        const drive = await sectionText(viewer, '#ZOR_CONTAINER_AREA', 'Physical Drive (600 GB SAS HDD) 1I:1:1');
        assert.ok(drive && drive.height > 0, 'the drive section is shown');
        assert.match(drive.text, /Physical Drive Status/);
        assert.ok(await viewer.isVisible('text=Top-Level Controller(s)'));
        // The links scroll the report area.
        await viewer.click('#ZOR_CONTAINER_AREA a.reportLink[data-device][data-section] >> nth=3');
        await support.waitFor('the area to scroll', () => viewer.$eval('#ZOR_CONTAINER_AREA', (e) => e.scrollTop > 0), 30000);
        await viewer.click('#ZOR_CONTAINER_AREA a.reportLink[data-top] >> nth=0');
        await support.waitFor('the area back at the top', () => viewer.$eval('#ZOR_CONTAINER_AREA', (e) => e.scrollTop === 0), 30000);
        await screenshot(viewer, 'archive-viewer');
        assert.deepEqual(viewerErrors, []);
        await viewer.close();
    });

    await t.test("the SSD wear report's view shows its drives", async () => {
        await runReport(page, 'BeginSSDReport');
        await page.click('#report-view');
        await page.waitForSelector('#report-html[data-loaded="BeginSSDReport"] table.ssd-wear');
        const rows = await page.$$eval('#report-html table.ssd-wear tr', (r) => r.map((row) => row.innerText));
        assert.ok(rows.length > 2, rows.join('\n'));
        assert.match(rows[0], /Controller/);
        assert.ok(rows.slice(1).every((row) => /SSD/.test(row)), rows.join('\n'));
        assert.ok(rows.some((row) => /Port 1I : Box 1 : Bay 5/.test(row)), rows.join('\n'));
        assert.equal(await page.isVisible('#report-text'), false);
        await screenshot(page, 'ssd-wear-view');
        assert.deepEqual(errors, []);
    });
});
