// The console: command lines for the command-line engine, its output and its questions.
'use strict';

(function () {
    const K = window.Kvt;
    const { command, text, byId } = K;

    // ---- console -----------------------------------------------------------------------------

    let consolePending = false;

    // The question kind of a password prompt: typed into a password field, never echoed.
    const PASSWORD_QUESTION = 8;

    // Parameters whose values are secrets, by their full names and their short forms.
    const SECRET_NAMES = new Set([
        'password', 'curpassword', 'spassword', 'ctrlpassword', 'masterkey', 'newmasterkey',
        'foreignmasterkey', 'resetforeignmasterkey', 'psid', 'answer', 'mk', 'nmk', 'fmk', 'rfmk',
    ]);

    // The line as typed with every secret value replaced by ********: words split at blanks and
    // tabs, a double-quoted run belonging to its word.
    function maskSecretValues(line) {
        return line.replace(/(?:[^ \t"]|"[^"]*(?:"|$))+/g, (word) => {
            const equals = word.indexOf('=');
            if (equals < 0 || equals + 1 >= word.length) return word;
            return SECRET_NAMES.has(word.slice(0, equals).toLowerCase())
                ? word.slice(0, equals + 1) + '********'
                : word;
        });
    }

    function consoleAppend(output) {
        const box = byId('console-output');
        box.textContent += output;
        box.scrollTop = box.scrollHeight;
    }

    function consoleReply(reply) {
        consoleAppend(reply.OutputBuffer || '');
        consolePending = !!reply.ParamOut;
        byId('console-prompt').textContent = consolePending ? reply.ParamOut : '>';
        // A password question takes a password field; the field is plain text again afterwards.
        const input = byId('console-line');
        input.type = consolePending && reply.Result === PASSWORD_QUESTION ? 'password' : 'text';
        input.autocomplete = input.type === 'password' ? 'new-password' : 'off';
        byId('console-abort').hidden = !consolePending;
        if (reply.RequestStatus !== 0 && reply.RequestError) consoleAppend(text(reply.RequestError) + '\n');
        // A finished line may have changed the devices: the tree is listed again when shown.
        if (!consolePending) K.consoleRanCommand = true;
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
            consoleAppend('> ' + maskSecretValues(line) + '\n');
            consoleReply(await command('BeginCLICommand', [line]));
        }
    }

    async function consoleAbort() {
        consoleReply(await command('AbortCLICommand', ['ARUserDeclined']));
    }


    Object.assign(K, { consoleSubmit, consoleAbort, maskSecretValues });
})();
