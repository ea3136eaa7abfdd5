// The child processes of one run: each started, kept among those at work
// while it runs, and stopped at once on a failure or a signal.
import { spawn } from 'node:child_process';
import { failure, reason } from './errors.mjs';

export class Children {
    constructor() {
        this.running = new Set();
    }

    // Starts |command|: the child, and child.ended, a promise of
    // { status, signal, stdout, stderr } (stdout collected when |out| is
    // 'pipe' and |collect|).
    start(command, args, { out = 'pipe', input = 'ignore', collect = true } = {}) {
        return this.track(spawn(command, args, { stdio: [input, out, 'pipe'] }), { collect });
    }

    // Runs |command| to its end: { status, signal, stdout, stderr }.
    run(command, args, out = 'pipe') {
        return this.start(command, args, { out }).ended;
    }

    // Keeps |child| among the children at work while it runs; child.ended as
    // for start(). |group|: it leads a process group of its own, stopped whole.
    track(child, { collect = false, group = false } = {}) {
        this.running.add(child);
        child.group = group;
        const command = child.spawnargs[0];
        const stdout = [];
        const stderr = [];
        if (child.stdout && collect) child.stdout.on('data', (b) => stdout.push(b));
        child.stderr.on('data', (b) => stderr.push(b));
        child.ended = new Promise((resolve, reject) => {
            child.on('error', (e) => {
                this.running.delete(child);
                reject(failure(`cannot run ${command}: ${reason(e)}`));
            });
            child.on('close', (status, signal) => {
                this.running.delete(child);
                resolve({ status, signal, stdout: Buffer.concat(stdout).toString(),
                          stderr: Buffer.concat(stderr).toString() });
            });
        });
        return child;
    }

    // The children still alive.
    alive() {
        return [...this.running].filter((c) => c.exitCode === null && c.signalCode === null);
    }

    stopAll() {
        for (const child of this.running) stop(child);
    }
}

// Kills |child| at once, with its process group where it has one of its
// own (split and the filters it runs).
export function stop(child) {
    try {
        if (child.group) process.kill(-child.pid, 'SIGKILL');
        else child.kill('SIGKILL');
    } catch {
        // ended meanwhile
    }
}
