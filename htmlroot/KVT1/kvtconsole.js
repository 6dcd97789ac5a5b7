// The console: command lines for the command-line engine, its output and its questions.
'use strict';

(function () {
    const K = window.Kvt;
    const { command, text, translateKey, byId, el, saveDownload, windowId, reportError } = K;

    // ---- console -----------------------------------------------------------------------------

    // The question open now: its kind, its text, its number (carried back with the answer) and the
    // line that asked it.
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

    // The lines typed, in order: the first runs or its question is open, the others wait their
    // turn (the engine runs one line at a time). Each line has its place in the transcript: its
    // echo, then what it printed (its questions and their answers among it), then, once the echo
    // shows, its mark while it waits or runs, so a reply stands under its own line whatever came
    // between.
    const lines = [];
    let runningLines = false;

    function scrollDown() {
        const box = byId('console-output');
        box.scrollTop = box.scrollHeight;
    }

    // A line typed takes its place at the end of the transcript, marked as waiting while another
    // line is before it.
    function placeLine(typed) {
        const line = { typed, echoed: false, marking: null, mark: null };
        line.echo = el('span', { class: 'console-echo' });
        line.output = el('span', { class: 'console-reply' });
        line.place = el('span', { class: 'console-line' }, [line.echo, line.output]);
        line.ending = new Promise((resolve) => (line.end = resolve));
        byId('console-output').appendChild(line.place);
        if (lines.length) markLine(line, 'console-queued', 'STR_CONSOLE_QUEUED');
        lines.push(line);
        scrollDown();
        return line;
    }

    // The line's echo, shown once, before all it printed (the first of the echo's request and the
    // line's reply to bring one).
    function showEcho(line, echo) {
        if (line.echoed) return;
        line.echoed = true;
        line.echo.textContent = '> ' + echo + '\n';
        showMark(line);
    }

    function consoleAppend(line, output) {
        if (!output) return;
        line.output.append(output);
        scrollDown();
    }

    // The mark under a line while it waits or runs (none: its reply came), shown under its echo.
    function markLine(line, kind, key) {
        line.marking = kind ? { kind, key } : null;
        showMark(line);
    }

    function showMark(line) {
        if (line.mark) line.mark.remove();
        const marking = line.echoed && line.marking;
        line.mark = marking ? el('span', { class: marking.kind, text: text(marking.key) }) : null;
        if (line.mark) line.place.appendChild(line.mark);
        scrollDown();
    }

    // The file a command asks to save: the page takes it, and the answer's output is the file
    // (each byte one character); the transcript says which file was made. An answer that failed
    // is console text as always.
    async function saveConsoleFile(reply, line) {
        consoleAppend(line, reply.OutputBuffer || '');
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
    function offerQuestion(reply, line) {
        question = reply.ParamOut ? { kind: reply.Result, text: reply.ParamOut, id: reply.QuestionId, line } : null;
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
        if (question) consoleAppend(line, question.text);
        if (typed) answer.focus();
    }

    // A reply of the line's, under it; a reply that asks no question ends the line.
    async function consoleReply(reply, line) {
        showEcho(line, echoOf(reply));
        if (reply.Result === FILE_QUESTION && reply.ParamOut && reply.RequestStatus === 0) reply = await saveConsoleFile(reply, line);
        consoleAppend(line, reply.OutputBuffer || '');
        if (reply.RequestStatus !== 0 && reply.RequestError) consoleAppend(line, text(reply.RequestError) + '\n');
        offerQuestion(reply, line);
        // A finished line may have changed the devices: the tree is listed again when shown.
        if (!question) {
            K.consoleRanCommand = true;
            line.end();
        }
        const box = byId('console-output');
        box.dataset.replies = String(Number(box.dataset.replies || '0') + 1);
    }

    // A request of the line's (its start, an answer to its question), marked as running while it
    // is on its way; its reply shows under the line. A line whose request failed has ended.
    async function lineRequest(line, request) {
        markLine(line, 'console-running', 'STR_CONSOLE_RUNNING');
        try {
            const reply = await request;
            markLine(line, null);
            await consoleReply(reply, line);
        } catch (error) {
            markLine(line, null);
            line.end();
            throw error;
        }
    }

    // Runs the lines typed one after another, each to its end (its questions answered or
    // declined), the first as soon as it is typed.
    async function runLines() {
        if (runningLines) return;
        runningLines = true;
        while (lines.length) {
            const line = lines[0];
            try {
                await lineRequest(line, command('BeginCLICommand', [line.typed, windowParam()]));
                await line.ending;
            } catch (error) {
                reportError(error);
            }
            lines.shift();
        }
        runningLines = false;
    }

    // The answer shown after its question (a question that ends in a blank takes it as it is).
    function showAnswer(asked, shown) {
        consoleAppend(asked.line, (/\s$/.test(asked.text) ? '' : ' ') + shown + '\n');
    }

    async function consoleAnswer(value, shown) {
        const asked = question;
        if (!asked) return;
        question = null;
        byId('console-question').hidden = true;
        showAnswer(asked, shown);
        await lineRequest(asked.line, command('ContinueCLICommand', [value, ...questionParams(asked)]));
    }

    // No, Cancel, or a new line typed while the question is open: the question is declined.
    async function consoleDecline(shown) {
        const asked = question;
        if (!asked) return;
        question = null;
        byId('console-question').hidden = true;
        showAnswer(asked, shown);
        await lineRequest(asked.line, command('AbortCLICommand', ['ARUserDeclined', ...questionParams(asked)]));
    }

    // A line typed while another runs waits for it, marked so, and runs after it.
    async function consoleSubmit(event) {
        event.preventDefault();
        const input = byId('console-line');
        const typed = input.value;
        input.value = '';
        const asking = lines[0];
        // The line shows at once, masked as the engine masks it: a line may run for many seconds.
        const line = placeLine(typed);
        command('EchoCLICommand', [typed]).then(
            (echo) => showEcho(line, echoOf(echo)),
            () => showEcho(line, echoOf({}))
        );
        runLines();
        // A line is never an answer: an open question is declined, visibly, before the line runs.
        for (let n = 0; question && question.line === asking && n < 16; ++n) await consoleDecline(text('STR_CONSOLE_DECLINED'));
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
