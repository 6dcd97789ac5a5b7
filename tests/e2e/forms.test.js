// Every write form of simulated machines submitted by clicks as a user submits it and read back
// (formwalk.js says how), what each submission came to compared with the outcomes kept in
// golden/forms/, a file per machine (KVT_UPDATE_GOLDEN=1 rewrites what was walked). CI walks a
// share: each operation that any machine of the README's table offers (as their kept outcomes
// say), on one of the machines forms-ci.txt lists, its first form there; KVT_WALK_SHARE=FILE walks
// the operations of one of them (a CTest entry kvt_e2e_forms_NAME each, so that they run side by
// side), none given all of them one after another. KVT_WALK_MACHINES=all (scripts/walk-forms.sh)
// walks every variant of every form of every machine of the table, KVT_WALK_MACHINES=a.json,b.json
// those of the machines named.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const support = require('./support');
const walk = require('./formwalk');

// CI's machines, in the order their entries are listed (one home: tests/e2e/CMakeLists.txt reads
// it too).
const CI_MACHINES = fs
    .readFileSync(path.join(__dirname, 'forms-ci.txt'), 'utf8')
    .split('\n')
    .filter((line) => line && !line.startsWith('#'));
// What a line of the share costs to walk, in about a refusal's seconds: one that sends a write is
// followed by a fresh kvt.
const SENT_COST = 5;

// The operations CI walks on each of its machines: each operation a README machine offers, on the
// CI machine offering it whose share costs least so far (the operations fewest of them offer
// first), so that the entries take about as long. Answers them and the operations none offers.
function ciShares() {
    const kept = new Map(CI_MACHINES.map((m) => [m, walk.readKept(m).filter((l) => l.share)]));
    const offers = new Map(CI_MACHINES.map((m) => [m, new Set(kept.get(m).map((l) => l.text.split(' ')[1]))]));
    const cost = (machine, operation) =>
        kept
            .get(machine)
            .filter((l) => l.text.split(' ')[1] === operation)
            .reduce((sum, l) => sum + (/\]: sent/.test(l.text) ? SENT_COST : 1), 0);
    const all = new Set(walk.readmeMachines().flatMap((m) => Array.from(walk.keptOperations(m))));
    const offering = (operation) => CI_MACHINES.filter((m) => offers.get(m).has(operation));
    const shares = new Map(CI_MACHINES.map((m) => [m, new Set()]));
    const spent = new Map(CI_MACHINES.map((m) => [m, 0]));
    const uncovered = [];
    const order = Array.from(all).sort((a, b) => offering(a).length - offering(b).length || a.localeCompare(b));
    for (const operation of order) {
        const candidates = offering(operation);
        if (!candidates.length) {
            uncovered.push(operation);
            continue;
        }
        const after = (m) => spent.get(m) + cost(m, operation);
        const best = candidates.reduce((a, b) => (after(b) < after(a) ? b : a));
        shares.get(best).add(operation);
        spent.set(best, after(best));
    }
    return { shares, uncovered, spent };
}

function machinesToWalk() {
    const chosen = process.env.KVT_WALK_MACHINES;
    if (chosen === 'all') return walk.readmeMachines();
    if (chosen) return chosen.split(',');
    if (process.env.KVT_WALK_SHARE) return [process.env.KVT_WALK_SHARE];
    return CI_MACHINES;
}

const whole = Boolean(process.env.KVT_WALK_MACHINES);
const update = process.env.KVT_UPDATE_GOLDEN === '1';

if (!whole) {
    test('the machines CI walks offer every operation the README machines offer', () => {
        const { uncovered } = ciShares();
        assert.deepEqual(uncovered, [], 'no machine of tests/e2e/forms-ci.txt offers these');
        if (process.env.KVT_WALK_SHARE) assert.ok(CI_MACHINES.includes(process.env.KVT_WALK_SHARE), process.env.KVT_WALK_SHARE + ' is not in tests/e2e/forms-ci.txt');
    });
}

support.requireTools();

test('every form of each machine comes to the outcome kept for it', { timeout: 24 * 3600 * 1000 }, async (t) => {
    const browser = await support.launchChromium();
    t.after(() => browser.close());
    const shares = whole ? null : ciShares().shares;
    const machines = machinesToWalk();
    assert.ok(machines.length > 0, 'no machine to walk');
    let walkedMachines = 0;
    for (const machine of machines) {
        await t.test(machine, async () => {
            const started = Date.now();
            const kept = walk.readKept(machine);
            const share = shares ? shares.get(machine) : null;
            if (share) assert.ok(share.size > 0, machine + ': CI walks nothing here (tests/e2e/forms-ci.txt lists it)');
            const result = await walk.walkMachine(browser, path.join(walk.ROOT, machine), {
                operations: share,
                kept: walk.keptOperations(machine),
                log: process.env.KVT_WALK_LOG === '1' ? (line) => console.log(line) : null,
            });
            const problems = result.lines.filter((l) => l.text.includes(' !! ')).length;
            const seconds = ((Date.now() - started) / 1000).toFixed(0);
            console.log(`${machine}: ${result.forms} forms, ${result.submissions} submissions, ${result.starts} starts, ${problems} kept problems, ${result.failures.length} failures, ${seconds} s`);
            console.log(`${machine} offers: ${result.operations.join(' ')}`);
            const expected = walk.expectedLines(kept, result.walked);
            const differences = walk.keptDifferences(expected, result.lines);
            // Said line by line for scripts/walk-forms.sh.
            if (!update) differences.forEach((d) => console.log('differs: ' + machine + ' ' + d));
            result.failures.forEach((f) => console.log('failure: ' + f));
            if (update) walk.writeKept(machine, walk.mergedKept(kept, result.lines, result.walked));
            else {
                const file = path.relative(walk.ROOT, walk.keptFile(machine));
                assert.deepEqual(differences, [], `the walk differs from ${file} (KVT_UPDATE_GOLDEN=1 rewrites it):\n${differences.join('\n')}`);
            }
            assert.deepEqual(result.failures, []);
            if (!walk.keptNoForm(machine)) {
                assert.ok(result.submissions > 0, machine + ': the walk submitted nothing');
                if (!update) assert.ok(expected.length > 0, machine + ': no outcome is kept for what it walks');
            }
            walkedMachines++;
        });
    }
    assert.equal(walkedMachines, machines.length, 'machines walked');
});
