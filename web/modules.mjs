// Where the page gets each program's compiled module: from the site,
// beside the page. The single file is built with a module of its own in
// this one's place, which holds the seven inside.
import { load } from './runtime.mjs';

export const moduleOf = (name) => load(`${name}.wasm`);
