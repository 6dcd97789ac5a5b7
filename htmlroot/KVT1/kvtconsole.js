// The console: command lines for the command-line engine, its output and its questions.
'use strict';

(function () {
    const K = window.Kvt;
    const { command, text, byId } = K;

    // ---- console -----------------------------------------------------------------------------

    let consolePending = false;

    function consoleAppend(output) {
        const box = byId('console-output');
        box.textContent += output;
        box.scrollTop = box.scrollHeight;
    }

    function consoleReply(reply) {
        consoleAppend(reply.OutputBuffer || '');
        consolePending = !!reply.ParamOut;
        byId('console-prompt').textContent = consolePending ? reply.ParamOut : '>';
        byId('console-abort').hidden = !consolePending;
        if (reply.RequestStatus !== 0 && reply.RequestError) consoleAppend(text(reply.RequestError) + '\n');
        const box = byId('console-output');
        box.dataset.replies = String(Number(box.dataset.replies || '0') + 1);
    }

    async function consoleSubmit(event) {
        event.preventDefault();
        const input = byId('console-line');
        const line = input.value;
        input.value = '';
        if (consolePending) {
            consoleReply(await command('ContinueCLICommand', [line]));
        } else {
            consoleAppend('> ' + line + '\n');
            consoleReply(await command('BeginCLICommand', [line]));
        }
    }

    async function consoleAbort() {
        consoleReply(await command('AbortCLICommand', ['ARUserDeclined']));
    }


    Object.assign(K, { consoleSubmit, consoleAbort });
})();
