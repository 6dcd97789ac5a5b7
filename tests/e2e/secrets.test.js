// A page that asks for a new password, on the default simulated machine with encryption not yet
// set up on its first controller, filled in as a user types: the password is masked, typed twice
// and checked equal before anything is sent, and never put back into a field or onto the screen.
// Secrets typed at the console however they are joined to the words around them, or on a line of
// their own where a secret was wanted, show nowhere: not in the console's transcript, kvt's
// output, its debug log file or the simulator's command log.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const assert = require('node:assert/strict');
const support = require('./support');
const ops = require('./operations');

support.requireTools();

const CTL = 'AC:3134319683';
const PASSWORD = 'Pw-e2e-4711!';
const PASSWORD_ROW = ops.control('ATTR_NAME_NEW_PASSWORD');

// Every field of the page and all its text: none holds the password.
async function holdsPassword(page) {
    return page.evaluate((secret) => {
        const fields = Array.from(document.querySelectorAll('input, textarea')).some((input) => input.value.includes(secret));
        return fields || document.body.innerText.includes(secret) || document.body.innerHTML.includes(secret);
    }, PASSWORD);
}

test('a new password: masked, typed twice, checked before sending, never echoed', { timeout: 900000 }, async (t) => {
    const folder = support.tempFolder('secrets');
    const machine = ops.editedMachine(folder, 'secrets.json', (config) => {
        config.controllers[0].encryption = { enabled: false, keyManagement: 'local' };
    });
    const { kvt, browser } = await support.startKvtAndChromium(t, { folder, env: { KVT_PLATFORM: 'sim:' + machine } });
    const page = await ops.openPage(browser, kvt);
    await ops.pick(page, CTL);
    await page.waitForSelector(`#tree li:has(> button[data-device="${CTL}"]) > ul[data-expanded]`);
    await ops.openOperation(page, CTL + ':EM', 'OPERATION_WRITE_SET_ENCRYPTION_MODE');

    assert.equal(await page.getAttribute(PASSWORD_ROW, 'data-widget'), 'secret-twice');
    const fields = await page.$$eval(PASSWORD_ROW + ' input', (n) => n.map((i) => [i.type, i.value]));
    assert.deepEqual(fields, [['password', ''], ['password', '']], 'both fields masked, and empty');
    assert.equal(await page.textContent(PASSWORD_ROW + ' .repeat-label'), 'Confirm password');

    await page.fill(ops.control('ATTR_NAME_KEK_NAME') + ':visible input', 'kvt-e2e-master-key');
    // Passwords that break the page's own rules (its length bounds, ASCII only) are refused with
    // the rule in words; nothing is sent.
    for (const [typed, reason] of [
        ['a', /^Enter at least \d+ characters\.$/],
        ['Pässwort-e2e', /^Use only ASCII letters, digits, spaces and punctuation\.$/],
    ]) {
        await page.fill(PASSWORD_ROW + ' input.secret:not(.repeat)', typed);
        await page.fill(PASSWORD_ROW + ' input.repeat', typed);
        const refused = await ops.submissionsDuring(page, async () => {
            await page.click('#operation-page button[data-action="Execute"]');
            await page.waitForSelector(PASSWORD_ROW + ' .control-note:not([hidden])');
        });
        assert.deepEqual(refused, [], typed);
        assert.match(await page.textContent(PASSWORD_ROW + ' .control-note'), reason);
    }

    await page.fill(PASSWORD_ROW + ' input.secret:not(.repeat)', PASSWORD);
    await page.fill(PASSWORD_ROW + ' input.repeat', PASSWORD + 'x');
    const differing = await ops.submissionsDuring(page, async () => {
        await page.click('#operation-page button[data-action="Execute"]');
        await page.waitForSelector(PASSWORD_ROW + ' .control-note:not([hidden])');
    });
    assert.deepEqual(differing, [], 'nothing is sent while the entries differ');
    assert.equal(await page.textContent(PASSWORD_ROW + ' .control-note'), 'The two entries differ: type the same in both.');
    assert.equal(await page.getAttribute(PASSWORD_ROW, 'data-value'), '', 'the row never says what was typed');

    await page.fill(PASSWORD_ROW + ' input.repeat', PASSWORD);
    const from = kvt.simLines().length;
    const sent = await ops.submissionsDuring(page, () => ops.pressAndWait(page, 'button[data-action="Execute"]'));
    assert.equal(sent.length, 1);
    const values = sent[0].split('&').map((pair) => decodeURIComponent(pair.slice(pair.indexOf('=') + 1)));
    assert.equal(values.filter((value) => value === PASSWORD).length, 1, 'the password is sent, once');
    // The server asks to confirm the settings to record: the password is on no field and in no
    // text of the page.
    assert.equal(await page.getAttribute('#operation-page', 'data-state'), 'confirm');
    assert.equal(await holdsPassword(page), false, 'the confirmation holds no password');
    await ops.checkScreen(page, 'password-confirm');

    await ops.pressAndWait(page, 'button[data-action="Execute"]');
    assert.equal(await page.getAttribute('#operation-page', 'data-state'), 'result');
    assert.equal(await page.textContent('#operation-page .operation-status'), 'Done.');
    assert.ok(ops.writesSince(kvt, from).includes('1Eh'), 'the encryption was set up');
    assert.equal(await holdsPassword(page), false, 'the result holds no password');
    assert.ok(!kvt.simLines().some((line) => line.includes(PASSWORD)), 'the command log holds no password');
    assert.ok(!kvt.stdout.includes(PASSWORD) && !kvt.stderr.includes(PASSWORD), 'kvt printed no password');
    await ops.checkScreen(page, 'password-done');
    assert.deepEqual(await ops.missingTexts(page), []);
});

test('a console secret shows nowhere, whatever joins it to the words around it or on its own line', { timeout: 900000 }, async (t) => {
    const folder = support.tempFolder('secrets-console');
    const machine = ops.editedMachine(folder, 'console.json', (config) => {
        config.controllers.find((c) => c.slot === 3).encryption = { enabled: true, cryptoOfficerPasswordSet: true };
    });
    const debugLog = path.join(folder, 'debug.log');
    const { kvt, browser } = await support.startKvtAndChromium(t, {
        folder,
        env: { KVT_PLATFORM: 'sim:' + machine },
        args: ['-ui', 'headless', '-urlfile', path.join(folder, 'url'), '-vlogfile', debugLog],
    });
    const page = await support.newPage(browser);
    await page.goto(await kvt.startUrl());
    await page.waitForSelector('body[data-session="valid"]');
    await page.click('button[data-view="console"]');

    const lines = [
        'ctrl slot=3 login user=crypto,password={S}',
        'ctrl slot=3 login user=crypto\u00a0password={S}',
        'ctrl slot=3 login user=crypto\u3000{S}',
        'ctrl slot=3 logon user=crypto {S}',
        'ctrl slot=3 setpasswd suser=user;spassword={S}',
        'ctrl slot=3 setrecoveryparams question=pet,answer={S}',
    ];
    const secrets = lines.map((line, n) => 'Zr' + (10 + n) + '#Wq' + (10 + n) + '!x');
    let replies = 0;
    for (const [n, line] of lines.entries()) {
        await page.fill('#console-line', line.replace('{S}', secrets[n]));
        await page.press('#console-line', 'Enter');
        await page.waitForSelector(`#console-output[data-replies="${++replies}"]`);
    }
    // A secret typed on a line of its own: after a line that left it out, in place of the answer
    // to the question asking for it (the page declines the question, then runs the line), in a
    // help line about a verb taking one, as the value of a word of the engine's in its place.
    const type = async (line, more = 1) => {
        await page.fill('#console-line', line);
        await page.press('#console-line', 'Enter');
        replies += more;
        await page.waitForSelector(`#console-output[data-replies="${replies}"]`);
    };
    const alone = ['Zr30#Wq30!x', 'Zr31#Wq31!x', 'Zr32#Wq32!x', 'Zr33#Wq33!x'];
    secrets.push(...alone);
    await type('ctrl slot=3 login user=crypto password=');
    await type(alone[0]);
    await type('ctrl slot=3 login user=crypto');
    await page.waitForSelector('#console-question:not([hidden])');
    await type(alone[1], 2);
    await type('help login ' + alone[2]);
    await type('ctrl slot=3 login user=crypto ld=' + alone[3]);
    const typedAlone = await page.textContent('#console-output');
    assert.equal(typedAlone.split('\n> ********\n').length - 1, 2, typedAlone);
    assert.ok(typedAlone.includes('\n> help login ********\n'), typedAlone);
    assert.ok(typedAlone.includes('\n> ctrl slot=3 login user=crypto ld=********\n'), typedAlone);

    // Without the engine's echo the page cannot tell the secret from the rest: it masks the line.
    // The echo comes with the line's reply too: both lose it, the echo's request failing only
    // after the reply came (the order a loaded machine may take).
    let replied;
    const reply = new Promise((resolve) => (replied = resolve));
    await page.route('**/EchoCLICommand.json*', async (route) => {
        await reply;
        await route.abort();
    });
    await page.route('**/BeginCLICommand.json*', async (route) => {
        const response = await route.fetch();
        const body = await response.json();
        delete body.Echo;
        await route.fulfill({ response, json: body });
        replied();
    });
    const lost = 'Zr99#Wq99!x';
    secrets.push(lost);
    await page.fill('#console-line', 'ctrl slot=3 login user=crypto password ' + lost);
    await page.press('#console-line', 'Enter');
    await page.waitForSelector(`#console-output[data-replies="${++replies}"]`);
    const transcript = await page.textContent('#console-output');
    assert.ok(transcript.includes('\n> ********\n'), transcript);

    await kvt.stop();
    const places = {
        'the console': transcript,
        'kvt\'s output': kvt.stdout + kvt.stderr,
        'the debug log': fs.readFileSync(debugLog, 'utf8'),
        'the command log': kvt.simLines().join('\n'),
    };
    assert.ok(places['the debug log'].length > 0, 'the debug log was written');
    for (const secret of secrets)
        for (const part of [secret, secret.slice(0, 4), secret.slice(5, 9)])
            for (const [place, text] of Object.entries(places))
                assert.ok(!text.toLowerCase().includes(part.toLowerCase()), `${place} shows ${part}:\n${text.slice(0, 4000)}`);
});
