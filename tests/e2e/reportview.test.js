// The diagnostic report where a user reads it, on the default machine: in kvt's report view
// (under the page's strict content security policy) and from the unzipped archive, its
// ZORReport.htm opened as a file; and the SSD wear report's view. Each page must show the device
// sections with their styles and log no console error. Then the report of a thousand drives: its
// progress never goes back, and its view shows the first page at once and fills as it is read.
// Screenshots go to KVT_E2E_ARTIFACTS (the build folder's e2e-artifacts/reportview).
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const support = require('./support');

const LARGE_MACHINE = path.join(__dirname, '..', '..', 'sim', 'tests', 'configs', 'report-1000.json');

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

// The rendered text of the first device table whose caption holds caption, scrolled into view
// first as a reader would (kvt's view lays a section out only when it comes near the visible part).
async function sectionText(page, scope, caption) {
    return page.evaluate(
        async ([root, wanted]) => {
            const tables = document.querySelectorAll(root + ' table.dataTable');
            for (const table of tables) {
                const title = table.querySelector('caption');
                if (title && title.textContent.includes(wanted)) {
                    table.scrollIntoView({ block: 'nearest' });
                    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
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

// The page's own clock: Playwright's selector waits walk the whole document, which a report of a
// thousand drives makes slow, so the page notes when things happen and the test reads the notes.
test('the report of a thousand drives: progress that never goes back, a view that opens at once', { timeout: 1500000 }, async (t) => {
    const { kvt, browser } = await support.startKvtAndChromium(t, { env: { KVT_PLATFORM: 'sim:' + LARGE_MACHINE } });
    const url = await kvt.startUrl();
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    page.setDefaultTimeout(600000);
    const errors = watchErrors(page);
    await page.goto(url);
    await page.waitForSelector('body[data-session="valid"]');
    await page.click('button[data-view="reports"]');
    await page.evaluate(() => {
        const bar = document.getElementById('report-progress');
        window.progressSeen = [];
        new MutationObserver(() => window.progressSeen.push(bar.value)).observe(bar, { attributes: true });
    });
    await runReport(page, 'BeginZORReport');
    const progress = await page.evaluate(() => window.progressSeen);
    assert.equal(progress[progress.length - 1], 100, progress.join(' '));
    for (let i = 1; i < progress.length; i++) assert.ok(progress[i] >= progress[i - 1], 'the bar went back: ' + progress.join(' '));

    await page.evaluate(() => {
        const view = document.getElementById('report-html');
        const notes = (window.viewNotes = {});
        document.getElementById('report-view').addEventListener('click', () => (notes.clicked = performance.now()), { capture: true });
        new MutationObserver(() => {
            if (notes.shown || !view.querySelector('table.dataTable')) return;
            notes.sectionsThen = view.childElementCount;
            // Drawn in the frame after the table came in.
            requestAnimationFrame(() => (notes.shown = performance.now()));
        }).observe(view, { childList: true });
    });
    await page.click('#report-view');
    await page.waitForFunction(() => document.getElementById('report-html').dataset.loaded === 'BeginZORReport', null, { polling: 500, timeout: 600000 });
    const notes = await page.evaluate(() => Object.assign(window.viewNotes, { sections: document.getElementById('report-html').childElementCount }));
    // About 43 s when the view waited for the whole report; the first page now comes with the
    // reply's first bytes, the rest as they are read.
    const firstPage = notes.shown - notes.clicked;
    t.diagnostic('first page after ' + Math.round(firstPage) + ' ms, with ' + notes.sectionsThen + ' of ' + notes.sections + ' sections');
    assert.ok(firstPage < 10000, 'the first page took ' + Math.round(firstPage) + ' ms');
    assert.ok(notes.sectionsThen < notes.sections / 10, 'shown with ' + notes.sectionsThen + ' of ' + notes.sections + ' sections');
    // The information table and a section for each of the 1,033 devices.
    assert.equal(notes.sections, 1034);
    // A link far down the report scrolls its section to the top of the view, though the sections
    // before it were never laid out.
    const link = '#report-html a.reportLink[data-section="Physical Drive Status"] >> nth=900';
    const device = await page.getAttribute(link, 'data-device');
    await page.click(link);
    await support.waitFor('the section at the top of the view', () =>
        page.evaluate((id) => {
            const view = document.getElementById('report-html');
            const table = Array.from(view.querySelectorAll('table[data-report-id]')).find((e) => e.getAttribute('data-report-id') === id);
            const row = Array.from(table.querySelectorAll('tr.captionRow')).find((e) => e.getAttribute('data-report-id') === 'Physical Drive Status');
            return view.scrollTop > 0 && Math.abs(row.getBoundingClientRect().top - view.getBoundingClientRect().top) < 2;
        }, device)
    , 30000, 250);
    await screenshot(page, 'large-report-view');
    assert.deepEqual(errors, []);
});
