// Pages of other sites in the same Chromium reach for kvt's server: a page on another loopback
// port (cross-origin requests of every kind the browser allows without asking) and a rebound
// host name that resolves to the loopback address. Every one is refused: nothing they ask for
// happens, kvt runs on and the user's own page keeps working.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const support = require('./support');

support.requireTools();

const blinkBody = (controller) =>
    `PN0=a&PV0=OPERATION_WRITE_DEVICE_BLINK&PN1=b&PV1=${encodeURIComponent(controller)}`;
const executeBody = 'PN0=Button&PV0=Execute&PN1=ATTR_NAME_BLINK_INTERVAL&PV1=86400';

// The attacker's page: it knows the port and the controller's id, not the token.
function attackPage(port, controller) {
    const target = `http://127.0.0.1:${port}`;
    const blink = blinkBody(controller);
    const execute = executeBody;
    return `<!DOCTYPE html><html><head><title>elsewhere</title></head><body>
<img id="img" src="${target}/ExitApplication.json">
<iframe id="framed" src="${target}/kvt.htm"></iframe>
<iframe name="sink" id="sink"></iframe>
<form id="form" method="POST" action="${target}/BeginCLICommand.json" target="sink" enctype="text/plain">
<input name="PN0" value="a&amp;PV0=ctrl all show">
</form>
<script>
(async () => {
  const done = [];
  for (const [name, body] of [['GetOperationDetails', '${blink}'], ['ExecuteOperation', '${execute}'],
                              ['ExitApplication', '']]) {
    try {
      await fetch('${target}/' + name + '.json', { method: 'POST', mode: 'no-cors', body });
      done.push(name);
    } catch (e) { done.push(name + ' failed'); }
  }
  document.getElementById('form').submit();
  document.body.dataset.done = done.join(',');
})();
</script></body></html>`;
}

test('pages of other origins cannot reach kvt', { timeout: 900000 }, async (t) => {
    const kvt = new support.Kvt();
    const url = await kvt.startUrl();
    const port = Number(new URL(url).port);
    let controller = '';
    const attacker = http.createServer((request, response) => {
        response.writeHead(200, { 'Content-Type': 'text/html' });
        response.end(attackPage(port, controller));
    });
    await new Promise((resolve) => attacker.listen(0, '127.0.0.1', resolve));
    const browser = await support.launchChromium([`--host-resolver-rules=MAP evil.example 127.0.0.1`]);
    t.after(async () => {
        await browser.close().catch(() => {});
        attacker.close();
        await kvt.stop();
        kvt.cleanUp();
    });

    // The user's own session first, in its own tab.
    const context = await browser.newContext();
    const own = await context.newPage();
    own.setDefaultTimeout(180000);
    await own.goto(url);
    await own.waitForSelector('#tree[data-loaded="true"]');
    controller = await own.getAttribute('#tree button[data-type="TypeQuorvexController"]', 'data-device');
    assert.ok(controller);
    const linesBefore = kvt.simLines().length;

    await t.test('another loopback port: fetch, image, form and frame are refused', async () => {
        const evil = await context.newPage();
        evil.setDefaultTimeout(180000);
        await evil.goto(`http://127.0.0.1:${attacker.address().port}/`);
        await evil.waitForSelector('body[data-done]');
        // The form's reply (or its refusal) has arrived in its frame.
        await evil.waitForFunction(() => {
            try {
                return document.getElementById('sink').contentWindow.location.href !== 'about:blank';
            } catch (e) {
                return true; // navigated elsewhere
            }
        });
        // The framed interface never shows: the frame holds no page of ours (at most the
        // browser's own notice that the page refused to be framed).
        const framed = await (await evil.$('#framed')).contentFrame();
        const ours = framed
            ? await framed.evaluate(() => !!document.querySelector('script[src="kvt.js"]')).catch(() => false)
            : false;
        assert.equal(ours, false, 'the framed page stays empty');
        await evil.close();
    });

    await t.test('a rebound host name gets nothing', async () => {
        const rebound = await context.newPage();
        for (const pathName of ['/kvt.htm', '/SelectDevice.json?PN0=a&PV0=AC%3Actl1']) {
            const response = await rebound.goto(`http://evil.example:${port}${pathName}`);
            assert.equal(response.status(), 402, pathName);
            assert.doesNotMatch(await response.text(), /kvt\.js|SelectStatus/);
        }
        await rebound.close();
    });

    await t.test('nothing happened and kvt runs on', async () => {
        // ExitApplication would have ended kvt after its 3-second grace time.
        assert.equal(await kvt.waitForExit(8000), null, 'kvt still runs');
        const blinks = kvt.simLines().slice(linesBefore).filter((l) => / BMIC 27h op 16h /.test(l));
        assert.deepEqual(blinks, []);
        // The user's page still works.
        await own.click(`#tree button[data-device="${controller}"]`);
        await own.waitForSelector('#details[data-status="0"]');
        // The same two requests from the user's page, with its token, do blink: the refused
        // ones would have.
        const mark = kvt.simLines().length;
        await own.evaluate(async ([blink]) => {
            const token = sessionStorage.getItem('kvt.token');
            const post = (name, body) => fetch(name + '.json', { method: 'POST', headers: { 'X-KVT-Token': token }, body }).then((r) => r.json());
            // The submission names the page it answers and carries its control's value, as the
            // page's own do.
            const opened = await post('GetOperationDetails', blink);
            const duration = opened.RequestResult.Controls.find((c) => c.Name === 'ATTR_NAME_CONTROL_IDENTIFICATION_LEDS_DURATION');
            await post(
                'ExecuteOperation',
                'PN0=PageId&PV0=' + opened.RequestResult.PageId + '&PN1=Button&PV1=Execute&PN2=' + duration.Name + '&PV2=' + encodeURIComponent(duration.Values[0])
            );
        }, [blinkBody(controller)]);
        await support.waitFor('the blink', () =>
            kvt.simLines().slice(mark).some((l) => / BMIC 27h op 16h /.test(l))
        );
    });
});
