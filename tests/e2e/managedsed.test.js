// Managed self-encrypting drives from factory state, by clicking only, on the machine made for them
// (projects/CONFIGMOD/operations/tests/configs/managedsed.json: four Opal drives in factory state,
// two holding an array, and CN0:1:5 secured by another controller): enable managed SED from the
// encryption view, see the four drives counted in original factory state, take one over, import
// the foreign one with its key and return it to factory state with its PSID. The form reads in
// words, its identifier a plain field; every result says what was done; no secret typed shows
// anywhere on the page, the key records included. Each write is checked in the simulated machine
// afterwards: its command in the command log, the drives read again.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const support = require('./support');
const ops = require('./operations');

support.requireTools();

const MACHINE = path.join(__dirname, '..', '..', 'projects', 'CONFIGMOD', 'operations', 'tests', 'configs', 'managedsed.json');
const MASTER_KEY = 'Sed!Key2026x';
// As the machine file gives them for CN0:1:5.
const FOREIGN_KEY = 'Old#Ctl-Key9';
const PSID = 'PSID-CN0-1-5-E3';
// What the drive was not secured with: the controller turns them down.
const WRONG_FOREIGN_KEY = 'Wrong#Key-00';
const WRONG_PSID = 'PSID-WRONG-0000';
const SECRETS = [MASTER_KEY, FOREIGN_KEY, PSID, WRONG_FOREIGN_KEY, WRONG_PSID];

// No field and no text of the page holds a secret.
async function holdsSecret(page) {
    return page.evaluate((secrets) => {
        const html = document.body.innerHTML + document.body.innerText;
        const fields = Array.from(document.querySelectorAll('input, textarea')).map((input) => input.value).join('\n');
        return secrets.filter((secret) => html.includes(secret) || html.toLowerCase().includes(secret.toLowerCase()) || fields.includes(secret));
    }, SECRETS);
}

// Picks a device in the devices view (the tree), leaving the encryption view when it is shown.
async function pick(page, id) {
    await page.click('button[data-view="devices"]');
    await ops.pick(page, id);
}

async function showDashboard(page) {
    await page.click('button[data-view="devices"]');
    const [reply] = await Promise.all([
        page.waitForResponse((r) => new URL(r.url()).pathname === '/GetEncryptionDashboard.json'),
        page.click('button[data-view="dashboard"]'),
    ]);
    await page.waitForSelector('#dashboard table');
    return (await reply.json()).RequestResult || {};
}

async function openFromDashboard(page, operation) {
    const before = await ops.answers(page);
    await page.click(`#dashboard button[data-operation="${operation}"]`);
    await ops.waitForAnswer(page, before);
    assert.equal(await page.getAttribute('#operation-page', 'data-operation'), operation);
}

// The managed-SED writes (BMIC E8h) the simulated controller received since a line count, by
// sub-command.
function sedWritesSince(kvt, from) {
    return kvt
        .simLines()
        .slice(from)
        .filter((line) => / BMIC 27h op E8h /.test(line) && !/ fault /.test(line))
        .map((line) => line.match(/ param ([0-9A-F]{8})h/)[1]);
}

// The drive's ownership as its details say, read afresh.
async function ownership(page, drive) {
    const rows = await ops.detailRows(page, drive);
    const key = Object.keys(rows).find((k) => k.endsWith(' / STR_SED_OWNERSHIP'));
    return key ? rows[key] : '';
}

async function noteTexts(page) {
    return page.$$eval('#operation-page .note', (notes) => notes.map((n) => n.innerText.trim()));
}

// Presses Execute, answers the confirmation the server asks for, and waits for the result.
async function executeConfirmed(page, confirm) {
    const refreshed = await ops.refreshCount(page);
    await ops.pressAndWait(page, 'button[data-action="Execute"]');
    if ((await page.getAttribute('#operation-page', 'data-state')) === 'confirm') {
        if (confirm) await confirm();
        await ops.pressAndWait(page, 'button[data-action="Execute"]');
    }
    await ops.waitForResult(page, refreshed);
}

test('managed SED from factory state, by clicking only', { timeout: 1400000 }, async (t) => {
    const { kvt, browser } = await support.startKvtAndChromium(t, { env: { KVT_PLATFORM: 'sim:' + MACHINE } });
    const page = await ops.openPage(browser, kvt);
    await ops.expandTree(page);
    const controller = await page.$eval('#tree button[data-type="TypeQuorvexController"]', (b) => b.dataset.device);
    // The drives by their bay, as the tree names them.
    const drives = await page.$$eval('#tree button[data-device]', (buttons) => buttons.map((b) => [b.innerText, b.dataset.device]));
    const driveAt = (bay) => {
        const found = drives.find(([label, id]) => id.includes(',PD') && label.includes('port CN0 box 1 bay ' + bay));
        assert.ok(found, 'a drive in bay ' + bay + ': ' + JSON.stringify(drives));
        return found[1];
    };

    await t.test('enabled from the encryption view: the form in words, the key typed twice and shown nowhere', async () => {
        await pick(page, controller);
        await showDashboard(page);
        await openFromDashboard(page, 'OPERATION_MANAGED_SED_ENABLE');
        const key = ops.control('ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY');
        const identifier = ops.control('ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER');
        assert.equal(await page.getAttribute(key, 'data-widget'), 'secret-twice');
        assert.equal(await page.textContent(key + ' .control-label'), 'New master key');
        assert.equal(await page.getAttribute(identifier, 'data-widget'), 'text', 'the identifier is no secret');
        assert.equal(await page.textContent(identifier + ' .control-label'), 'Master key identifier');
        assert.notEqual(await page.inputValue(identifier + ' input'), '', 'it starts at the identifier proposed');
        const form = await page.innerText('#operation-page');
        assert.doesNotMatch(form, /boot password/i, 'the form speaks of no field it does not have');
        assert.doesNotMatch(form, /Managed sed|Kwex/, 'the labels read in words');
        await page.fill(key + ' input.secret:not(.repeat)', MASTER_KEY);
        await page.fill(key + ' input.repeat', MASTER_KEY);
        await page.fill(identifier + ' input', 'sedkey01');
        const from = kvt.simLines().length;
        await executeConfirmed(page, async () => {
            const record = (await noteTexts(page)).join(' / ');
            assert.match(record, /master key identifier: sedkey01; key manager mode: Local key management/, record);
            assert.deepEqual(await holdsSecret(page), [], 'the record repeats no secret');
            await ops.checkScreen(page, 'enable-confirm');
        });
        assert.deepEqual(await noteTexts(page), ['Managed SED encryption is on, with local key management: the controller can now take ownership of its self-encrypting drives in original factory state.']);
        assert.deepEqual(sedWritesSince(kvt, from), ['00000001'], 'the enable was sent');
        assert.deepEqual(await holdsSecret(page), []);
        await ops.checkScreen(page, 'enable-result');
        await page.click('#operation-page button[data-action="Dismiss"]');
    });

    await t.test('the four drives counted in original factory state; one taken over shows owned', async () => {
        await pick(page, controller);
        await showDashboard(page);
        let text = await page.innerText('#dashboard');
        assert.match(text, /0 owned by the controller/);
        assert.match(text, /4 in original factory state/);
        assert.match(text, /1 owned by another controller/);
        await ops.checkScreen(page, 'dashboard-enabled');

        await openFromDashboard(page, 'OPERATION_MANAGED_SED_TAKE_OWNERSHIP');
        const list = ops.control('ATTR_NAME_UNIQUE_ID');
        assert.equal(await page.getAttribute(list, 'data-widget'), 'drive-checklist');
        const offered = await page.$$eval(`${list} li[data-device]`, (items) => items.map((li) => li.dataset.device));
        assert.deepEqual(offered.sort(), [driveAt(3), driveAt(4)].sort(), 'the two drives holding no array');
        await page.check(`${list} li[data-device="${driveAt(3)}"] input`);
        const from = kvt.simLines().length;
        await executeConfirmed(page);
        assert.deepEqual(await noteTexts(page), ['The controller now owns the self-encrypting drives you selected.']);
        assert.deepEqual(sedWritesSince(kvt, from), ['00000008'], 'one take of ownership');
        await page.click('#operation-page button[data-action="Dismiss"]');

        assert.equal(await ownership(page, driveAt(3)), 'STR_SED_OWNERSHIP_LIST1|ATTR_VALUE_DRIVE_MANAGED_SED_IS_KWEX_OWNED_TRUE');
        assert.equal(await ownership(page, driveAt(4)), 'STR_SED_OWNERSHIP_LIST1|ATTR_VALUE_DRIVE_MANAGED_SED_IS_OFS_TRUE');
        await pick(page, controller);
        await showDashboard(page);
        text = await page.innerText('#dashboard');
        assert.match(text, /1 owned by the controller/);
        assert.match(text, /3 in original factory state/);
        await pick(page, driveAt(3));
        const details = await page.innerText('#details');
        assert.match(details, /Owned by the controller|owned by the controller/i, 'the drive\'s details show it owned');
        // The drive's kind of self-encryption, as the machine file gives it.
        assert.match(details, /SED type\s*Opal/, details);
    });

    await t.test('a wrong foreign key and a wrong PSID are said to be turned down', async () => {
        await pick(page, controller);
        await showDashboard(page);
        await openFromDashboard(page, 'OPERATION_MANAGED_SED_IMPORT_FOREIGN_DRIVE');
        await page.check(`${ops.control('ATTR_NAME_UNIQUE_ID')} li[data-device="${driveAt(5)}"] input`);
        await page.fill(ops.control('ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY') + ' input', WRONG_FOREIGN_KEY);
        await executeConfirmed(page);
        assert.equal(await page.getAttribute('#operation-page', 'data-status'), 'ExecutedWithError');
        assert.deepEqual(await noteTexts(page), ['The controller did not accept the foreign master key given. Give the master key of the controller that secured the drives.']);
        assert.deepEqual(await holdsSecret(page), []);
        await page.click('#operation-page button[data-action="Dismiss"]');
        assert.equal(await ownership(page, driveAt(5)), 'STR_SED_OWNERSHIP_LIST1|ATTR_VALUE_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED_TRUE');

        await pick(page, driveAt(5));
        await ops.openOperation(page, driveAt(5), 'OPERATION_MANAGED_SED_REVERT_WITH_PSID');
        await page.fill(ops.control('ATTR_NAME_MANAGED_SED_PSID') + ' input', WRONG_PSID);
        await executeConfirmed(page);
        assert.equal(await page.getAttribute('#operation-page', 'data-status'), 'ExecutedWithError');
        assert.deepEqual(await noteTexts(page), ["The controller did not accept the PSID given for the drive. Check the PSID printed on the drive's label and type it again."]);
        assert.deepEqual(await holdsSecret(page), []);
        await page.click('#operation-page button[data-action="Dismiss"]');
    });

    await t.test('the foreign drive imported with its key, then returned to factory state with its PSID', async () => {
        await pick(page, controller);
        await showDashboard(page);
        await openFromDashboard(page, 'OPERATION_MANAGED_SED_IMPORT_FOREIGN_DRIVE');
        const foreign = ops.control('ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY');
        assert.equal(await page.getAttribute(foreign, 'data-widget'), 'secret', 'the key is typed masked');
        await page.check(`${ops.control('ATTR_NAME_UNIQUE_ID')} li[data-device="${driveAt(5)}"] input`);
        await page.fill(foreign + ' input', FOREIGN_KEY);
        let from = kvt.simLines().length;
        await executeConfirmed(page);
        assert.deepEqual(await noteTexts(page), ['The foreign drives the key you entered secured are imported: the controller now owns them.']);
        assert.deepEqual(sedWritesSince(kvt, from), ['0000000A']);
        assert.deepEqual(await holdsSecret(page), []);
        await page.click('#operation-page button[data-action="Dismiss"]');
        assert.equal(await ownership(page, driveAt(5)), 'STR_SED_OWNERSHIP_LIST1|ATTR_VALUE_DRIVE_MANAGED_SED_IS_KWEX_OWNED_TRUE');

        await pick(page, driveAt(5));
        await ops.openOperation(page, driveAt(5), 'OPERATION_MANAGED_SED_REVERT_WITH_PSID');
        const psid = ops.control('ATTR_NAME_MANAGED_SED_PSID');
        assert.equal(await page.getAttribute(psid, 'data-widget'), 'secret');
        await page.fill(psid + ' input', PSID);
        from = kvt.simLines().length;
        await executeConfirmed(page, async () => {
            assert.match((await noteTexts(page)).join(' / '), /erases all data on the drive/);
            const asked = await page.innerText('#operation-page');
            assert.equal((asked.match(/Do you want to continue\?/g) || []).length, 1, 'the question is asked once: ' + asked);
            assert.deepEqual(await holdsSecret(page), []);
        });
        assert.deepEqual(await noteTexts(page), ['The drive is back in its original factory state: its data is erased and no controller owns it.']);
        assert.deepEqual(sedWritesSince(kvt, from), ['00000007']);
        assert.deepEqual(await holdsSecret(page), []);
        await ops.checkScreen(page, 'psid-result');
        await page.click('#operation-page button[data-action="Dismiss"]');
        assert.equal(await ownership(page, driveAt(5)), 'STR_SED_OWNERSHIP_LIST1|ATTR_VALUE_DRIVE_MANAGED_SED_IS_OFS_TRUE');
        assert.ok(!kvt.simLines().some((line) => SECRETS.some((secret) => line.includes(secret))), 'the command log holds no secret');
    });

    await t.test('every key met has a text', async () => {
        assert.deepEqual(await ops.missingTexts(page), []);
    });
});
