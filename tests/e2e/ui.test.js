// The browser interface end to end: kvt -ui headless on the default simulated machine, Chromium
// on its start URL, the user's paths through the page, and Exit.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const support = require('./support');

support.requireTools();

// A command from inside the page, as the page sends it (token from sessionStorage).
async function pageCommand(page, name, values) {
    return page.evaluate(
        async ([commandName, parameters]) => {
            const body = parameters.map((v, k) => 'PV' + k + '=' + encodeURIComponent(v)).join('&');
            const reply = await fetch(commandName + '.json', {
                method: 'POST',
                headers: { 'X-KVT-Token': sessionStorage.getItem('kvt.token') },
                body,
            });
            return reply.json();
        },
        [name, values]
    );
}

test('the browser interface drives kvt from start to exit', { timeout: 900000 }, async (t) => {
    const kvt = new support.Kvt();
    const downloads = support.tempFolder('downloads');
    const browser = await support.launchChromium([], downloads);
    t.after(async () => {
        await browser.close().catch(() => {});
        await kvt.stop();
        kvt.cleanUp();
        fs.rmSync(downloads, { recursive: true, force: true });
    });

    const url = await kvt.startUrl();
    const token = support.tokenOf(url);
    assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/kvt\.htm\?WLA=1#t=.+$/);
    assert.equal(fs.statSync(kvt.urlFile).mode & 0o777, 0o600);

    const context = await browser.newContext({ acceptDownloads: true });
    const page = await context.newPage();
    page.setDefaultTimeout(180000);
    // What the browser reports while the page loads: errors on its console, a failed request
    // among them (the icon a browser asks for on its own, for one).
    const loadErrors = [];
    page.on('console', (m) => m.type() === 'error' && loadErrors.push(m.text()));
    page.on('pageerror', (e) => loadErrors.push(String(e)));
    await page.goto(url);
    await page.waitForSelector('body[data-session="valid"]');
    await page.waitForSelector('#tree[data-loaded="true"]');
    await t.test('the page loads without an error on its console', async () => {
        assert.deepEqual(loadErrors, []);
        const icon = await page.evaluate(async () => {
            const reply = await fetch('/favicon.ico');
            return [reply.status, reply.headers.get('content-type')];
        });
        assert.deepEqual(icon, [200, 'image/vnd.microsoft.icon']);
    });
    assert.equal(await page.evaluate(() => window.location.hash), '');
    assert.equal(await page.evaluate(() => window.location.href), url.slice(0, url.indexOf('#')));

    await t.test('the tree shows the controllers by name', async () => {
        await page.waitForSelector('#tree[data-loaded="true"]');
        let named = 0;
        let count = 0;
        for (const type of ['TypeQuorvexController', 'TypeHostBusAdapter']) {
            const ids = (await pageCommand(page, 'EnumerateDevices', [type])).RequestResult;
            for (const id of ids) {
                // The name the server gives (a controller's details may not name it yet).
                const tasks = await pageCommand(page, 'EnumerateAllowedDeviceTasks', [id]);
                const name = tasks.MARKETING_NAME || tasks.NAME || id;
                const label = await page.textContent(`#tree button[data-device="${id}"] .label`);
                assert.ok(label.includes(name), id + ': ' + label);
                count++;
                if (name !== id) named++;
            }
        }
        assert.ok(count >= 4, 'the default machine shows its RAID controller and host bus adapters');
        assert.ok(named >= 3, 'controllers appear by name');
    });

    const controller = (await pageCommand(page, 'EnumerateDevices', ['TypeQuorvexController'])).RequestResult[0];

    await t.test("a controller's details load", async () => {
        await page.click(`#tree button[data-device="${controller}"]`);
        await page.waitForSelector(`#details[data-device="${controller}"]`);
        assert.equal(await page.getAttribute('#details', 'data-status'), '0');
        await page.waitForSelector('#operations button[data-operation]');
        await page.waitForSelector(`#tree li:has(> button[data-device="${controller}"]) > ul[data-expanded]`);
    });

    await t.test('identify blinks the controller\'s drives', async () => {
        const before = kvt.simLines().length;
        await page.click('#identify');
        await page.waitForSelector('#operation-page[data-operation="OPERATION_WRITE_DEVICE_BLINK"]');
        // The page offers the durations; OK lights the LEDs for the first.
        const durations = await page.$$eval('#operation-page .control[data-name="ATTR_NAME_CONTROL_IDENTIFICATION_LEDS_DURATION"] .choice', (o) => o.map((x) => x.textContent));
        assert.deepEqual(durations, ['Until you leave this controller', 'Until kvt ends', '1 hour', '4 hours', '24 hours']);
        await page.click('#operation-page button[data-action="Execute"]');
        await page.waitForSelector('#operation-page[data-state="result"]');
        assert.equal(await page.getAttribute('#operation-page', 'data-status'), 'ExecutedWithMessage');
        // The result says what blinks and for how long.
        assert.match(await page.textContent('#operation-page .note'), /blinks? until you leave this controller\.$/);
        const blink = await support.waitFor('the blink in the command log', () =>
            kvt.simLines().slice(before).find((l) => / BMIC 27h op 16h /.test(l))
        );
        assert.ok(blink);
    });

    await t.test('a confirmation resends the values the user gave, ending with Confirmed', async () => {
        // The server's first answer is made a confirmation request; the page must answer it with
        // the same submission and ("Confirmed", "Yes") last, from what it kept itself.
        const bodies = [];
        await page.route('**/ExecuteOperation.json', async (route) => {
            bodies.push(route.request().postData() || '');
            if (bodies.length > 1) return route.continue();
            // The answer names the same page, as the server's answers do.
            const pageId = new URLSearchParams(bodies[0]).get('PV0');
            return route.fulfill({
                status: 200,
                contentType: 'application/json',
                body: JSON.stringify({
                    RequestStatus: 0,
                    RequestResult: {
                        Name: 'OPERATION_WRITE_DEVICE_BLINK', Status: 'ConfirmNeeded', Phase: '0', PageId: pageId,
                        Notes: [], Controls: [], GUIParams: {},
                        ValidationNotes: [{ NoteType: 'CONFIRM', NoteContent: ['STR_CONFIRM_CONTINUE'] }],
                        Buttons: [
                            { Action: 'Execute', Operation: 'OPERATION_WRITE_DEVICE_BLINK', Label: 'STR_OK_BUTTON', DefaultButton: true },
                            { Action: 'Dismiss', Operation: '', Label: 'STR_CANCEL', DefaultButton: false },
                        ],
                    },
                }),
            });
        });
        await page.click('#identify');
        await page.waitForSelector('#operation-page[data-operation="OPERATION_WRITE_DEVICE_BLINK"][data-status=""]');
        await page.click('#operation-page button[data-action="Execute"]');
        await page.waitForSelector('#operation-page[data-status="ConfirmNeeded"]');
        assert.equal(await page.$('#operation-page [data-name]'), null, 'no form to fill in again');
        await page.click('#operation-page button[data-action="Execute"]');
        // The identification is on now: this page switches it off, and its result says so.
        await page.waitForSelector('#operation-page[data-state="result"][data-status^="Executed"]');
        await page.unroute('**/ExecuteOperation.json');
        assert.equal(bodies.length, 2);
        const pairs = bodies[0].split('&').length / 2;
        assert.equal(bodies[1], bodies[0] + '&PN' + pairs + '=Confirmed&PV' + pairs + '=Yes');
    });

    await t.test('a diagnostic report runs, and its archive downloads whole', async () => {
        await page.click('button[data-view="reports"]');
        await page.click('#report-start');
        await page.waitForSelector('#report-state[data-state="done"]', { timeout: 600000 });
        await page.click('#report-view');
        // Rendered in the page when it is HTML, else as text.
        await page.waitForFunction(
            () => document.getElementById('report-html').childElementCount > 0 || document.getElementById('report-text').textContent.length > 0
        );
        const [download] = await Promise.all([page.waitForEvent('download'), page.click('#report-download')]);
        assert.equal(download.suggestedFilename(), 'ZORReport.zip');
        const saved = path.join(downloads, 'ZORReport.zip');
        await download.saveAs(saved);
        const check = support.run('unzip', ['-t', saved]);
        assert.equal(check.status, 0, check.stdout + check.stderr);
    });

    await t.test('a console line answers', async () => {
        await page.click('button[data-view="console"]');
        await page.fill('#console-line', 'help');
        await page.press('#console-line', 'Enter');
        await page.waitForSelector('#console-output[data-replies="1"]');
        const output = await page.textContent('#console-output');
        assert.ok(output.length > '> help\n'.length, output);
    });

    await t.test('the other views answer', async () => {
        await page.click('button[data-view="activities"]');
        await page.waitForSelector('#activities[data-loaded]');
        await page.click('button[data-view="settings"]');
        await page.waitForFunction(() => document.querySelectorAll('#variables tr').length > 5);
        // The device types row comes last, after a request of its own.
        await page.waitForFunction(() => /TypeQuorvexController/.test(document.getElementById('variables').textContent));
        await page.click('button[data-view="dashboard"]');
    });

    await t.test('no command line holds the token', () => {
        assert.deepEqual(support.commandLinesHolding(token), []);
    });

    await t.test('Exit ends kvt with 0', async () => {
        await page.click('button[data-view="devices"]');
        // A request after the exit request, within kvt's grace time, cancels the exit: the page
        // sends none (no keep-alive, no session end as it closes). Only the command, page and
        // archive requests count; an icon the tree still draws as it closes cancels nothing.
        const sent = [];
        page.on('request', (request) => {
            const pathname = new URL(request.url()).pathname;
            if (/\.(json|htm|zip)$/.test(pathname)) sent.push(pathname);
        });
        await page.evaluate(() => document.querySelector('button[data-view="activities"]').click());
        // The page may close itself with kvt's exit.
        await page.click('#exit', { noWaitAfter: true }).catch(() => {});
        assert.equal(await kvt.waitForExit(120000), 0, kvt.stderr);
        const afterExit = sent.slice(sent.indexOf('/ExitApplication.json'));
        assert.deepEqual(afterExit, ['/ExitApplication.json'], sent.join(' '));
        assert.equal(fs.existsSync(kvt.urlFile), false, 'the URL file is removed');
    });
});
