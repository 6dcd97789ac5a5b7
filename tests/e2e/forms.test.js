// Every write form of a table of simulated machines submitted by clicks as a user submits it, as
// it starts and with each other choice it offers, and read back (formwalk.js says how each
// submission is judged). CI walks the machines below, which together offer every operation the
// page offers on any README machine; KVT_WALK_MACHINES=all (scripts/walk-forms.sh) walks every
// machine of the README's table, KVT_WALK_MACHINES=a.json,b.json the ones named.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const support = require('./support');
const walk = require('./formwalk');

support.requireTools();

// Together they offer every write operation the page offers on the README's machines, 30 of
// them (scripts/walk-forms.sh walks them all and prints such a set): the first offers 21.
const CONFIGS = 'projects/CONFIGMOD/operations/tests/configs/';
const CI_MACHINES = [
    'projects/LIBKVTSCL/tests/configs/encryption-setup.json',
    ...['ports', 'managedsed', 'xform', 'spare-rebuild', 'erase', 'encryption', 'ssd-caching'].map((name) => CONFIGS + name + '.json'),
];

// Submissions that fail for reasons being mended on other branches, each with what it is: a
// failure that matches an entry is counted as known, not as a failure. An entry names the
// operation, and optionally the machine, the device and the problem's text (a regular
// expression). Remove an entry once its mend has merged.
const KNOWN = [];

function known(machine, where, problem) {
    return (
        KNOWN.find(
            (k) =>
                k.operation === where.operation &&
                (!k.machine || k.machine === machine) &&
                (!k.device || k.device === where.device) &&
                (!k.problem || k.problem.test(problem))
        ) || null
    );
}

function machinesToWalk() {
    const chosen = process.env.KVT_WALK_MACHINES;
    if (chosen === 'all') return walk.readmeMachines();
    if (chosen) return chosen.split(',');
    return CI_MACHINES;
}

test('every form of each machine does what it says or refuses before sending', { timeout: 24 * 3600 * 1000 }, async (t) => {
    const browser = await support.launchChromium();
    t.after(() => browser.close());
    // CI walks each operation once, on the first machine of its table that offers it; a table
    // named walks every form of every machine.
    const walked = process.env.KVT_WALK_MACHINES ? null : new Set();
    for (const machine of machinesToWalk()) {
        await t.test(machine, async () => {
            const started = Date.now();
            const result = await walk.walkMachine(browser, path.join(walk.ROOT, machine), {
                known,
                walked,
                log: process.env.KVT_WALK_LOG === '1' ? (line) => console.log(line) : null,
            });
            console.log(`${machine}: ${result.forms} forms, ${result.submissions} submissions, ${result.starts} starts, ${result.knownSeen.length} known, ${result.failures.length} failures, ${((Date.now() - started) / 1000).toFixed(0)} s`);
            console.log(`${machine} offers: ${result.operations.join(' ')}`);
            assert.deepEqual(result.failures, []);
        });
    }
});
