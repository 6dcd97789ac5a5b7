// kvt's own window (-ui window, WebKitGTK) on a virtual display (run under xvfb-run): the
// caption is the page's title, the window shows the device tree, and the hidden frame starts the
// disk tool; then -ui browser hands the user's browser a launch file, never the token.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const support = require('./support');

if (!process.env.DISPLAY || !fs.existsSync('/usr/bin/xdotool') || !fs.existsSync('/usr/bin/xwd')) {
    console.log('skipped: needs a display (xvfb-run), xdotool and xwd');
    process.exit(support.SKIP);
}
if (process.env.KVT_WINDOW_BUILT !== '1') {
    console.log('skipped: kvt was built without WebKitGTK');
    process.exit(support.SKIP);
}

// GTK and WebKit keep allocations to the end by design: no leak report for the window runs.
const WINDOW_ENV = {
    DISPLAY: process.env.DISPLAY,
    XAUTHORITY: process.env.XAUTHORITY || '',
    ASAN_OPTIONS: 'detect_leaks=0',
};

function xdotool(...args) {
    const result = support.run('xdotool', args);
    return result.status === 0 ? result.stdout.trim() : '';
}

// The root window's pixels (xwd's format: a big-endian header, then the pixels in the server's
// byte order); count(r, g, b) counts the pixels of one colour.
function screenshot(file) {
    const taken = support.run('xwd', ['-root', '-silent', '-out', file]);
    assert.equal(taken.status, 0, taken.stderr);
    const data = fs.readFileSync(file);
    const field = (k) => data.readUInt32BE(4 * k);
    const [headerSize, width, height, byteOrder, bitsPerPixel, bytesPerLine] =
        [field(0), field(4), field(5), field(7), field(11), field(12)];
    const masks = [field(14), field(15), field(16)];
    const colours = field(19);
    assert.ok(bitsPerPixel === 24 || bitsPerPixel === 32, 'true-colour screen');
    const size = bitsPerPixel / 8;
    const start = headerSize + colours * 12;
    const channel = (pixel, mask) => {
        let shift = 0;
        while (((mask >>> shift) & 1) === 0) shift++;
        return (pixel & mask) >>> shift;
    };
    return {
        count(r, g, b) {
            let n = 0;
            for (let y = 0; y < height; y++) {
                for (let x = 0; x < width; x++) {
                    const at = start + y * bytesPerLine + size * x;
                    const pixel = byteOrder === 0 ? data.readUIntLE(at, size) : data.readUIntBE(at, size);
                    if (channel(pixel, masks[0]) === r && channel(pixel, masks[1]) === g &&
                        channel(pixel, masks[2]) === b)
                        n++;
                }
            }
            return n;
        },
    };
}

test('the window shows the interface and ends with the page', { timeout: 900000 }, async (t) => {
    // On a loaded machine the virtual display may still be starting when the script does.
    await support.waitFor('the virtual display', () => support.run('xdotool', ['getdisplaygeometry']).status === 0,
        60000, 250);
    const kvt = new support.Kvt({ args: ['-ui', 'window'], env: WINDOW_ENV });
    t.after(async () => {
        await kvt.stop();
        kvt.cleanUp();
    });
    const title = 'kvt storage administration';
    const window = await support.waitFor('the window with the page title', () => {
        if (kvt.exitCode !== null) throw new Error('kvt ended: ' + kvt.stderr);
        return xdotool('search', '--name', '^' + title + '$').split('\n')[0];
    }, 300000, 250);
    assert.equal(xdotool('getwindowname', window), title);

    // The tree's entries have a background colour of their own (kvt.css): once they show, the
    // tree is on the screen.
    const shot = path.join(kvt.folder, 'shot.xwd');
    await support.waitFor('the tree on the screen', () => screenshot(shot).count(0xea, 0xf2, 0xfa) > 200, 300000, 1000);
    assert.ok(screenshot(shot).count(0x2d, 0x4a, 0x63) > 1000, 'the title bar of the page');

    await t.test('SIGTERM ends the window with 0', async () => {
        // The window library's threads too leave the signals to kvt's signal thread.
        assert.deepEqual(support.threadsTakingExitSignals(kvt.pid), []);
        kvt.child.kill('SIGTERM');
        assert.equal(await kvt.waitForExit(120000), 0, kvt.stderr);
    });
});

test('the hidden frame starts the disk tool once, and closing the page ends kvt', { timeout: 600000 }, async (t) => {
    const folder = support.tempFolder('disk');
    const record = path.join(folder, 'runs');
    const tool = path.join(folder, 'disk-tool');
    fs.writeFileSync(tool, `#!/bin/sh\necho run >> '${record}'\n`, { mode: 0o700 });
    const kvt = new support.Kvt({
        folder,
        args: ['-ui', 'window', '-base', path.join(__dirname, 'diskroot', 'KVT1')],
        env: Object.assign({ KVT_DISK_TOOL: tool }, WINDOW_ENV),
    });
    t.after(async () => {
        await kvt.stop();
        kvt.cleanUp();
    });
    assert.equal(await kvt.waitForExit(300000), 0, kvt.stderr);
    await support.waitFor('the disk tool to run', () => fs.existsSync(record), 60000);
    assert.equal(fs.readFileSync(record, 'utf8'), 'run\n');
});

test('-ui browser gives xdg-open a launch file that holds the URL; SIGTERM ends it', { timeout: 600000 }, async (t) => {
    const folder = support.tempFolder('browser');
    const bin = path.join(folder, 'bin');
    const runtime = path.join(folder, 'runtime');
    fs.mkdirSync(bin);
    fs.mkdirSync(runtime, { mode: 0o700 });
    const record = path.join(folder, 'xdg-open-args');
    fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" > '${record}.tmp'\nmv '${record}.tmp' '${record}'\n`, { mode: 0o700 });
    const kvt = new support.Kvt({
        folder,
        args: ['-ui', 'browser'],
        env: { PATH: bin + ':' + process.env.PATH, XDG_RUNTIME_DIR: runtime },
    });
    t.after(async () => {
        await kvt.stop();
        kvt.cleanUp();
    });
    await support.waitFor('xdg-open to run', () => fs.existsSync(record), 300000);
    const args = fs.readFileSync(record, 'utf8').trim().split('\n');
    assert.equal(args.length, 1);
    const launch = args[0];
    assert.equal(path.dirname(launch), runtime);
    assert.equal(fs.lstatSync(launch).mode & 0o777, 0o600);
    const page = fs.readFileSync(launch, 'utf8');
    const url = page
        .match(/url=([^"]+)"/)[1]
        .replace(/&#x([0-9a-f]+);/gi, (all, hex) => String.fromCharCode(parseInt(hex, 16)))
        .replace(/&amp;/g, '&');
    assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/kvt\.htm\?WLA=1#t=.+/);
    const token = support.tokenOf(url);
    assert.ok(!args.join(' ').includes(token));
    assert.deepEqual(support.commandLinesHolding(token), []);
    assert.deepEqual(support.threadsTakingExitSignals(kvt.pid), []);
    kvt.child.kill('SIGTERM');
    assert.equal(await kvt.waitForExit(120000), 0, kvt.stderr);
    assert.equal(fs.existsSync(launch), false, 'the launch file is removed');
});
