// Encryption from the page as a user sets it up from scratch, on a controller whose encryption
// was never set up (and whose flashed firmware image waits for activation): the encryption view's
// actions are links that open their pages, every label there and on those pages is in words, the
// set-up's password crosses the wire once, the encryption manager offers the encryption actions
// and no debug command, and the firmware page says in words where firmware is flashed and shows
// the image waiting. Each checks the simulated machine afterwards (its devices read again).
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const support = require('./support');
const ops = require('./operations');
const words = require('../../htmlroot/KVT1/kvttext.js');

support.requireTools();

const TABLE = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', 'htmlroot', 'strings', 'HStrings.json'), 'utf8'));
const PASSWORD = 'Set-Up#4711';
const KEY_NAME = 'FirstMasterKey';
const DEBUG = ['OPERATION_WRITE_INJECT_FAULT', 'OPERATION_WRITE_BMIC_COMMAND', 'OPERATION_READ_DEBUG_LOG', 'OPERATION_WRITE_SET_PMS_STATE', 'OPERATION_READ_PMS_DATA', 'OPERATION_WRITE_SET_I2C', 'OPERATION_WRITE_FLUSH_DISABLE_CACHE'];

// The keys shown whose text only spells the key out ("Set encryption mode disable encryption"):
// a label of three words or more that reads as its key's parts.
function spelledOut(keys) {
    return Array.from(new Set(keys)).filter((key) => {
        const head = String(key).split('|')[0];
        if (!words.isKey(head) || TABLE[head] === undefined) return false;
        const spoken = words.spokenKey(head);
        return spoken.split(' ').length >= 3 && TABLE[head].toLowerCase() === spoken.toLowerCase();
    });
}

// The keys an operation page shows: its title, notes, buttons, control labels and the choices
// they offer.
function pageKeys(served) {
    const keys = [served.Name];
    (served.Notes || []).forEach((note) => keys.push(...(note.NoteContent || [])));
    (served.Buttons || []).forEach((button) => keys.push(button.Label));
    const walk = (controls) => (controls || []).forEach((control) => {
        keys.push(control.Label);
        if (['Radio', 'CheckBox', 'Dropdown', 'Toggle', 'VertSlider'].includes((control.OperationAttributes || {}).CONTROL_TYPE)) keys.push(...(control.Values || []));
        Object.values(control.ValuesAndChildren || {}).forEach(walk);
    });
    walk(served.Controls);
    return keys;
}

// The keys the encryption view shows, from the dashboard the server gave it.
function dashboardKeys(dashboard) {
    const keys = [];
    for (const section of dashboard.Sections || []) {
        keys.push(section.SectionName);
        for (const row of section.Rows || [])
            for (const cell of row.Cells || [])
                for (const element of cell.Elements || []) {
                    const attributes = element.ElementAttributes || {};
                    keys.push(attributes.DISPLAY_LABEL || attributes.DESCRIPTION_CONTENT || '', attributes.REASON || '');
                }
    }
    return keys;
}

// The pairs of a submission body, decoded.
function pairsOf(body) {
    const pairs = [];
    for (const item of body.split('&')) {
        const [name, value] = item.split('=');
        if (name.startsWith('PN')) pairs.push([decodeURIComponent(value), null]);
        else if (name.startsWith('PV') && pairs.length && pairs[pairs.length - 1][1] === null) pairs[pairs.length - 1][1] = decodeURIComponent(value);
    }
    return pairs;
}

async function showDashboard(page) {
    const [reply] = await Promise.all([
        page.waitForResponse((r) => new URL(r.url()).pathname === '/GetEncryptionDashboard.json'),
        page.click('button[data-view="dashboard"]'),
    ]);
    const dashboard = (await reply.json()).RequestResult || {};
    await page.waitForSelector('#dashboard table');
    return dashboard;
}

// Opens the dashboard action of that operation by its link, as a user does: the page of the
// operation opens below the encryption manager picked in the devices view.
async function openFromDashboard(page, operation) {
    const before = await ops.answers(page);
    const [reply] = await Promise.all([
        page.waitForResponse((r) => new URL(r.url()).pathname === '/GetOperationDetails.json'),
        page.click(`#dashboard button[data-operation="${operation}"]`),
    ]);
    await ops.waitForAnswer(page, before);
    assert.equal(await page.getAttribute('#operation-page', 'data-operation'), operation);
    return (await reply.json()).RequestResult;
}

test('encryption set up from the page', { timeout: 1400000 }, async (t) => {
    const folder = support.tempFolder('encryption');
    const source = path.join(__dirname, '..', '..', 'projects', 'LIBKVTSCL', 'tests', 'configs', 'encryption-setup.json');
    const config = JSON.parse(fs.readFileSync(source, 'utf8'));
    // A firmware image flashed earlier waits for its activation.
    config.controllers[0].overrides = { fields: [{ structure: 'IDENTIFY_CONTROLLER', field: 'sPendingFirmwareVersion', text: '4.10' }] };
    const machine = path.join(folder, 'encryption.json');
    fs.writeFileSync(machine, JSON.stringify(config));
    const { kvt, browser } = await support.startKvtAndChromium(t, { folder, env: { KVT_PLATFORM: 'sim:' + machine } });
    const page = await ops.openPage(browser, kvt);
    await ops.expandTree(page);
    const controller = await page.$eval('#tree button[data-type="TypeQuorvexController"]', (b) => b.dataset.device);
    const manager = controller + ':EM';

    await t.test('the encryption manager offers the set-up and no debug command', async () => {
        await ops.pick(page, manager);
        const offered = await page.$$eval('#operations button[data-operation]', (n) => n.map((b) => b.dataset.operation));
        assert.ok(offered.includes('OPERATION_WRITE_SET_ENCRYPTION_MODE'), offered.join(' '));
        assert.deepEqual(offered.filter((id) => DEBUG.includes(id) || !/ENCRYPTION|MANAGED_SED/.test(id)), [], 'only encryption actions');
        await ops.pick(page, controller);
        const own = await page.$$eval('#operations button[data-operation]', (n) => n.map((b) => b.dataset.operation));
        assert.deepEqual(own.filter((id) => DEBUG.includes(id)), [], 'the controller lists no debug command either');
    });

    await t.test('set up from the dashboard\'s link, in words, the password sent once', async () => {
        await ops.pick(page, controller);
        const dashboard = await showDashboard(page);
        assert.deepEqual(spelledOut(dashboardKeys(dashboard)), [], 'the dashboard reads in words');
        assert.ok(await page.$('#dashboard button.link[data-operation="OPERATION_WRITE_SET_ENCRYPTION_MODE"]'), 'the set-up is a link');
        await ops.checkScreen(page, 'dashboard-not-set-up');

        const served = await openFromDashboard(page, 'OPERATION_WRITE_SET_ENCRYPTION_MODE');
        assert.deepEqual(spelledOut(pageKeys(served)), [], 'the set-up page reads in words');
        assert.equal(await page.getAttribute('#details', 'data-device'), manager, 'opened below the encryption manager');
        const keyName = '#operation-page .control[data-name="ATTR_NAME_KEK_NAME"]:visible';
        assert.equal(await page.textContent(keyName + ' .control-label'), 'Master key name');
        assert.match(await page.innerText('#operation-page'), /master key name must hold/, 'the notes name the same thing');
        await page.check(ops.control('ATTR_NAME_ENCRYPTION_SETUP_TYPE') + ' input[value="ATTR_VALUE_ENCRYPTION_SETUP_TYPE_MANUAL"]');
        const secret = '#operation-page .control[data-name="ATTR_NAME_NEW_PASSWORD"]:visible';
        await page.fill(secret + ' input.secret:not(.repeat)', PASSWORD);
        await page.fill(secret + ' input.repeat', PASSWORD);
        await page.fill(keyName + ' input', KEY_NAME);
        await ops.checkScreen(page, 'set-up-filled');
        const refreshed = await ops.refreshCount(page);
        const bodies = await ops.submissionsDuring(page, async () => {
            await ops.pressAndWait(page, 'button[data-action="Execute"]');
            assert.equal(await page.getAttribute('#operation-page', 'data-state'), 'confirm', 'the key record is confirmed first');
            await ops.checkScreen(page, 'set-up-confirm');
            await ops.pressAndWait(page, 'button[data-action="Execute"]');
            await ops.waitForResult(page, refreshed);
        });
        assert.equal(await page.getAttribute('#operation-page', 'data-status'), 'ExecutedWithMessage');
        assert.equal(await page.textContent('#operation-page .note'), "The controller's encryption is set up with the settings you chose.", 'the result says what was done');
        assert.equal(bodies.length, 2, 'the submission and its confirmation');
        const carrying = bodies.filter((body) => pairsOf(body).some(([, value]) => value === PASSWORD));
        assert.equal(carrying.length, 1, 'the password is sent once');
        assert.ok(pairsOf(bodies[1]).some(([name, value]) => name === 'Confirmed' && value === 'Yes'));
        assert.ok(!(await page.evaluate((p) => document.body.innerHTML.includes(p), PASSWORD)), 'the password shows nowhere');

        const rows = await ops.detailRows(page, controller);
        assert.equal(rows['STR_ENCRYPTION_SETTINGS / STR_ENCRYPTION_ENABLED'], 'ATTR_VALUE_ENCRYPTION_ENABLED_TRUE', 'the controller has encryption on');
        assert.equal(rows['STR_ENCRYPTION_SETTINGS / ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET'], 'ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_TRUE');
        await page.click('#operation-page button[data-action="Dismiss"]');
    });

    await t.test('after the set-up every dashboard link opens its page, each in words', async () => {
        await ops.pick(page, controller);
        let dashboard = await showDashboard(page);
        assert.deepEqual(spelledOut(dashboardKeys(dashboard)), [], 'the dashboard reads in words');
        const text = await page.innerText('#dashboard');
        assert.match(text, /Master key name\s+Set/, 'the key row says whether the key is set');
        assert.doesNotMatch(text, /[a-z][A-Z]/, 'no two labels run together');
        await ops.checkScreen(page, 'dashboard-set-up');
        const links = await page.$$eval('#dashboard button.link[data-operation]', (n) => n.map((b) => b.dataset.operation));
        assert.ok(links.length >= 5, links.join(' '));
        for (const operation of links) {
            const served = await openFromDashboard(page, operation);
            assert.notEqual(served.Status, 'ExecutedWithError', operation + ' opens');
            assert.deepEqual(spelledOut(pageKeys(served)), [], operation + ' reads in words');
            await ops.checkScreen(page, 'dashboard-' + operation);
            const dismiss = await page.$('#operation-page button[data-action="Dismiss"]');
            if (dismiss) await dismiss.click();
            dashboard = await showDashboard(page);
        }
    });

    await t.test('the firmware page says where firmware is flashed and shows the image waiting', async () => {
        await page.click('button[data-view="devices"]');
        await ops.openOperation(page, controller, 'OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE');
        assert.equal(await page.$('#operation-page button[data-action="Execute"]'), null, 'the page flashes nothing');
        const shown = await page.innerText('#operation-page');
        assert.match(shown, /type it at the console: controller slot=3 flash file=IMAGE/);
        assert.match(shown, /Firmware version waiting for activation\s+4\.10/);
        await ops.checkScreen(page, 'firmware-page');
        await page.click('#operation-page button[data-action="Dismiss"]');
    });

    await t.test('every key met has a text', async () => {
        assert.deepEqual(await ops.missingTexts(page), []);
    });
});
