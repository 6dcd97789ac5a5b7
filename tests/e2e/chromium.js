// The Chromium the whole-system tests drive: KVT_CHROMIUM, else the headless shell where it is
// installed (scripts/setup.sh installs it), else the browser. The shell is the same engine without
// the browser's own start-up and background work, which cost the tests a sixth of their processor
// time.
'use strict';

const fs = require('node:fs');

module.exports =
    process.env.KVT_CHROMIUM ||
    ['/usr/bin/chromium-headless-shell', '/usr/bin/chromium'].find((p) => fs.existsSync(p)) ||
    '/usr/bin/chromium';
