// The console page as a user types at it: kvt -ui headless on the default simulated machine,
// Chromium on its start URL. "help" prints the syntax help; a typed secret is masked in the echo.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const support = require('./support');

support.requireTools();

const SECRET = 'Cons0le-Secret!';

async function typeLine(page, line, replies) {
    await page.fill('#console-line', line);
    await page.press('#console-line', 'Enter');
    await page.waitForSelector(`#console-output[data-replies="${replies}"]`);
    return page.textContent('#console-output');
}

test('the console answers typed lines', { timeout: 900000 }, async (t) => {
    const { kvt, browser } = await support.startKvtAndChromium(t);
    const url = await kvt.startUrl();
    const context = await browser.newContext();
    const page = await context.newPage();
    page.setDefaultTimeout(180000);
    await page.goto(url);
    await page.waitForSelector('body[data-session="valid"]');
    await page.click('button[data-view="console"]');

    await t.test('"help" prints the syntax help', async () => {
        const output = await typeLine(page, 'help', 1);
        assert.ok(output.startsWith('> help\n\nCLI Syntax\n'), output);
        for (const line of ['      <target> <command> [parameter=value]', '   help version', '   help sedtakeownership', '   help <keyword> <keyword> ... <keyword>'])
            assert.ok(output.includes('\n' + line + '\n'), line);
    });

    await t.test('a secret value typed is masked in the echo and shown nowhere', async () => {
        const output = await typeLine(page, `ctrl slot=1 setpasswd password=${SECRET} MK="${SECRET} two"`, 2);
        assert.ok(output.includes('> ctrl slot=1 setpasswd password=******** MK=********\n'), output);
        const shown = await page.evaluate((secret) => document.body.innerHTML.includes(secret) || document.getElementById('console-line').value.includes(secret), SECRET);
        assert.equal(shown, false);
    });

    await t.test('the session keeps its view between lines', async () => {
        await typeLine(page, 'set view=p', 3);
        const output = await typeLine(page, 'show view', 4);
        assert.ok(output.endsWith('> show view\n\n   view=physical\n\n'), output);
        assert.equal(await page.getAttribute('#console-line', 'type'), 'text');
    });
});
