// Makes konzol-programok.html: the site's page with its styles, its
// modules joined by esbuild, and the programs' module inside in
// base64. It needs nothing beside it, so it runs opened from a file (a
// double-click) as from any server.
//   node single_file.mjs SITE_DIR OUTPUT MODULE   (MODULE.wasm, in SITE_DIR)
// Run where the esbuild of package.json is installed (npm ci).
import fs from 'node:fs';
import path from 'node:path';

import * as esbuild from 'esbuild';

// `text` with `from` replaced by `to` exactly once, or the build fails.
function replaceOnce(text, from, to) {
  const at = text.indexOf(from);
  if (at < 0 || text.indexOf(from, at + 1) >= 0)
    throw new Error(`index.html: expected ${JSON.stringify(from)} once`);
  return text.slice(0, at) + to + text.slice(at + from.length);
}

// The page without the parts marked "site only": what refers to files
// beside it, and the warning for a page that cannot fetch them.
function withoutSiteOnly(html) {
  const parts = html.split(/<!-- site only[^>]*-->[^]*?<!-- \/site only -->\n?/);
  if (parts.length < 2)
    throw new Error('index.html: expected a part marked "site only"');
  return parts.join('');
}

const [site, output, module, ...rest] = process.argv.slice(2);
if (!site || !output || !module || rest.length > 0) {
  console.error('usage: node single_file.mjs SITE_DIR OUTPUT MODULE');
  process.exit(1);
}

// In sources.mjs's place: the programs' sources, as the site's source/
// folder holds them.
const sourceFolder = path.join(site, 'source');
const sourceFiles = JSON.parse(fs.readFileSync(path.join(sourceFolder, 'files.json'), 'utf8'));
const texts = Object.fromEntries([...new Set(Object.values(sourceFiles).flat())].map((file) =>
  [file, fs.readFileSync(path.join(sourceFolder, file), 'utf8')]));
const embeddedSources = [
  `const files = ${JSON.stringify(sourceFiles)};`,
  `const texts = ${JSON.stringify(texts)};`,
  'export const sourcesOf = async (name) => files[name].map((file) => ({ file, text: texts[file] }));',
].join('\n');

// In modules.mjs's place: the module as bytes (esbuild's binary loader).
const embeddedModules = [
  `import bytes from './${module}.wasm';`,
  // Compiled at once, so that the first runs need not wait for a task; a
  // fault still rejects, as an awaited compile's would.
  'const compiled = new Promise((resolve) => resolve(new WebAssembly.Module(bytes)));',
  'compiled.catch(() => {});',
  'export const compileModule = () => compiled;',
].join('\n');

const embedded = {
  name: 'embedded-modules',
  setup(build) {
    build.onResolve({ filter: /^\.\/(modules|sources)\.mjs$/ }, (found) => ({ path: found.path, namespace: 'embedded' }));
    build.onLoad({ filter: /.*/, namespace: 'embedded' }, (found) => ({
      contents: found.path === './modules.mjs' ? embeddedModules : embeddedSources, loader: 'js', resolveDir: site,
    }));
  },
};

const bundle = await esbuild.build({
  entryPoints: [path.join(site, 'page.mjs')],
  bundle: true,
  // A plain script at the end of the body runs while the page is read,
  // before its first frame, which then shows the programs' first words;
  // a module would wait for the frame after.
  format: 'iife',
  banner: { js: '"use strict";' },
  minify: true,
  legalComments: 'none',
  charset: 'utf8',
  loader: { '.wasm': 'binary' },
  plugins: [embedded],
  write: false,
  logLevel: 'error',
});
const script = bundle.outputFiles[0].text;
// An inline script ends at the first "</script", wherever it stands.
if (/<\/script/i.test(script))
  throw new Error('the joined script holds "</script"');
const style = fs.readFileSync(path.join(site, 'style.css'), 'utf8');

let html = withoutSiteOnly(fs.readFileSync(path.join(site, 'index.html'), 'utf8'));
html = replaceOnce(html, '<link rel="stylesheet" href="style.css">', `<style>\n${style}</style>`);
html = replaceOnce(html, '<script type="module" src="page.mjs"></script>\n', '');
html = replaceOnce(html, '</body>', `<script>${script}</script>\n</body>`);
fs.writeFileSync(output, html);
