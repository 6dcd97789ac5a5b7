// Benchmark: how long the page takes, in Chromium, to expand the controller of a machine with one
// controller and 200 drives (large-direct.json filled up to 200 drives with three more boxes).
// Not a test: it prints the times of a few runs and their median, each on the page reloaded.
//   KVT_PROGRAM=build/release/bin/kvt node tests/e2e/expand.bench.js [runs]
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const support = require('./support');

const RUNS = Number(process.argv[2] || 5);

// large-direct.json with boxes 7 to 9 on CN1 and hard drives in them until there are 200.
function machine200(folder) {
    const base = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', 'sim', 'tests', 'configs', 'large-direct.json'), 'utf8'));
    const controller = base.controllers[0];
    for (let box = 7; box <= 9; ++box) controller.enclosures.push({ port: 'CN1', box, bays: 24 });
    for (let k = 0; controller.drives.length < 200; ++k)
        controller.drives.push({ at: `CN1:${7 + Math.floor(k / 24)}:${(k % 24) + 1}`, kind: 'sas-hdd', gb: 300 });
    base.name = 'large-200';
    const file = path.join(folder, 'large-200.json');
    fs.writeFileSync(file, JSON.stringify(base));
    return file;
}

async function main() {
    support.requireTools();
    const folder = support.tempFolder('bench');
    const kvt = new support.Kvt({ env: { KVT_PLATFORM: 'sim:' + machine200(folder) } });
    const browser = await support.launchChromium();
    const times = [];
    let shown = 0;
    try {
        const url = await kvt.startUrl();
        // One window owns the session: each run reloads it, so the tree starts closed.
        const page = await (await browser.newContext()).newPage();
        page.setDefaultTimeout(300000);
        await page.goto(url);
        for (let run = 0; run < RUNS; ++run) {
            if (run) await page.reload();
            await page.waitForSelector('#tree[data-loaded="true"]');
            const controller = '#tree > ul > li:has(> button[data-type="TypeQuorvexController"])';
            const start = await page.evaluate(() => performance.now());
            await page.click(controller + ' > button[data-device]');
            await page.waitForSelector(controller + ' > ul[data-expanded="true"]');
            const end = await page.evaluate(() => performance.now());
            times.push(end - start);
            shown = await page.$$eval(controller + ' button[data-device]', (n) => n.length);
        }
    } finally {
        await browser.close().catch(() => {});
        await kvt.stop();
        kvt.cleanUp();
    }
    times.sort((a, b) => a - b);
    console.log(`expand 1 x 200 drives: ${shown} tree entries below and with the controller`);
    console.log('runs (ms): ' + times.map((t) => t.toFixed(0)).join(' '));
    console.log(`median: ${times[Math.floor(times.length / 2)].toFixed(0)} ms`);
}

main().catch((e) => {
    console.error(e);
    process.exit(1);
});
