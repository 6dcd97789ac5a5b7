// Sends the hidden frame elsewhere, the same "diskman" URL into another frame (neither may start
// the tool), then the hidden frame once to the "diskman" URL, and closes the window. The steps
// are a second apart: a frame that is refused may never report its load.
'use strict';
document.addEventListener('DOMContentLoaded', () => {
    const steps = [
        () => document.getElementById('other').click(),
        () => { document.getElementById('OtherFrame').src = 'diskman.htm'; },
        () => document.getElementById('go').click(),
        () => window.close(),
    ];
    steps.forEach((step, k) => setTimeout(step, 1000 * (k + 1)));
});
