// Starts the real service binary on its fixed address for one test file.
// The address is fixed, so test files take turns through a lock directory.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const origin = 'http://127.0.0.1:8765';
export const pageURL = origin + '/desktop/';

const lockDir = path.join(os.tmpdir(), 'vellumo-browser-tests.lock');

export function binaryPath() {
    const binary = process.env.VELLUMO_BINARY;
    if (!binary) throw new Error('VELLUMO_BINARY must name the built vellumo-desktop binary');
    if (!fs.existsSync(binary)) throw new Error(`VELLUMO_BINARY ${binary} does not exist`);
    return path.resolve(binary);
}

function alive(pid) {
    try {
        process.kill(pid, 0);
        return true;
    } catch (error) {
        return error.code === 'EPERM';
    }
}

// One holder at a time; a lock left by a process that died is taken over.
async function acquireLock() {
    for (;;) {
        try {
            fs.mkdirSync(lockDir);
            fs.writeFileSync(path.join(lockDir, 'pid'), String(process.pid));
            return;
        } catch (error) {
            if (error.code !== 'EEXIST') throw error;
        }
        let holder = NaN;
        try {
            holder = Number(fs.readFileSync(path.join(lockDir, 'pid'), 'utf8'));
        } catch {
            // Being written right now, or being removed.
        }
        if (Number.isInteger(holder) && holder > 0 && !alive(holder)) {
            fs.rmSync(lockDir, { recursive: true, force: true });
            continue;
        }
        await sleep(200);
    }
}

function releaseLock() {
    try {
        if (Number(fs.readFileSync(path.join(lockDir, 'pid'), 'utf8')) === process.pid)
            fs.rmSync(lockDir, { recursive: true, force: true });
    } catch {
        // Not ours or already gone.
    }
}

async function answering() {
    try {
        const reply = await fetch(origin + '/pair', { signal: AbortSignal.timeout(1000) });
        return reply.ok;
    } catch {
        return false;
    }
}

export class Service {
    constructor() {
        this.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vellumo-browser-service-'));
        this.child = null;
        this.token = '';
        this.output = '';
        this.locked = false;
    }

    static async start() {
        const service = new Service();
        await acquireLock();
        service.locked = true;
        process.once('exit', releaseLock);
        try {
            await service.launch();
        } catch (error) {
            await service.stop().catch(() => {});
            throw error;
        }
        return service;
    }

    // `env` adds to or replaces the test's own environment for this run.
    async launch(env = {}) {
        // Another test program may hold the address for a moment.
        for (let waited = 0; await answering(); waited += 1) {
            if (waited === 180)
                throw new Error(`${origin} already answers: stop the other Vellumo Desktop before running these tests`);
            await sleep(500);
        }
        // The work directory goes under our own temporary folder, which we
        // remove. Without a display the service opens no window of its own.
        const environment = { ...process.env, TMPDIR: this.dir, ...env };
        delete environment.DISPLAY;
        delete environment.WAYLAND_DISPLAY;
        const child = spawn(binaryPath(), [], {
            cwd: this.dir,
            env: environment,
            stdio: ['ignore', 'pipe', 'pipe'],
        });
        this.child = child;
        this.exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
        child.stdout.on('data', (chunk) => { this.output += chunk; });
        child.stderr.on('data', (chunk) => { this.output += chunk; });

        let gone = null;
        this.exited.then((result) => { gone = result; });
        for (let attempt = 0; attempt < 200; attempt += 1) {
            if (gone) throw new Error(`service exited early (${JSON.stringify(gone)}):\n${this.output}`);
            try {
                const reply = await fetch(origin + '/pair');
                if (reply.ok) {
                    this.token = (await reply.json()).token;
                    return;
                }
            } catch {
                // Not listening yet.
            }
            await sleep(100);
        }
        throw new Error(`service did not answer on ${origin}:\n${this.output}`);
    }

    async halt() {
        if (!this.child) return;
        const child = this.child;
        this.child = null;
        if (child.exitCode === null && child.signalCode === null) {
            child.kill('SIGTERM');
            const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
            await this.exited;
            clearTimeout(timer);
        }
    }

    // A new run of the service: a new token and no document.
    async restart(env = {}) {
        await this.halt();
        await this.launch(env);
    }

    // Ends the service for good; fails when the sanitizers reported a fault
    // in any of its runs.
    async stop() {
        await this.halt();
        fs.rmSync(this.dir, { recursive: true, force: true });
        if (this.locked) releaseLock();
        this.locked = false;
        if (/ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer/.test(this.output))
            throw new Error('the service reported a fault:\n' + this.output);
    }

    // A token-carrying request from the test itself, to check what the page did.
    async call(route, options = {}) {
        const headers = { 'X-Vellumo-Token': this.token, ...(options.headers || {}) };
        return fetch(origin + '/local-api' + route, { ...options, headers });
    }

    async info() {
        return (await this.call('/info')).json();
    }

    // The current working copy's bytes.
    async documentBytes() {
        const reply = await this.call('/download');
        if (!reply.ok) throw new Error(`download answered ${reply.status}`);
        return Buffer.from(await reply.arrayBuffer());
    }
}
