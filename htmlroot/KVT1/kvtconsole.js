// The console: command lines for the command-line engine, its output and its questions.
'use strict';

(function () {
    const K = window.Kvt;
    const { command, text, byId, saveDownload } = K;

    // ---- console -----------------------------------------------------------------------------

    let consolePending = false;

    // The question kind of a password prompt: typed into a password field, never echoed.
    const PASSWORD_QUESTION = 8;
    // The question kind that asks for a file (ParamOut its name), and the result of a command
    // that made one.
    const FILE_QUESTION = 5;
    const FILE_MADE = 1;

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

    // The file a command asks to save: the page takes it, and the answer's output is the file
    // (each byte one character); an answer that failed is console text as always.
    async function saveConsoleFile(reply) {
        consoleAppend(reply.OutputBuffer || '');
        const name = reply.ParamOut;
        const saved = await command('ContinueCLICommand', [name]);
        if (saved.RequestStatus === 0 && saved.Result === FILE_MADE && saved.OutputBuffer) {
            const bytes = Uint8Array.from(saved.OutputBuffer, (c) => c.charCodeAt(0) & 0xff);
            saveDownload(new Blob([bytes], { type: 'application/zip' }), name);
            saved.OutputBuffer = '';
        }
        return saved;
    }

    async function consoleReply(reply) {
        if (reply.Result === FILE_QUESTION && reply.ParamOut) reply = await saveConsoleFile(reply);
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
            await consoleReply(await command('ContinueCLICommand', [line]));
        } else {
            consoleAppend('> ' + maskSecretValues(line) + '\n');
            await consoleReply(await command('BeginCLICommand', [line]));
        }
    }

    async function consoleAbort() {
        await consoleReply(await command('AbortCLICommand', ['ARUserDeclined']));
    }


    Object.assign(K, { consoleSubmit, consoleAbort, maskSecretValues });
})();
