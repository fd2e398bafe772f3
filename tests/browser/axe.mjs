// axe-core's rules (WCAG 2.2 A and AA, and best practice) over a page or
// a frame of the engine layer: nothing found, or an error that names it all.
import fs from 'node:fs';
import { createRequire } from 'node:module';

const AXE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22a', 'wcag22aa', 'best-practice'];
const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

export async function axeFinds(page, moment) {
  const found = await page.evaluate(async (source, tags) => {
    if (!window.axe)
      (0, eval)(source);
    const results = await window.axe.run(document, { runOnly: { type: 'tag', values: tags } });
    return results.violations.map((violation) =>
      `${violation.id} (${violation.nodes.map((node) => node.target.join(' ')).join(', ')})`);
  }, axeSource, AXE_TAGS);
  if (found.length > 0)
    throw new Error(`axe finds, ${moment}: ${found.join('; ')}`);
}
