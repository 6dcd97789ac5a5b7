// The console: command lines for the command-line engine, its output and its questions.
'use strict';

(function () {
    const K = window.Kvt;
    const { command, text, translateKey, byId, el, saveDownload, windowId } = K;

    // ---- console -----------------------------------------------------------------------------

    // The question open now: its kind, its text and its number (carried back with the answer).
    let question = null;

    // The question kinds: yes or no (answered by the Yes and No buttons), a typed answer, a
    // password (typed into a password field, never echoed).
    const YES_NO_QUESTION = 6;
    const PASSWORD_QUESTION = 8;
    // The question kind that asks for a file (ParamOut its name), and the result of a command
    // that made one.
    const FILE_QUESTION = 5;
    const FILE_MADE = 1;

    // The console is this window's: every request names it, an answer names its question too.
    const windowParam = () => ({ name: 'WN', value: windowId() });
    const questionParams = (asked) => [windowParam(), { name: 'QID', value: String(asked.id) }];

    // The line as the transcript shows it: the engine's echo of it (EchoCLICommand's, answered
    // at once beside the line), every secret masked however it was typed or joined. Without one
    // (the request failed) only the engine can tell a secret from the words around it: the line
    // is masked whole.
    function echoOf(reply) {
        return typeof reply.Echo === 'string' ? reply.Echo : '********';
    }

    function consoleAppend(output) {
        const box = byId('console-output');
        box.textContent += output;
        box.scrollTop = box.scrollHeight;
    }

    // The mark after a line's echo while the line runs; its reply takes its place.
    function showRunning() {
        const box = byId('console-output');
        box.appendChild(el('span', { class: 'console-running', text: text('STR_CONSOLE_RUNNING') }));
        box.scrollTop = box.scrollHeight;
    }

    function endRunning() {
        byId('console-output').querySelectorAll('.console-running').forEach((mark) => mark.remove());
    }

    // The file a command asks to save: the page takes it, and the answer's output is the file
    // (each byte one character); the transcript says which file was made. An answer that failed
    // is console text as always.
    async function saveConsoleFile(reply) {
        consoleAppend(reply.OutputBuffer || '');
        const name = reply.ParamOut;
        const saved = await command('ContinueCLICommand', [name, ...questionParams({ id: reply.QuestionId })]);
        if (saved.RequestStatus === 0 && saved.Result === FILE_MADE && saved.OutputBuffer) {
            const bytes = Uint8Array.from(saved.OutputBuffer, (c) => c.charCodeAt(0) & 0xff);
            saveDownload(new Blob([bytes], { type: 'application/zip' }), name);
            const made = translateKey('STR_CONSOLE_FILE_MADE') || '{1}';
            saved.OutputBuffer = '\n' + made.replace('{1}', name).replace('{2}', String(bytes.length)) + '\n\n';
        }
        return saved;
    }

    // The question of a reply, offered for its answer: Yes and No for a yes/no question, the
    // answer field (a password field for a password) with Answer and Cancel otherwise. The
    // question goes into the transcript; its answer follows it there.
    function offerQuestion(reply) {
        question = reply.ParamOut ? { kind: reply.Result, text: reply.ParamOut, id: reply.QuestionId } : null;
        const yesNo = !!question && question.kind === YES_NO_QUESTION;
        const typed = !!question && !yesNo;
        byId('console-question').hidden = !question;
        byId('console-question-text').textContent = question ? question.text : '';
        for (const id of ['console-yes', 'console-no']) byId(id).hidden = !yesNo;
        for (const id of ['console-answer', 'console-answer-send', 'console-abort']) byId(id).hidden = !typed;
        const answer = byId('console-answer');
        answer.value = '';
        answer.type = typed && question.kind === PASSWORD_QUESTION ? 'password' : 'text';
        answer.autocomplete = answer.type === 'password' ? 'new-password' : 'off';
        if (question) consoleAppend(question.text);
        if (typed) answer.focus();
    }

    async function consoleReply(reply) {
        if (reply.Result === FILE_QUESTION && reply.ParamOut && reply.RequestStatus === 0) reply = await saveConsoleFile(reply);
        consoleAppend(reply.OutputBuffer || '');
        if (reply.RequestStatus !== 0 && reply.RequestError) consoleAppend(text(reply.RequestError) + '\n');
        offerQuestion(reply);
        // A finished line may have changed the devices: the tree is listed again when shown.
        if (!question) K.consoleRanCommand = true;
        const box = byId('console-output');
        box.dataset.replies = String(Number(box.dataset.replies || '0') + 1);
    }

    // The answer shown after its question (a question that ends in a blank takes it as it is).
    function showAnswer(asked, shown) {
        consoleAppend((/\s$/.test(asked.text) ? '' : ' ') + shown + '\n');
    }

    async function consoleAnswer(value, shown) {
        const asked = question;
        if (!asked) return;
        question = null;
        byId('console-question').hidden = true;
        showAnswer(asked, shown);
        await consoleReply(await command('ContinueCLICommand', [value, ...questionParams(asked)]));
    }

    // No, Cancel, or a new line typed while the question is open: the question is declined.
    async function consoleDecline(shown) {
        const asked = question;
        if (!asked) return;
        question = null;
        byId('console-question').hidden = true;
        showAnswer(asked, shown);
        await consoleReply(await command('AbortCLICommand', ['ARUserDeclined', ...questionParams(asked)]));
    }

    async function consoleSubmit(event) {
        event.preventDefault();
        const input = byId('console-line');
        const line = input.value;
        input.value = '';
        // A line is never an answer: an open question is declined, visibly, before the line runs.
        for (let n = 0; question && n < 16; ++n) await consoleDecline(text('STR_CONSOLE_DECLINED'));
        // The line shows at once, masked as the engine masks it, with a mark until its reply: a
        // line may run for many seconds.
        const running = command('BeginCLICommand', [line, windowParam()]);
        const echo = await command('EchoCLICommand', [line]).catch(() => ({}));
        consoleAppend('> ' + echoOf(echo) + '\n');
        showRunning();
        let reply;
        try {
            reply = await running;
        } finally {
            endRunning();
        }
        await consoleReply(reply);
    }

    async function consoleAnswerSubmit(event) {
        event.preventDefault();
        if (!question) return;
        const answer = byId('console-answer');
        const value = answer.value;
        answer.value = '';
        // The typed answers are a password or the recovery question's answer: never shown.
        await consoleAnswer(value, '********');
    }

    const consoleYes = () => consoleAnswer('y', 'y');
    const consoleNo = () => consoleDecline('n');
    const consoleAbort = () => consoleDecline(text('STR_CONSOLE_DECLINED'));

    Object.assign(K, { consoleSubmit, consoleAnswerSubmit, consoleYes, consoleNo, consoleAbort });
})();
