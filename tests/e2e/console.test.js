// The console page as a user types at it: kvt -ui headless on the default simulated machine,
// Chromium on its start URL. "help" prints the syntax help; a typed secret is masked in the echo; a
// show and the detailed configuration tree print what the command line's golden transcripts hold
// for them, a show line the controller's status, and a secret left over on it stays masked; a
// controller's full listing shows as its golden transcript holds it; a delete asks first, its
// question and answer show in the transcript, No or a new line (which declines it first) leave the
// logical drive and Yes deletes one; a diagnostic report typed arrives as the named download, an
// archive unzip accepts, and the console names the file. A yes/no question is answered by its Yes
// and No buttons, any other in the answer field. With encryption set up, password questions take a
// password field and what is typed shows nowhere. On the enclosures machine a device text that
// looks like markup shows as its characters. A modify line writes the controller and the show line
// reads it back; the controller's settings page then opens with the line's value and a value
// clicked there is saved beside it; a sanitize lock change and switching on the drives' write cache ask first and No
// sends nothing. A pass-through INQUIRY dumps its answer; a data-out pass-through asks before it
// writes, and a read shows what it wrote. A heal line rebuilds a degraded array. A modify line that
// turns encryption on with a master key shows the reminder to record it, and the key shows nowhere
// in the page. A killconfig line asks before it deletes every logical drive, and No keeps them
// listed. An erase line is refused on a data drive and, on a free drive, asks first; Yes starts the
// erase, which the drive's show then reports. A logical drive label typed shows in the drive's
// details, and an LED line blinks the drive or answers its duration range. Turning HBA mode on asks
// first and No sends nothing, and a forced power mode line writes. Enabling managed SED encryption
// keeps the master key off the page, and "security show" lists the SPDM certificate slots. While a
// console create holds its controller (its question asked after its first write), a rename the
// page submits for that controller is refused, in view, naming the question, and sends nothing;
// answered, the rename goes through. A line that runs for seconds shows at once, masked as the
// engine masks it, with a running mark until its reply takes the mark's place; a line typed
// meanwhile waits for it, and each reply stands under its own line, questions included. Ctrl-C
// while a line runs ends kvt at once, and the page says kvt ended as it does when idle.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const support = require('./support');

support.requireTools();

const SECRET = 'Cons0le-Secret!';

async function typeLine(page, line, replies) {
    await page.fill('#console-line', line);
    await page.press('#console-line', 'Enter');
    await page.waitForSelector(`#console-output[data-replies="${replies}"]`);
    return page.textContent('#console-output');
}

// The open question as the page offers it, its blanks run together.
async function questionText(page) {
    return (await page.textContent('#console-question-text')).replace(/\s+/g, ' ');
}

// A yes/no question answered by its Yes or No button.
async function answerYesNo(page, yes, replies) {
    await page.click(yes ? '#console-yes' : '#console-no');
    await page.waitForSelector(`#console-output[data-replies="${replies}"]`);
    return page.textContent('#console-output');
}

// A question answered in the answer field (a password field for a password).
async function answerTyped(page, answer, replies) {
    await page.fill('#console-answer', answer);
    await page.press('#console-answer', 'Enter');
    await page.waitForSelector(`#console-output[data-replies="${replies}"]`);
    return page.textContent('#console-output');
}

// kvt on the default machine as edit changes it (written to file in a folder of its own), and
// Chromium on its console view; beforeConsole (when given) gets the page first, in the devices
// view.
async function consoleOnEditedMachine(t, file, edit, beforeConsole) {
    const ops = require('./operations');
    const folder = support.tempFolder('kvt-console-' + path.basename(file, '.json'));
    const machine = ops.editedMachine(folder, file, edit);
    const { kvt, browser } = await support.startKvtAndChromium(t, { folder, env: { KVT_PLATFORM: 'sim:' + machine } });
    const url = await kvt.startUrl();
    const page = await support.newPage(browser);
    await page.goto(url);
    await page.waitForSelector('body[data-session="valid"]');
    if (beforeConsole) await beforeConsole(page);
    await page.click('button[data-view="console"]');
    return { kvt, page };
}

// Kvt on the machine file given (none: the default machine), Chromium on its start URL, the
// console view shown.
async function openConsole(t, machine) {
    const { kvt, browser } = await support.startKvtAndChromium(t, machine ? { env: { KVT_PLATFORM: 'sim:' + machine } } : undefined);
    const page = await support.newPage(browser);
    await page.goto(await kvt.startUrl());
    await page.waitForSelector('body[data-session="valid"]');
    await page.click('button[data-view="console"]');
    return { kvt, page };
}

test('the console answers typed lines', { timeout: 900000 }, async (t) => {
    const { kvt, browser } = await support.startKvtAndChromium(t);
    const url = await kvt.startUrl();
    const page = await support.newPage(browser);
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

    await t.test('the drives of a controller shown as the command line prints them', async () => {
        const line = 'ctrl slot=3 pd all show';
        const golden = fs.readFileSync(path.join(__dirname, '../../projects/LIBKVTSCL/tests/golden/console/show-drives.txt'), 'utf8');
        const start = golden.indexOf(`> ${line}\n`);
        const expected = golden.slice(start, golden.indexOf('[Result', start));
        assert.ok(start >= 0 && expected.includes('physicaldrive 1I:1:1 (port 1I:box 1:bay 1, SAS HDD'), expected);
        const output = await typeLine(page, line, 3);
        assert.ok(output.endsWith(expected), output);
    });

    await t.test('the configuration tree in full as the command line prints it', async () => {
        const line = 'ctrl slot=3 show config detail';
        const golden = fs.readFileSync(path.join(__dirname, '../../projects/LIBKVTSCL/tests/golden/console/show-config-detail.txt'), 'utf8');
        const start = golden.indexOf(`> ${line}\n`);
        const expected = golden.slice(start, golden.indexOf('[Result', start));
        assert.ok(start >= 0 && expected.includes('\n   Array: A\n') && expected.includes('\n      Logical Drive: 1\n'), expected);
        const output = await typeLine(page, line, 4);
        assert.ok(output.endsWith(expected), output.slice(-4000));
    });

    await t.test('the session keeps its view between lines', async () => {
        await typeLine(page, 'set view=p', 5);
        const output = await typeLine(page, 'show view', 6);
        assert.ok(output.endsWith('> show view\n\n   view=physical\n\n'), output);
        assert.equal(await page.getAttribute('#console-line', 'type'), 'text');
    });

    await t.test('a show line prints the status, and a secret left over on it stays masked', async () => {
        const output = await typeLine(page, 'ctrl slot=3 show status', 7);
        assert.ok(output.includes('> ctrl slot=3 show status\n\n'), output);
        assert.ok(output.includes(' in slot 3\n   Controller Status: OK\n'), output);
        const refused = await typeLine(page, `ctrl slot=3 show status password=${SECRET}`, 8);
        assert.ok(refused.endsWith('   controller slot=3 show status password=********\n\nError: "password"  See help for usage.\n\n'), refused);
        const shown = await page.evaluate((secret) => document.body.innerHTML.includes(secret), SECRET);
        assert.equal(shown, false);
    });

    await t.test('a controller shown in full as the command line prints it, blanks kept', async () => {
        const line = 'ctrl slot=3 show';
        const golden = fs.readFileSync(path.join(__dirname, '../../projects/LIBKVTSCL/tests/golden/console/show-controllers.txt'), 'utf8');
        const start = golden.indexOf(`> ${line}\n`);
        const expected = golden.slice(start, golden.indexOf('[Result', start));
        assert.ok(start >= 0 && expected.includes('\n   Serial Number: ZK7310A0C1\n'), expected);
        const output = await typeLine(page, line, 9);
        assert.ok(output.endsWith(expected), output);
    });

    await t.test('a delete asks first: the question and its answer show, and only Yes deletes', async () => {
        const question = 'Warning: Deleting the specified device(s) will result in data being lost.\n         Continue? (y/n) ';
        const from = kvt.simLines().length;
        const deletes = () => kvt.simLines().slice(from).filter((l) => / BMIC 27h op 51h /.test(l)).length;
        const output = await typeLine(page, 'ctrl slot=3 ld 1 delete', 10);
        assert.ok(output.endsWith('> ctrl slot=3 ld 1 delete\n' + question), output.slice(-400));
        assert.equal(await questionText(page), question.replace(/\s+/g, ' '));
        assert.equal(await page.isVisible('#console-yes'), true);
        assert.equal(await page.isVisible('#console-answer'), false);
        const declined = await answerYesNo(page, false, 11);
        assert.ok(declined.endsWith(question + 'n\n'), declined.slice(-400));
        assert.equal(await page.isVisible('#console-question'), false);
        assert.equal(deletes(), 0, 'no delete was sent');

        // A line typed while the question is open is no answer: the question is declined first.
        await typeLine(page, 'ctrl slot=3 ld 1 delete', 12);
        const shown = await typeLine(page, 'ctrl slot=3 ld 1 show status', 14);
        assert.ok(shown.includes(question + '(declined)\n> ctrl slot=3 ld 1 show status\n'), shown.slice(-600));
        assert.ok(shown.includes('\n   logicaldrive 1 ('), shown);
        assert.equal(deletes(), 0, 'no delete was sent');

        // Yes deletes the logical drive named (slot 3's logical drive 4, alone in its array).
        const asked = await typeLine(page, 'ctrl slot=3 ld 4 delete', 15);
        assert.ok(asked.endsWith(question), asked.slice(-400));
        const deleted = await answerYesNo(page, true, 16);
        assert.ok(deleted.endsWith(question + 'y\n'), deleted.slice(-400));
        assert.equal(deletes(), 1, 'one delete was sent');
        const listed = await typeLine(page, 'ctrl slot=3 ld all show status', 17);
        const after = listed.slice(deleted.length);
        assert.ok(after.includes('\n   logicaldrive 1 (') && !after.includes('\n   logicaldrive 4 ('), after);
    });

    await t.test('a modify line prints nothing and the controller shows the new setting', async () => {
        const from = kvt.simLines().length;
        const output = await typeLine(page, 'controller slot=3 modify expandpriority=high', 18);
        assert.ok(output.endsWith('> controller slot=3 modify expandpriority=high\n'), output.slice(-400));
        assert.ok(kvt.simLines().slice(from).some((l) => / BMIC 27h op 63h /.test(l)), 'the parameters were written');
        const shown = await typeLine(page, 'ctrl slot=3 show', 19);
        assert.ok(shown.slice(output.length).includes('\n   Expand Priority: High\n'), shown.slice(output.length));
    });

    await t.test("the settings page after a modify line opens with the line's value and saves a click beside it", async () => {
        const ops = require('./operations');
        const controller = 'AC:3134319683';
        await page.click('button[data-view="devices"]');
        await page.waitForSelector('#tree[data-loaded="true"]');
        await ops.openOperation(page, controller, 'OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS');
        assert.equal(await page.getAttribute(ops.control('ATTR_NAME_EXPAND_PRIORITY'), 'data-value'), 'ATTR_VALUE_EXPAND_PRIORITY_HIGH', "the line's value");
        const rebuild = ops.control('ATTR_NAME_REBUILD_PRIORITY');
        assert.equal(await page.getAttribute(rebuild, 'data-value'), 'ATTR_VALUE_REBUILD_PRIORITY_MEDIUM');
        await page.click(`${rebuild} button.slider-tick[data-value="ATTR_VALUE_REBUILD_PRIORITY_LOW"]`);
        const from = kvt.simLines().length;
        const refreshed = await ops.refreshCount(page);
        await ops.pressAndWait(page, 'button[data-action="Execute"]');
        await ops.waitForResult(page, refreshed);
        assert.equal(kvt.simLines().slice(from).filter((l) => / BMIC 27h op 63h /.test(l)).length, 1, 'one parameters write');
        const rows = await ops.detailRows(page, controller);
        assert.equal(rows['STR_LABEL_CONTROLLER_SETTINGS / ATTR_NAME_REBUILD_PRIORITY'], 'ATTR_VALUE_REBUILD_PRIORITY_LOW', 'the value clicked');
        assert.equal(rows['STR_LABEL_CONTROLLER_SETTINGS / ATTR_NAME_EXPAND_PRIORITY'], 'ATTR_VALUE_EXPAND_PRIORITY_HIGH', "the line's value stays");
        await page.click('#operation-page button[data-action="Dismiss"]');
        await page.click('button[data-view="console"]');
        const before = await page.textContent('#console-output');
        const shown = (await typeLine(page, 'ctrl slot=3 show', 20)).slice(before.length);
        assert.ok(shown.includes('\n   Rebuild Priority: Low\n') && shown.includes('\n   Expand Priority: High\n'), shown);
    });

    await t.test('a diagnostic report typed is saved as the named .zip, a whole archive, and says so', async () => {
        const folder = support.tempFolder('kvt-console-diag');
        const downloaded = page.waitForEvent('download');
        const output = await typeLine(page, 'diag file=out', 21);
        const download = await downloaded;
        assert.equal(download.suggestedFilename(), 'out.zip');
        const saved = path.join(folder, 'out.zip');
        await download.saveAs(saved);
        execFileSync('unzip', ['-t', saved], { stdio: 'pipe' });
        const size = fs.statSync(saved).size;
        assert.ok(output.endsWith(`> diag file=out\n\nThe file out.zip was made (${size} bytes).\n\n`), output.slice(-400));
        assert.equal(await page.isVisible('#console-question'), false);
    });
});

// A controller with two free drives of different sizes (slot 4's CN1:1:2 healthy and larger):
// the create line asks the same-size question, and Yes creates the RAID 1 logical drive.
test('a create line asks its question and creates the logical drive', { timeout: 900000 }, async (t) => {
    const ops = require('./operations');
    const treeDrives = (on) => on.$$eval('#tree button[data-device*=",LD:"]', (nodes) => nodes.map((n) => n.dataset.device));
    let drivesBefore;
    const { page } = await consoleOnEditedMachine(t, 'two-sizes.json', (config) => {
        const second = config.controllers.find((c) => c.slot === 4).drives.find((d) => d.at === 'CN1:1:2');
        delete second.failed;
        second.gb = 4000;
        second.model = 'ZK SATA7K 4T';
    }, async (opened) => {
        // The tree opened first: the server has read every controller before the console writes.
        await opened.waitForSelector('#tree[data-loaded="true"]');
        await ops.expandTree(opened);
        drivesBefore = await treeDrives(opened);
    });

    const question = 'To avoid wasting drive capacity, select physical drives that are the same size for the new array. Continue (y/n)?';
    const asked = await typeLine(page, 'ctrl slot=4 create type=ld drives=CN1:1:1,CN1:1:2 raid=1', 1);
    const prompt = await questionText(page);
    assert.equal(prompt, 'Warning: ' + question, prompt);
    assert.equal(await page.isVisible('#console-yes'), true);
    const done = await answerYesNo(page, true, 2);
    assert.ok(done.startsWith(asked) && !done.slice(asked.length).includes('Error'), done);
    assert.equal(await page.isVisible('#console-yes'), false);

    const shown = await typeLine(page, 'ctrl slot=4 ld all show status', 3);
    assert.ok(shown.includes('\n   logicaldrive 3 ('), shown);

    // Back in the devices view the tree lists the logical drive the console made.
    await page.click('button[data-view="devices"]');
    await page.waitForFunction((n) => document.querySelectorAll('#tree button[data-device*=",LD:"]').length > n, drivesBefore.length);
    const drivesAfter = await treeDrives(page);
    assert.equal(drivesAfter.filter((id) => !drivesBefore.includes(id)).length, 1, drivesAfter.join(' '));
});

// A console create that asks about its self-encrypting drives after its first write holds the
// controller until its last step: the rename the user submits meanwhile on the page for another
// logical drive of that controller is refused, says that nothing was sent and sends nothing; the
// console's Yes then makes the drive, and the renamed drive keeps its label.
test('a page write while a console question holds the controller is refused, naming the question, and sends nothing', { timeout: 900000 }, async (t) => {
    const ops = require('./operations');
    const CTL = 'AC:3134319683';
    const { kvt, page } = await consoleOnEditedMachine(t, 'sed-drives.json', (config) => {
        const slot3 = config.controllers.find((c) => c.slot === 3);
        for (const bay of [7, 8])
            slot3.drives.push({ at: '1I:1:' + bay, kind: 'sas-hdd', gb: 600, rpm: 10000, sed: 'opal', model: 'ZK SAS10K 600', serial: 'ZKH0A10000S' + bay });
        // The controller reports its drives' self-encryption (drive feature page, bFlags2 bit 4).
        slot3.overrides = { featurePages: [{ page: 6, subPage: 1, structure: 'SENSE_FEATURE_PAGE_6_DRIVE_SUB_PAGE_1', fields: [{ field: 'bFlags2', value: 16 }] }] };
    }, async (opened) => {
        await opened.waitForSelector('#tree[data-loaded="true"]');
        await ops.expandTree(opened);
    });
    const drives = (await ops.pageCommand(page, 'EnumerateDevices', ['TypeLogicalDrive', CTL])).RequestResult;
    const asked = await typeLine(page, 'ctrl slot=3 create type=ld drives=1I:1:7,1I:1:8 raid=1 size=1024', 1);
    assert.ok((await questionText(page)).includes('One or more SEDs have been selected for this array.'), asked.slice(-400));

    await page.click('button[data-view="devices"]');
    const from = kvt.simLines().length;
    const rename = async () => {
        await ops.openOperation(page, drives[1], 'OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME');
        await page.fill(ops.control('ATTR_NAME_LOGICAL_DRIVE_NAME') + ' input', 'from-page');
        await ops.pressAndWait(page, 'button[data-action="Execute"]');
    };
    await rename();
    const refused = await page.textContent('#operation-page');
    assert.ok(refused.includes('A question of your console line holds this controller. Nothing was sent: answer or cancel the question in the Console view'), refused);
    const box = await page.$eval('#operation-page', (b) => [b.getBoundingClientRect().top, b.getBoundingClientRect().bottom, innerHeight]);
    assert.ok(box[0] >= 0 && box[1] <= box[2], 'the refusal in the window: ' + box.join(' '));
    assert.deepEqual(ops.writesSince(kvt, from), [], 'the page sent nothing');
    await page.click('#operation-page button[data-action="Dismiss"]');

    await page.click('button[data-view="console"]');
    const done = await answerYesNo(page, true, 2);
    assert.ok(!done.slice(asked.length).includes('Error'), done.slice(asked.length));
    assert.ok(ops.writesSince(kvt, from).includes('51h'), 'the console made the drive');
    assert.equal((await ops.pageCommand(page, 'EnumerateDevices', ['TypeLogicalDrive', CTL])).RequestResult.length, drives.length + 1);
    const rows = await ops.detailRows(page, drives[1]);
    assert.ok(!Object.values(rows).includes('from-page'), JSON.stringify(rows));

    // The question answered, the controller is free: the same rename goes through.
    await page.click('button[data-view="devices"]');
    await rename();
    assert.notEqual(await page.getAttribute('#operation-page', 'data-status'), 'ExecutedWithError', await page.textContent('#operation-page'));
    assert.ok(Object.values(await ops.detailRows(page, drives[1])).includes('from-page'));
});

// Every state the console's transcript passes through from the next line typed on: when, after
// the line's submit (ms), its text without the running mark, and the mark if one shows.
async function watchTranscript(page) {
    await page.evaluate(() => {
        const box = document.getElementById('console-output');
        window.transcriptSeen = [];
        document.getElementById('console-form').addEventListener('submit', () => {
            window.transcriptSubmitted = performance.now();
            window.transcriptSeen = [];
        }, { capture: true });
        new MutationObserver(() => {
            const mark = box.querySelector('.console-running');
            const all = box.textContent;
            window.transcriptSeen.push({
                at: performance.now() - window.transcriptSubmitted,
                text: mark ? all.slice(0, all.length - mark.textContent.length) : all,
                mark: mark ? mark.textContent : '',
            });
        }).observe(box, { childList: true, characterData: true, subtree: true });
    });
}

// Array A of slot 3 expanding for good: a spare added to it is refused only after five rereads,
// 3,000 ms apart. The line shows within half a second of its submit, masked by the engine, with
// the running mark; its reply then takes the mark's place. A line with a password shows it
// masked from its first moment on.
test('a line that runs for seconds shows at once with a running mark until its reply', { timeout: 900000 }, async (t) => {
    const { page } = await consoleOnEditedMachine(t, 'transforming.json', (config) => {
        const slot3 = config.controllers.find((c) => c.slot === 3);
        slot3.logicalDrives.find((ld) => ld.name === 'data').status = 'expanding';
        slot3.spares = [];
    });
    await watchTranscript(page);
    const line = 'ctrl slot=3 array A add spares=1I:1:4';
    const output = await typeLine(page, line, 1);
    assert.equal(output, `> ${line}\n\nError: Array is transforming. Spare is not allowed.\n\n`);
    const seen = await page.evaluate(() => window.transcriptSeen);
    const first = seen.find((state) => state.text);
    t.diagnostic('the line shown after ' + Math.round(first.at) + ' ms, its reply after ' + Math.round(seen[seen.length - 1].at) + ' ms');
    assert.deepEqual([first.text, first.mark], [`> ${line}\n`, '(running ...)']);
    assert.ok(first.at < 500, 'the line shown after ' + first.at + ' ms');
    assert.ok(seen[seen.length - 1].at > 12000, 'the reply came after its five waits');
    assert.equal(seen[seen.length - 1].mark, '', 'the reply took the mark\'s place');
    assert.ok(seen.filter((state) => state.mark).every((state) => state.text === first.text), 'nothing else shows while the line runs');

    const secret = 'Secr3t-Word';
    const masked = await typeLine(page, `ctrl slot=3 login password=${secret} user=crypto`, 2);
    const states = await page.evaluate(() => window.transcriptSeen);
    assert.ok(states.every((state) => !state.text.includes(secret)), JSON.stringify(states));
    assert.equal(states.find((state) => state.mark).text, output + '> ctrl slot=3 login password=******** user=crypto\n');
    assert.ok(masked.startsWith(output + '> ctrl slot=3 login password=******** user=crypto\n'), masked);
});

// The line a console request of the page carries.
function lineOf(request) {
    return new URLSearchParams(request.postData() || '').get('PV0');
}

// Lines typed while another runs wait for it and run after it, each reply under its own line's
// echo, whether the echo comes before the reply, after it or never (the line shows nothing until
// one of them came). Array A of slot 3 expanding for good: a spare added to it is refused after
// 15 s, and its echo never comes; a status line typed meanwhile shows queued, is sent only once
// the first line's reply came, and prints below it. A delete held back at the server's answer while a show line is typed behind it asks its
// question there, under the delete; the show waits until No answered it, then runs; the delete's
// echo, let through only after its question showed, changes nothing.
test('a line typed while another runs waits for it, and each reply stands under its own line', { timeout: 900000 }, async (t) => {
    const { page } = await consoleOnEditedMachine(t, 'transforming.json', (config) => {
        const slot3 = config.controllers.find((c) => c.slot === 3);
        slot3.logicalDrives.find((ld) => ld.name === 'data').status = 'expanding';
        slot3.spares = [];
    });
    const begins = [];
    page.on('request', (request) => {
        if (request.url().endsWith('/BeginCLICommand.json')) begins.push('sent ' + lineOf(request));
    });
    page.on('response', (response) => {
        if (response.url().endsWith('/BeginCLICommand.json')) begins.push('answered ' + lineOf(response.request()));
    });
    const transcript = () => page.textContent('#console-output');
    const marks = () => page.$$eval('.console-running, .console-queued', (found) => found.map((mark) => mark.textContent));
    const type = async (line) => {
        await page.fill('#console-line', line);
        await page.press('#console-line', 'Enter');
    };
    const held = new Map();
    const hold = (line) => {
        let release;
        const released = new Promise((resolve) => (release = resolve));
        let reached;
        const arrived = new Promise((resolve) => (reached = resolve));
        held.set(line, { released, reached });
        return { release, arrived };
    };
    await page.route('**/EchoCLICommand.json', async (route) => {
        const line = held.get(lineOf(route.request()));
        if (!line) return route.continue();
        line.reached(route);
        await line.released;
        await route.continue();
    });
    await page.route('**/BeginCLICommand.json', async (route) => {
        const line = held.get('begin ' + lineOf(route.request()));
        if (!line) return route.continue();
        const response = await route.fetch();
        line.reached(await response.json());
        await line.released;
        await route.fulfill({ response });
    });

    const slow = 'ctrl slot=3 array A add spares=1I:1:4';
    const status = 'ctrl slot=3 show status';
    // Never answered: a request that failed would tell the page kvt has ended.
    const lostEcho = hold(slow);
    const sent = page.waitForRequest((request) => request.url().endsWith('/BeginCLICommand.json') && lineOf(request) === slow);
    await type(slow);
    await sent;
    await type(status);
    await page.waitForFunction((line) => document.getElementById('console-output').textContent.includes(`> ${line}\n`), status);
    assert.equal(await transcript(), `> ${status}\n(queued)`);
    assert.deepEqual(begins, [`sent ${slow}`]);
    await page.waitForSelector('#console-output[data-replies="2"]');
    const first = await transcript();
    assert.ok(first.startsWith(`> ${slow}\n\nError: Array is transforming. Spare is not allowed.\n\n> ${status}\n\n`), first);
    assert.ok(first.includes(' in slot 3\n   Controller Status: OK\n'), first);
    assert.deepEqual(await marks(), []);
    assert.deepEqual(begins, [`sent ${slow}`, `answered ${slow}`, `sent ${status}`, `answered ${status}`]);
    await lostEcho.arrived;

    const remove = 'ctrl slot=4 ld 1 delete';
    const show = 'ctrl slot=4 ld 1 show status';
    const lateEcho = hold(remove);
    const heldReply = hold('begin ' + remove);
    await type(remove);
    const asked = await heldReply.arrived;
    const question = asked.OutputBuffer + asked.ParamOut;
    assert.ok(asked.ParamOut.endsWith('Continue? (y/n) '), question);
    await type(show);
    await page.waitForFunction((line) => document.getElementById('console-output').textContent.includes(`> ${line}\n`), show);
    assert.equal(await transcript(), first + `> ${show}\n(queued)`);
    heldReply.release();
    await page.waitForSelector('#console-output[data-replies="3"]');
    assert.equal(await page.isVisible('#console-yes'), true);
    assert.equal(await transcript(), first + `> ${remove}\n${question}> ${show}\n(queued)`);
    assert.equal(begins[begins.length - 1], `answered ${remove}`, 'the show waits for the question');
    const echoed = page.waitForResponse((response) => response.url().endsWith('/EchoCLICommand.json') && lineOf(response.request()) === remove);
    lateEcho.release();
    await echoed;
    await page.click('#console-no');
    await page.waitForSelector('#console-output[data-replies="5"]');
    const last = await transcript();
    assert.ok(last.startsWith(first + `> ${remove}\n${question}n\n> ${show}\n`), last.slice(first.length));
    assert.ok(last.slice(first.length).includes('\n   logicaldrive 1 ('), last.slice(first.length));
    assert.deepEqual(await marks(), []);
    assert.deepEqual(begins.slice(4), [`sent ${remove}`, `answered ${remove}`, `sent ${show}`, `answered ${show}`]);
});

// Ctrl-C while a line runs (a spare added to an array expanding for good, which waits 15 s for
// the transformation): kvt ends within seconds with 0, cutting the line's wait, and the page says
// kvt ended as it does when idle, the line's reply saying it too; the browser's own words for a
// failed request show nowhere.
test('kvt ending while a line runs says so as the idle page does', { timeout: 900000 }, async (t) => {
    const { kvt, page } = await consoleOnEditedMachine(t, 'transforming.json', (config) => {
        const slot3 = config.controllers.find((c) => c.slot === 3);
        slot3.logicalDrives.find((ld) => ld.name === 'data').status = 'expanding';
        slot3.spares = [];
    });
    const line = 'ctrl slot=3 array A add spares=1I:1:4';
    const sent = page.waitForRequest((request) => request.url().endsWith('/BeginCLICommand.json'));
    await page.fill('#console-line', line);
    await page.press('#console-line', 'Enter');
    await sent;
    await page.waitForSelector('.console-running');
    const start = Date.now();
    process.kill(kvt.pid, 'SIGINT');
    await page.waitForSelector('body[data-ended="true"]');
    const ended = 'kvt is no longer running: nothing more can be done in this window. Start kvt again to go on.';
    assert.equal(await page.textContent('#status'), ended);
    assert.equal(await kvt.waitForExit(8000), 0, kvt.stderr.slice(-3000));
    assert.ok(Date.now() - start < 8000);
    // Whatever failed for the page since, its status still says so.
    assert.equal(await page.textContent('#status'), ended);
    const shown = await page.evaluate(() => document.body.innerText);
    assert.doesNotMatch(shown, /Failed to fetch|NetworkError|TypeError/, shown);
    assert.deepEqual(await page.$$eval('.console-running', (found) => found.length), 0);
});

// A degraded array healed from the console page: the line prints what the command line's golden
// transcript holds for it, and the array then lists the drive it was healed onto.
test('a heal line rebuilds the array onto the drive named', { timeout: 900000 }, async (t) => {
    const machine = path.join(__dirname, '../../projects/LIBKVTSCL/tests/configs/transform.json');
    const { kvt, browser } = await support.startKvtAndChromium(t, { env: { KVT_PLATFORM: 'sim:' + machine } });
    const url = await kvt.startUrl();
    const page = await support.newPage(browser);
    await page.goto(url);
    await page.waitForSelector('body[data-session="valid"]');
    await page.click('button[data-view="console"]');
    const line = 'ctrl slot=1 array A heal drives=1I:1:7 forced';
    const golden = fs.readFileSync(path.join(__dirname, '../../projects/LIBKVTSCL/tests/golden/console/heal.txt'), 'utf8');
    const start = golden.indexOf(`> ${line}\n`);
    const expected = golden.slice(start, golden.indexOf('[Result', start));
    assert.ok(start >= 0, golden);
    const output = await typeLine(page, line, 1);
    assert.ok(output.endsWith(expected), output);
    const shown = await typeLine(page, 'ctrl slot=1 array A pd all show', 2);
    assert.ok(shown.includes('physicaldrive 1I:1:7 (port 1I:box 1:bay 7'), shown);
    assert.ok(!shown.includes('physicaldrive 1I:1:3 '), shown);
});

// A controller offering both sanitize locks (feature page 4/2): the modify line asks its
// question, and No sends no parameters write.
test('a sanitize lock change asks first, and No changes nothing', { timeout: 900000 }, async (t) => {
    const { kvt, page } = await consoleOnEditedMachine(t, 'sanitize-lock.json', (config) => {
        const controller = config.controllers.find((c) => c.slot === 3);
        controller.overrides = { featurePages: [{ page: 4, subPage: 2, structure: 'SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_2_ERASE', fields: [{ field: 'bSanitizeLockSupport', value: 3 }] }] };
    });

    const from = kvt.simLines().length;
    const asked = await typeLine(page, 'controller slot=3 modify sanitizelock=freeze', 1);
    assert.ok(asked.endsWith('> controller slot=3 modify sanitizelock=freeze\n' + (await page.textContent('#console-question-text'))), asked);
    const prompt = await questionText(page);
    assert.ok(prompt.startsWith('Warning: Changing the Sanitize Lock requires a reboot'), prompt);
    const done = await answerYesNo(page, false, 2);
    assert.equal(done.slice(asked.length).includes('Error'), false, done);
    assert.equal(await page.isVisible('#console-question'), false);
    assert.ok(!kvt.simLines().slice(from).some((l) => / BMIC 27h op 63h /.test(l)), 'no parameters write was sent');
});

// Switching on the drives' write cache asks the safety question: No sends no controller parameter
// write (63h); the same line with forced sends it.
test('a drive write cache change asks first, and No changes nothing', { timeout: 900000 }, async (t) => {
    const { kvt, page } = await consoleOnEditedMachine(t, 'drive-write-cache.json', () => {});

    const parameterWrites = (from) => kvt.simLines().slice(from).filter((l) => / BMIC 27h op 63h /.test(l));
    const from = kvt.simLines().length;
    const asked = await typeLine(page, 'controller slot=3 modify drivewritecache=enable', 1);
    assert.ok(asked.endsWith('> controller slot=3 modify drivewritecache=enable\n' + (await page.textContent('#console-question-text'))), asked);
    const prompt = await questionText(page);
    assert.ok(prompt.startsWith('Warning: Without the proper safety precautions, use of write cache on physical drives'), prompt);
    assert.ok(prompt.includes('Continue? (y/n)'), prompt);
    const declined = await answerYesNo(page, false, 2);
    assert.ok(!declined.slice(asked.length).includes('Error'), declined);
    assert.equal(await page.isVisible('#console-question'), false);
    assert.deepEqual(parameterWrites(from), []);

    const mark = kvt.simLines().length;
    const forced = await typeLine(page, 'controller slot=3 modify drivewritecache=enable forced', 3);
    assert.ok(!forced.slice(declined.length).includes('Error'), forced);
    assert.equal(parameterWrites(mark).length, 1);
});

// A controller with encryption set up (a crypto officer and a recovery question): the log-in asks
// its password and the recovery its answer and the new password in a password field; what is
// typed shows nowhere in the console, and the field is plain text again once the line is done.
test('password questions take a password field and keep what is typed', { timeout: 900000 }, async (t) => {
    const ANSWER = 'BasementNorth#42';
    const { kvt, page } = await consoleOnEditedMachine(t, 'encryption.json', (config) => {
        config.controllers.find((c) => c.slot === 3).encryption = {
            enabled: true,
            cryptoOfficerPasswordSet: true,
            recoveryQuestion: 'What was the name of the first server room?',
        };
    });
    const fieldType = () => page.getAttribute('#console-answer', 'type');

    await typeLine(page, 'ctrl slot=3 login user=crypto', 1);
    assert.equal(await page.textContent('#console-question-text'), 'Enter Password: ');
    assert.equal(await fieldType(), 'password');
    const login = await answerTyped(page, SECRET, 2);
    assert.ok(login.includes('Error: Invalid Password: You entered a wrong password for login'), login);
    assert.ok(/You have \d+ login attempt\(s\) remaining\n/.test(login), login);
    assert.equal(await fieldType(), 'text');

    await typeLine(page, 'ctrl slot=3 recoverpassword', 3);
    const question = await page.textContent('#console-question-text');
    assert.ok(question.startsWith('question: What was the name of the first server room?'), question);
    assert.ok(question.endsWith('Answer: '), question);
    assert.equal(await fieldType(), 'password');
    await answerTyped(page, ANSWER, 4);
    assert.equal(await page.textContent('#console-question-text'), 'Enter New Password: ');
    assert.equal(await fieldType(), 'password');
    await answerTyped(page, SECRET, 5);
    assert.equal(await page.textContent('#console-question-text'), 'Re-enter New Password: ');
    assert.equal(await fieldType(), 'password');
    const recovery = await answerTyped(page, SECRET, 6);
    assert.ok(recovery.includes('Error: Invalid crypto recovery answer.'), recovery);
    assert.equal(await fieldType(), 'text');

    for (const secret of [SECRET, ANSWER]) {
        assert.ok(!recovery.includes(secret), recovery);
        assert.ok(!kvt.simLines().some((l) => l.includes(secret)), 'the command log holds a secret');
    }
});

// An enclosure whose model reads as markup: the console shows its characters, never an element.
test('device texts show as text in the console', { timeout: 900000 }, async (t) => {
    const { page } = await openConsole(t, path.join(__dirname, '../../projects/LIBKVTSCL/tests/configs/enclosures.json'));
    const output = await typeLine(page, 'ctrl slot=4 enclosure all show detail', 1);
    assert.ok(output.includes('\n      Model: <b>x</b>\n'), output);
    assert.equal(await page.locator('#console-output b').count(), 0);
});

// The pass-through as typed: an INQUIRY dumps what the command line's golden transcript holds for
// it; a data-out line asks first, Yes writes the file's bytes to the drive and a read shows them.
test('a pass-through line dumps its answer, and a data-out line asks before it writes', { timeout: 900000 }, async (t) => {
    const folder = support.tempFolder('kvt-console-passthrough');
    const input = path.join(folder, 'block.bin');
    fs.writeFileSync(input, '0123456789');
    const { kvt, browser } = await support.startKvtAndChromium(t, { folder });
    const url = await kvt.startUrl();
    const page = await support.newPage(browser);
    await page.goto(url);
    await page.waitForSelector('body[data-session="valid"]');
    await page.click('button[data-view="console"]');

    const line = 'ctrl slot=3 passthrough type=inquiry';
    const golden = fs.readFileSync(path.join(__dirname, '../../projects/LIBKVTSCL/tests/golden/console/maintenance-passthrough.txt'), 'utf8');
    const start = golden.indexOf(`> ${line}\n`);
    const expected = golden.slice(start, golden.indexOf('[Result', start));
    assert.ok(start >= 0 && expected.includes('\n000000  '), expected);
    const from = kvt.simLines().length;
    const output = await typeLine(page, line, 1);
    assert.ok(output.endsWith(expected), output);
    assert.ok(kvt.simLines().slice(from).some((l) => / CDB 12 00 00 00 96 00 len 256/.test(l)), 'the INQUIRY was sent');

    const write = `ctrl slot=3 pd 1I:1:4 passthrough type=write cdb=0x2a,0,0,0,0,0,0,0,1,0 length=512 file=${input}`;
    await typeLine(page, write, 2);
    const prompt = await questionText(page);
    assert.ok(prompt.startsWith('Warning: This command sends data to the device'), prompt);
    assert.ok(!kvt.simLines().slice(from).some((l) => / CDB 2A /.test(l)), 'nothing written before the answer');
    const done = await answerYesNo(page, true, 3);
    assert.ok(!done.includes('Error'), done);
    assert.ok(kvt.simLines().slice(from).some((l) => / CDB 2A 00 00 00 00 00 00 00 01 00 len 512/.test(l)), 'the write was sent');
    const read = await typeLine(page, 'ctrl slot=3 pd 1I:1:4 passthrough type=read cdb=0x28,0,0,0,0,0,0,0,1,0 length=512', 4);
    assert.ok(read.includes('\n000000  30 31 32 33 34 35 36 37 38 39 00 00 00 00 00 00    0 1 2 3 4 5 6 7 8 9 . . . . . . \n'), read.slice(-3000));
});

// A controller whose encryption was never set up: enabling it without a password on the line asks
// for the crypto officer's password twice, each time in a password field; the reminder and the
// master-key information follow, neither secret shows in the page, the controller received the
// setup and the next show finds encryption on.
test('enabling encryption asks the new password in a password field', { timeout: 900000 }, async (t) => {
    const { kvt, page } = await openConsole(t, path.join(__dirname, '../../projects/LIBKVTSCL/tests/configs/encryption-setup.json'));

    const password = 'Pag3-Secret!';
    const masterKey = 'Pag3-Master#Key';
    const from = kvt.simLines().length;
    const asked = await typeLine(page, `ctrl slot=3 enableencryption encryption=on masterkey=${masterKey}`, 1);
    assert.ok(asked.endsWith('> ctrl slot=3 enableencryption encryption=on masterkey=********\n' + (await page.textContent('#console-question-text'))), asked);
    for (const [prompt, replies] of [['Enter New Password: ', 2], ['Re-enter New Password: ', 3]]) {
        assert.equal(await page.textContent('#console-question-text'), prompt);
        assert.equal(await page.getAttribute('#console-answer', 'type'), 'password');
        await answerTyped(page, password, replies);
    }
    const output = await page.textContent('#console-output');
    assert.ok(output.includes('\nIMPORTANT!!! Please record the Master Key.'), output);
    assert.ok(output.includes('\nMaster Key Info:\n') && output.includes('\nController Serial Number: ZKT0ENC0003\n'), output);
    assert.equal(await page.getAttribute('#console-line', 'type'), 'text');
    const shown = await page.evaluate((secrets) => secrets.some((s) => document.body.innerHTML.includes(s)), [password, masterKey]);
    assert.equal(shown, false);
    assert.ok(kvt.simLines().slice(from).some((l) => / BMIC 27h op 1Eh param 0000000Dh /.test(l)), 'the setup was sent');

    const detail = await typeLine(page, 'ctrl slot=3 show detail', 4);
    assert.ok(detail.includes('\n   Encryption: Enabled\n'), detail.slice(-3000));
});

// A controller whose encryption was set up but left off: modify turns it on with a master key,
// logging in on the same line; the reminder and the master-key information show, the key and the
// password show nowhere in the page (the line's echo included), and the key was set before
// encryption was turned on.
test('modify turns encryption on with a master key that shows nowhere', { timeout: 900000 }, async (t) => {
    const { kvt, page } = await openConsole(t, path.join(__dirname, '../../projects/LIBKVTSCL/tests/configs/encryption-setup.json'));

    const password = 'Mod1fy-Secret!';
    const masterKey = 'K7x9Qm2Lp4';
    const setup = await typeLine(page, `ctrl slot=3 enableencryption encryption=off password=${password}`, 1);
    assert.ok(!setup.includes('Error'), setup);
    const from = kvt.simLines().length;
    const output = await typeLine(page, `ctrl slot=3 modify encryption=on masterkey=${masterKey} user=crypto password=${password}`, 2);
    assert.ok(output.includes('> ctrl slot=3 modify encryption=on masterkey=******** user=crypto password=********\n'), output);
    assert.ok(output.includes('\nIMPORTANT!!! Please record the Master Key.'), output);
    assert.ok(output.includes('\nMaster Key Info:\n') && output.includes('\nController Serial Number: ZKT0ENC0003\n'), output);
    assert.ok(!output.includes('Error'), output);
    const shown = await page.evaluate((secrets) => secrets.some((s) => document.body.innerHTML.includes(s)), [password, masterKey]);
    assert.equal(shown, false);
    const sent = kvt.simLines().slice(from);
    const keyAt = sent.findIndex((l) => / BMIC 27h op 1Eh param 00000013h /.test(l));
    const enableAt = sent.findIndex((l) => / BMIC 27h op 1Eh param 0000000Dh /.test(l));
    assert.ok(keyAt >= 0 && enableAt > keyAt, 'the key was set, then encryption turned on');
    assert.ok(!sent.some((l) => l.includes(masterKey) || l.includes(password)), 'the command log holds a secret');
});

// A controller that can clear its configuration: killconfig asks the delete question as the
// console's prompt; No sends no clear (6Eh) and the logical drives stay listed. A wrong clearnvram
// option only lists the options.
test('a killconfig line asks first, and No keeps the logical drives', { timeout: 900000 }, async (t) => {
    const { kvt, page } = await consoleOnEditedMachine(t, 'killconfig.json', (config) => {
        config.controllers.find((c) => c.slot === 3).clearConfiguration = true;
    });

    const clears = (from) => kvt.simLines().slice(from).filter((l) => / BMIC 27h op 6Eh /.test(l));
    const from = kvt.simLines().length;
    const options = await typeLine(page, 'controller slot=3 modify clearnvram=bogus', 1);
    assert.ok(options.endsWith('\nAvailable options are:\n   nvram\n   logs\n   all\n\n'), options);
    const asked = await typeLine(page, 'controller slot=3 modify killconfig', 2);
    assert.ok(asked.endsWith('> controller slot=3 modify killconfig\n' + (await page.textContent('#console-question-text'))), asked);
    const prompt = await questionText(page);
    assert.ok(prompt.startsWith('Warning: Deleting the specified device(s) will result in data being lost. Continue? (y/n)'), prompt);
    const declined = await answerYesNo(page, false, 3);
    assert.ok(!declined.slice(asked.length).includes('Error'), declined);
    assert.equal(await page.isVisible('#console-question'), false);
    assert.deepEqual(clears(from), []);
    const listed = await typeLine(page, 'controller slot=3 ld all show', 4);
    const shown = listed.slice(declined.length);
    for (const drive of ['logicaldrive 1 (', 'logicaldrive 5 ('])
        assert.ok(shown.includes(drive), shown);
});

// Erasing from the console: a data drive does not offer the erase and nothing is sent; the free
// CN1:1:1 asks before anything is sent, Yes sends the erase request once and the drive's show
// reports the erase.
test('an erase line asks first and the drive then shows it erasing', { timeout: 900000 }, async (t) => {
    const { kvt, page } = await openConsole(t);
    const erases = (from) => kvt.simLines().slice(from).filter((l) => / BMIC 27h op E4h /.test(l)).length;

    const from = kvt.simLines().length;
    const refused = await typeLine(page, 'controller slot=4 physicaldrive CN0:1:1 modify erase erasepattern=zero', 1);
    assert.ok(refused.includes('\nError: physicaldrive CN0:1:1\nThis operation is not supported with the current configuration.'), refused);
    assert.ok(refused.includes('\nReason: '), refused);

    const asked = await typeLine(page, 'controller slot=4 physicaldrive CN1:1:1 modify erase erasepattern=zero', 2);
    const prompt = await questionText(page);
    assert.ok(prompt.startsWith('Warning: The erase process will begin immediately. All drive contents will be lost.'), prompt);
    assert.equal(erases(from), 0, 'nothing sent before the answer');
    const done = await answerYesNo(page, true, 3);
    assert.ok(!done.slice(asked.length).includes('Error'), done);
    assert.equal(erases(from), 1, 'one erase request');

    const shown = await typeLine(page, 'controller slot=4 physicaldrive CN1:1:1 show', 4);
    assert.ok(/\n +Status: (Erase in progress|Queued for erase)\n/.test(shown), shown.slice(-3000));
});

// A label typed at the console shows in the logical drive's details; an LED line out of range
// prints the range and sends nothing, one within it sends the blink (16h).
test('a logical drive label and an identify LED line', { timeout: 900000 }, async (t) => {
    const { kvt, page } = await openConsole(t);

    const labelled = await typeLine(page, 'controller slot=3 logicaldrive 4 modify logicaldrivelabel=scratch2', 1);
    assert.ok(labelled.endsWith('> controller slot=3 logicaldrive 4 modify logicaldrivelabel=scratch2\n'), labelled);
    const details = await typeLine(page, 'controller slot=3 logicaldrive 4 show', 2);
    assert.ok(details.includes('\n         Logical Drive Label: scratch2\n'), details.slice(-2000));

    const blinks = (from) => kvt.simLines().slice(from).filter((l) => / BMIC 27h op 16h /.test(l));
    const from = kvt.simLines().length;
    const refused = await typeLine(page, 'ctrl slot=3 pd 1I:1:1 modify led=on duration=86401', 3);
    assert.ok(refused.slice(details.length).includes('Error: Invalid parameters.'), refused.slice(-500));
    assert.ok(refused.slice(details.length).includes('1 - 86400 seconds'), refused.slice(-500));
    assert.deepEqual(blinks(from), []);
    const blinked = await typeLine(page, 'ctrl slot=3 pd 1I:1:1 modify led=on', 4);
    assert.ok(!blinked.slice(refused.length).includes('Error'), blinked.slice(-500));
    assert.equal(blinks(from).length, 1);
});

// A RAID controller that can switch to HBA mode: the line asks its question and
// No sends no parameters write (63h), the mode stays RAID; a power mode line with forced writes.
test('turning HBA mode on asks first, and No changes nothing', { timeout: 900000 }, async (t) => {
    const { kvt, page } = await openConsole(t, path.join(__dirname, '../../projects/LIBKVTSCL/tests/configs/modes-controller.json'));

    const from = kvt.simLines().length;
    const asked = await typeLine(page, 'controller slot=3 modify hbamode=on', 1);
    assert.ok(asked.endsWith('> controller slot=3 modify hbamode=on\n' + (await page.textContent('#console-question-text'))), asked);
    const prompt = await questionText(page);
    assert.ok(prompt.startsWith('Warning: Turning on HBA Mode will expose the physical drives to the operating system'), prompt);
    assert.ok(prompt.includes('This also requires the server to be rebooted. Continue? (y/n)'), prompt);
    const declined = await answerYesNo(page, false, 2);
    assert.ok(!declined.slice(asked.length).includes('Error'), declined);
    assert.equal(await page.isVisible('#console-question'), false);
    assert.ok(!kvt.simLines().slice(from).some((l) => / BMIC 27h op 63h /.test(l)), 'no parameters write was sent');

    const shown = await typeLine(page, 'controller slot=3 show detail', 3);
    assert.ok(shown.slice(declined.length).includes('\n   Controller Mode: RAID\n'), shown.slice(-3000));
    const mark = kvt.simLines().length;
    const power = await typeLine(page, 'controller slot=3 modify powermode=maxperformance forced', 4);
    assert.ok(!power.slice(shown.length).includes('Error'), power.slice(shown.length));
    assert.ok(kvt.simLines().slice(mark).some((l) => / BMIC 27h op EEh /.test(l)), 'the power mode was sent');
});

// Managed SED encryption switched on from the console: the master key shows nowhere in the page,
// its "> " echo included; the controller received the enable, and its details in the page then
// read managed SED. One SPDM "security show" lists the controller's eight certificate slots.
test('enabling managed SED encryption keeps the master key off the page', { timeout: 900000 }, async (t) => {
    const ops = require('./operations');
    const { kvt, page } = await openConsole(t, path.join(__dirname, '../../projects/LIBKVTSCL/tests/configs/managed-sed.json'));

    const masterKey = 'Mk3y!Abc9';
    const from = kvt.simLines().length;
    const output = await typeLine(page, `ctrl slot=3 enablesedencryption encryption=on masterkey=${masterKey} masterkeyidentifier=id1`, 1);
    assert.ok(output.startsWith('> ctrl slot=3 enablesedencryption encryption=on masterkey=******** masterkeyidentifier=id1\n'), output);
    for (const line of ['IMPORTANT!!! Please record the Master Key.', '\nMaster Key Identifier: id1\n', '\nKey Management Mode: Local\n'])
        assert.ok(output.includes(line), line);
    const shown = await page.evaluate((secret) => document.body.innerHTML.includes(secret) || document.body.innerText.includes(secret), masterKey);
    assert.equal(shown, false);
    assert.ok(kvt.simLines().slice(from).some((l) => / op E8h param 00000001h /.test(l)), 'the enable was sent');
    assert.ok(!kvt.simLines().some((l) => l.includes(masterKey)), 'the command log holds the key');

    const [controller] = (await ops.pageCommand(page, 'EnumerateDevices', ['TypeQuorvexController'])).RequestResult;
    const rows = await ops.detailRows(page, controller);
    const method = Object.keys(rows).find((k) => /ENCRYPTION_METHOD|Encryption Method/i.test(k));
    assert.ok(method && /Managed SED|MANAGED_SED/.test(String(rows[method])), JSON.stringify(rows));

    const slots = await typeLine(page, 'ctrl slot=3 security show', 2);
    assert.ok(slots.includes('\n   Controller SPDM Info:\n'), slots);
    assert.ok(slots.includes('\n      [Slot 0] Available: NO , Valid: YES\n'), slots);
    for (let n = 1; n < 8; ++n) assert.ok(slots.includes(`\n      [Slot ${n}] Available: YES, Valid: NO \n`), slots);
});
