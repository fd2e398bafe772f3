// Where the page gets the programs' compiled module, which holds all
// seven: from the site, beside the page. The single file is built with a
// module of its own in this one's place, which holds it inside.
import { load } from './runtime.mjs';

export const compileModule = () => load('konzol.wasm');
