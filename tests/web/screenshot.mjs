// Opens view.html in Debian's Chromium (headless, no GPU: SwiftShader's
// WebGL) with one exported .glb and saves the canvas as a PNG.
// Usage: node screenshot.mjs FILE.glb WIDTH HEIGHT OUT.png [--mask] [--time SECONDS] [--file-lights]
// (--mask: every surface plain white, for silhouette comparisons; --time:
// the file's animation at that time; --file-lights: lit by the file's lights)
// Files are served from memory through request interception: no server, no
// network. Exit status 1 with a message when the page fails or times out.
import { chromium } from 'playwright-core';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import os from 'node:os';
import fs from 'node:fs';

const [glbPath, widthText, heightText, outPath, ...options] = process.argv.slice(2);
const mask = options.includes('--mask') ? 1 : 0;
const timeAt = options.indexOf('--time');
const extra = (timeAt >= 0 ? `&t=${encodeURIComponent(options[timeAt + 1])}` : '')
              + (options.includes('--file-lights') ? '&lights=file' : '');
const width = Number(widthText), height = Number(heightText);
const here = path.dirname(fileURLToPath(import.meta.url));
const types = { '.html': 'text/html', '.js': 'text/javascript', '.glb': 'model/gltf-binary' };

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'mesh-chromium-'));
const browser = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    viewport: { width, height },
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
});
let status = 0;
try {
    const page = await browser.newPage();
    await page.route('http://mesh.test/**', async (route) => {
        const url = new URL(route.request().url());
        const local = url.pathname === '/pose.glb' ? glbPath : path.join(here, decodeURIComponent(url.pathname));
        try {
            const body = await readFile(local);
            await route.fulfill({ status: 200, body, contentType: types[path.extname(local)] || 'application/octet-stream' });
        } catch {
            await route.fulfill({ status: 404, body: 'not found' });
        }
    });
    await page.route(/^(?!http:\/\/mesh\.test\/)/, (route) => route.abort());
    await page.goto(`http://mesh.test/view.html?w=${width}&h=${height}&mask=${mask}&file=/pose.glb${extra}`);
    await page.waitForFunction(() => window.viewState !== 'loading', null, { timeout: 60000 });
    const state = await page.evaluate(() => window.viewState);
    if (state !== 'done') {
        console.error(`page: ${state}`);
        status = 1;
    } else {
        await page.locator('canvas').screenshot({ path: outPath });
    }
} catch (error) {
    console.error(String(error));
    status = 1;
} finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
}
process.exit(status);
