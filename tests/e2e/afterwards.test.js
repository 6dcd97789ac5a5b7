// What the page shows after a change, clicked through as a user does on the default simulated
// machine: a drive flashed at the console leaves no drive of the page offering a drive flash (a
// form of WRITE BUFFER controls the page has no image for), neither at once nor after a reload.
// Each checks the simulated machine afterwards (its devices read again over HTTP).
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const support = require('./support');
const ops = require('./operations');

support.requireTools();

const FIRST = 'AC:3134319683';
const DRIVE_FLASH = 'OPERATION_WRITE_FLASH_PHYSICAL_DRIVE';

// The CRC-32 the simulated firmware images end with (zlib's).
function crc32(bytes) {
    let crc = 0xffffffff;
    for (const byte of bytes) {
        crc ^= byte;
        for (let k = 0; k < 8; ++k) crc = crc & 1 ? (crc >>> 1) ^ 0xedb88320 : crc >>> 1;
    }
    return (crc ^ 0xffffffff) >>> 0;
}

// A firmware image as the simulated drives take it (sim/src/controller/FirmwareImage.h): magic,
// kind, flags, model, version, payload length, the payload, its CRC.
function firmwareImage(model, version, payload) {
    const image = Buffer.alloc(48 + payload + 4);
    image.write('SIMFW1', 0, 'latin1');
    image.write('C', 6, 'latin1');
    image.write(model, 8, 'latin1');
    image.write(version, 40, 'latin1');
    image.writeUInt32LE(payload, 44);
    for (let i = 0; i < payload; ++i) image[48 + i] = (i * 31 + 7) & 0xff;
    image.writeUInt32LE(crc32(image.subarray(0, 48 + payload)), 48 + payload);
    return image;
}

async function typeLine(page, line, replies) {
    await page.fill('#console-line', line);
    await page.press('#console-line', 'Enter');
    await page.waitForSelector(`#console-output[data-replies="${replies}"]`);
    return page.textContent('#console-output');
}

// The operations the device's list shows, offered or not, as its entries name them.
async function listedOperations(page, id) {
    await ops.pick(page, id);
    return page.$$eval('#operations [data-operation], #operations [data-unavailable]', (items) => items.map((item) => item.dataset.operation || item.dataset.unavailable));
}

async function drivesOf(page, controller) {
    return page.$$eval(`#tree button[data-device^="${controller},PD:"]`, (buttons) => buttons.map((b) => b.dataset.device));
}

test('a drive flashed at the console leaves no drive offering a flash the page cannot fill', { timeout: 900000 }, async (t) => {
    const folder = support.tempFolder('afterwards-flash');
    const image = path.join(folder, 'drive.bin');
    fs.writeFileSync(image, firmwareImage('ZK SAS10K 600', 'ZK02', 60000));
    const { kvt, browser } = await support.startKvtAndChromium(t, { folder });
    const page = await ops.openPage(browser, kvt);
    await ops.expandTree(page);
    const drives = await drivesOf(page, FIRST);
    assert.ok(drives.length >= 10, drives.join(' '));

    await page.click('button[data-view="console"]');
    const output = await typeLine(page, `ctrl slot=3 pd 1I:1:1 flash file=${image} mode=7 forced`, 1);
    assert.match(output, /\nDone\.\nThe drive took the new image: it runs firmware ZK02\.\n/);
    await page.click('button[data-view="devices"]');

    // The machine's drive runs the image now.
    const rows = await ops.detailRows(page, FIRST + ',PD:0.0');
    assert.equal(rows['STR_PHYSICAL_DRIVE_DETAILS / ATTR_NAME_FIRMWARE_REVISION'].trim(), 'ZK02');
    const offering = [];
    for (const id of drives) if ((await listedOperations(page, id)).includes(DRIVE_FLASH)) offering.push(id);
    assert.deepEqual(offering, [], 'drives offering the drive flash');
    await ops.checkScreen(page, 'after-console-flash');

    await page.reload();
    await page.waitForSelector('#tree[data-loaded="true"]');
    await ops.expandTree(page);
    for (const id of drives) assert.ok(!(await listedOperations(page, id)).includes(DRIVE_FLASH), id + ' after a reload');
    assert.deepEqual(await ops.missingTexts(page), []);
});

