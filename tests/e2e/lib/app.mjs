// The program and a browser showing its page, as most browser tests start:
// startApp before the tests, stopApp after them.

import fs from 'node:fs';

import { startServer } from './server.mjs';
import { launch } from './browser.mjs';
import { openApp } from './page.mjs';

export async function startApp({ server: serverOptions, viewport } = {}) {
  const server = await startServer(serverOptions);
  const browser = await launch(viewport);
  const page = browser.page;
  await openApp(page, server.url);
  return { server, browser, page };
}

// Closes what was started (any part may be missing when start-up failed)
// and removes the test's own folder, when it has one.
export async function stopApp({ server, browser, dir } = {}) {
  if (browser) await browser.close();
  if (server) await server.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
}
