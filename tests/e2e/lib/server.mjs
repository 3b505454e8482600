// Starts the real server for a test file: a free port, --no-browser, a data
// directory of its own (so that no test sees another's saved sessions or the
// user's), and the URL read from the banner it prints.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = path.dirname(fileURLToPath(import.meta.url));
export const REPO = path.resolve(HERE, '..', '..', '..');
export const BIN = process.env.CONCILIADOR_BIN || path.join(REPO, 'build', 'conciliador');
export const BUILD_DIR = path.dirname(BIN);
export const SCREENSHOT_DIR = process.env.CONCILIADOR_SCREENSHOTS || path.join(BUILD_DIR, 'e2e-screenshots');

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

// Resolves to { url, port, dataDir, proc, output(), stop(), exited } once the
// banner's "  --> http://localhost:PORT" line has been printed.
// `dataDir`: where sessions are saved; by default a new temporary directory,
// removed by stop(). `memoryOnly`: nothing saved at all.
export async function startServer({ timeoutMs = 30_000, dataDir = null, memoryOnly = false } = {}) {
  if (!fs.existsSync(BIN)) {
    throw new Error(`No se encontró el ejecutable ${BIN}: compile el programa o indique CONCILIADOR_BIN.`);
  }
  const port = await freePort();
  const ownDataDir = !memoryOnly && !dataDir ? fs.mkdtempSync(path.join(os.tmpdir(), 'conciliador-e2e-')) : null;
  const storage = memoryOnly ? ['--memory-only'] : ['--data-dir', dataDir || ownDataDir];
  const proc = spawn(BIN, ['--no-browser', '--port', String(port), ...storage], {
    cwd: BUILD_DIR,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stdout = '';
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr += d; if (stderr.length > 200_000) stderr = stderr.slice(-100_000); });
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));

  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`El servidor no mostró su URL en ${timeoutMs} ms.\nstdout:\n${stdout}\nstderr:\n${stderr}`)), timeoutMs);
    proc.stdout.on('data', (d) => {
      stdout += d;
      const m = /-->\s*(http:\/\/localhost:\d+)/.exec(stdout);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
    proc.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`El servidor terminó (código ${code}) antes de mostrar su URL.\nstdout:\n${stdout}\nstderr:\n${stderr}`));
    });
  });

  const removeOwnDir = () => { if (ownDataDir) fs.rmSync(ownDataDir, { recursive: true, force: true }); };
  return {
    url,
    port: Number(new URL(url).port),
    dataDir: memoryOnly ? null : (dataDir || ownDataDir),
    proc,
    exited,
    output: () => ({ stdout, stderr }),
    async stop() {
      if (proc.exitCode === null && proc.signalCode === null) {
        proc.kill('SIGTERM');
        const done = await Promise.race([exited, new Promise((r) => setTimeout(() => r(null), 3000))]);
        if (!done) { proc.kill('SIGKILL'); await exited; }
      }
      removeOwnDir();
    },
  };
}
